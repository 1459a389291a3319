/*
 * Shows one party as a full page over the window. rebuild() is the centre: it reads the party, its
 * balance and the period's statement from the current ledger state and turns them into texts and
 * list rows, and changes of ledger, period, day or language lead back to it. Taps and buttons look
 * their entry up by id and start coroutines; those that go on after a wait hold guarded pointers
 * and copies, since the page or the generation may be gone by then. openPartyPage() creates the
 * page and fits it to the window.
 */
#include "ui/screens/party_screen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "logic/business_cubit.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/period_cubit.h"
#include "ui/app_actions.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/controls/balance_text.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/list_hint.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/sliver_empty_card.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/file_services.h"
#include "ui/focus_return.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/party_form.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/trade_form.h"
#include "ui/icons.h"
#include "ui/printing/statement_pdf.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/screen_factory.h"
#include "ui/screens/parties_screen.h"
#include "ui/screens/trades_screen.h"
#include "ui/settings/business_form.h"
#include "ui/snack_host.h"
#include "ui/tab_order.h"
#include "ui/theme.h"

namespace kestrava::screens {

using trades::RowData;

namespace {
// The title row's buttons: flat until hovered, reached by Tab.
IconLook titleIcon() {
  IconLook look;
  look.iconSize = QSize(22, 22);
  look.autoRaise = true;
  return look;
}
}  // namespace

// The widgets are made first, then the connections, and rebuild() after them, because it writes
// into the widgets without checking them for null. gen is kept by reference, so it must outlive
// the page's direct uses of it.
PartyScreen::PartyScreen(BookGeneration& gen, std::string partyId, QWidget* parent)
    : QWidget(parent), gen_(gen), partyId_(std::move(partyId)) {
  setObjectName(QStringLiteral("PartyScreen"));
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget;
  content_->setMaximumWidth(960);
  outer->addWidget(content_, 1);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(12, 8, 12, 0);
  col->setSpacing(10);

  auto* top = new QHBoxLayout;
  auto* back = iconButton(icons::arrowBack, QStringLiteral("partyBack"), titleIcon());
  connect(back, &QToolButton::clicked, this, [this] { close(); });
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("partyTitle"));
  theme::apply(title_, theme::TextStyle::titleLarge);
  share_ = iconButton(icons::share, QStringLiteral("shareStatement"), titleIcon());
  edit_ = iconButton(icons::edit, QStringLiteral("editParty"), titleIcon());
  delete_ = iconButton(icons::remove, QStringLiteral("deleteParty"), titleIcon());
  top->addWidget(back);
  top->addWidget(title_, 1);
  top->addWidget(share_);
  top->addWidget(edit_);
  top->addWidget(delete_);
  col->addLayout(top);
  connect(share_, &QToolButton::clicked, this, [this] { QCoro::connect(shareStatement(), this, [] {}); });
  connect(edit_, &QToolButton::clicked, this, [this] {
    // Looked up at the click, since the party may have been edited or deleted after the page was
    // built; without it nothing opens.
    if (const Party* p = gen_.ledger().state().party(partyId_))
      QCoro::connect(forms::showPartyForm(this, gen_, *p), this, [] {});
  });
  connect(delete_, &QToolButton::clicked, this, [this] { QCoro::connect(deleteParty(), this, [] {}); });

  auto* card = new AppCard;
  auto* inner = new QWidget;
  auto* cc = new QVBoxLayout(inner);
  cc->setContentsMargins(0, 0, 0, 0);
  if (card->layout())
    card->layout()->addWidget(inner);
  else
    (new QVBoxLayout(card))->addWidget(inner);
  balanceLabel_ = new QLabel;
  theme::apply(balanceLabel_, theme::TextStyle::labelLarge, theme::muted);
  balance_ = new BalanceText(0, /*large=*/true);
  balance_->setObjectName(QStringLiteral("partyBalance"));
  contact_ = new QLabel;
  contact_->setObjectName(QStringLiteral("partyContact"));
  theme::apply(contact_, theme::TextStyle::bodySmall, theme::muted);
  cc->addWidget(balanceLabel_);
  cc->addWidget(balance_);
  cc->addWidget(contact_);
  col->addWidget(card);

  ledgerTitle_ = new QLabel;
  theme::apply(ledgerTitle_, theme::TextStyle::titleMedium);
  col->addWidget(ledgerTitle_);
  col->addWidget(new PeriodBar(gen.period(), &gen.day(), QMargins()));

  list_ = new trades::ListView(140);
  list_->setObjectName(QStringLiteral("partyLedger"));
  model_ = setUpRowList(
      list_, this, [this](int row) { tap(row); }, [this](int row) { longPress(row); });
  col->addWidget(list_, 1);
  hint_ = new ListHint;
  col->addWidget(hint_);
  empty_ = sliverEmptyCard(QMargins());
  col->addWidget(empty_);
  col->addStretch(0);

  // Floating buttons at the bottom right.
  auto* fabs = new QWidget(this);
  fabs->setObjectName(QStringLiteral("partyButtons"));
  auto* fl = new QVBoxLayout(fabs);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(10);
  // White buttons with dark text for the trades, the theme's colour for the payment.
  purchase_ = makeButton(QString(), "fabLight", QStringLiteral("partyPurchase"));
  purchase_->setIcon(icons::icon(trades::incoming, theme::ink, 20));
  sale_ = makeButton(QString(), "fabLight", QStringLiteral("partySale"));
  sale_->setIcon(icons::icon(trades::outgoing, theme::ink, 20));
  payment_ = makeButton(QString(), "fab", QStringLiteral("partyPayment"));
  for (QPushButton* b : {purchase_, sale_, payment_}) fl->addWidget(b, 0, Qt::AlignRight);
  connect(purchase_, &QPushButton::clicked, this, [this] {
    if (usesKeypadEntry(this)) {
      QCoro::connect(startPurchaseFor(this, gen_, partyId_), this, [] {});
    } else {
      QCoro::connect(forms::showTradeForm(this, gen_, TradeKind::purchase, true, partyId_), this, [] {});
    }
  });
  connect(sale_, &QPushButton::clicked, this,
          [this] { QCoro::connect(forms::showTradeForm(this, gen_, TradeKind::sale, true, partyId_), this, [] {}); });
  connect(payment_, &QPushButton::clicked, this, [this] {
    const LedgerState& s = gen_.ledger().state();
    const Party* p = s.party(partyId_);
    if (!p) return;
    const Paise* b = s.balances().find(partyId_);
    QCoro::connect(forms::showPaymentForm(this, gen_, *p, b ? *b : 0), this, [] {});
  });

  connect(&gen.ledger(), &StateHolderBase::changed, this, [this] { rebuild(); });
  connect(&gen.period(), &StateHolderBase::changed, this, [this] { rebuild(); });
  connect(&gen.day(), &StateHolderBase::changed, this, [this] { rebuild(); });
  // The balance comes with the state's reports, which may follow the state.
  connect(&gen.ledger(), &LedgerCubit::reportsChanged, this, [this] {
    // Refreshes the number alone, so the rows and the keyboard's place stay untouched when the
    // reports arrive.
    const Paise* bal = gen_.ledger().state().balances().find(partyId_);
    balance_->setBalance(bal ? *bal : 0);
  });
  // The shared controls took their texts before they were placed under the window: give them
  // the window's language now.
  QEvent language(QEvent::LanguageChange);
  // Sent to the descendants and not to the page itself, so changeEvent() does not run here and the
  // page's own texts come from the rebuild() below.
  for (QWidget* w : findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &language);
  rebuild();
  placeButtons();
}

// Fills the page from the current state in one pass: party texts, balance, statement rows, then
// the keyboard's row and what is visible. Running it again with the same state gives the same
// page, so the signals that call it need no order among themselves.
void PartyScreen::rebuild() {
  const AppLocalizations& t = l10nOf(this);
  const auto ctx = fmtOf(this);
  const LedgerState& s = gen_.ledger().state();
  const Party* party = s.party(partyId_);
  content_->setVisible(party != nullptr);
  // The floating buttons are children of the page and not of content_, so they are hidden
  // separately when the party is gone.
  if (auto* fabs = findChild<QWidget*>(QStringLiteral("partyButtons"))) fabs->setVisible(party != nullptr);
  if (!party) {
    model_->setRows({});
    return;
  }
  title_->setText(QString::fromStdString(party->name));
  share_->setToolTip(t.shareStatement());
  edit_->setToolTip(t.editParty());
  delete_->setToolTip(t.deleteLabel());
  purchase_->setText(t.purchase());
  sale_->setText(t.sale());
  payment_->setText(t.paymentTitle());
  placeButtons();
  balanceLabel_->setText(t.balance());
  ledgerTitle_->setText(t.ledgerTitle());
  const Paise* bal = s.balances().find(partyId_);
  balance_->setBalance(bal ? *bal : 0);
  QStringList contact;
  if (!party->phone.empty()) contact << QString::fromStdString(party->phone);
  if (!party->place.empty()) contact << QString::fromStdString(party->place);
  contact_->setText(contact.join(QString::fromUtf8(" · ")));
  contact_->setVisible(!contact.isEmpty());

  // The range and the statement are stored together, so shareStatement() can later send exactly
  // the period and lines seen on the page.
  range_ = gen_.period().state().range();
  statement_ = s.statementOf(*party, range_);
  std::vector<RowData> rows;
  // The statement runs from oldest to newest and the page shows the newest first, so it is walked
  // from the end.
  for (auto it = statement_.lines.rbegin(); it != statement_.lines.rend(); ++it) {
    const LedgerLine& l = *it;
    if (l.payment) {
      const Payment& p = *l.payment;
      const bool received = p.direction == PaymentDirection::received;
      RowData r;
      r.kind = RowData::payment;
      r.paymentId = p.id;
      r.title = received ? t.received() : t.paid();
      r.glyph = received ? trades::incoming : trades::outgoing;
      r.glyphColour = received ? theme::green : theme::amber;
      QStringList sub{format::fmtDate(ctx, p.date), accountName(this, s.account(p.accountId))};
      if (!p.note.empty()) sub << QString::fromStdString(p.note);
      r.subtitle << sub.join(QString::fromUtf8(" · ")) << t.balanceOf(format::money(l.balance));
      r.trailing = format::money(p.amount);
      r.trailingColour = r.glyphColour;
      rows.push_back(std::move(r));
    } else if (l.bill) {
      for (size_t i = 0; i < l.lines.size(); ++i) {
        trades::TileOptions o;
        // A bill has one running balance, put on its last line: of three lines, those with i 0 and
        // 1 go without and i 2 carries it.
        if (i + 1 == l.lines.size()) o.balance = l.balance;
        if (auto r = trades::tradeTile(this, s, l.lines[i], o)) rows.push_back(std::move(*r));
      }
    }
  }
  // Taken before the opening row is added: tap() and longPress() do nothing on that row, so a list
  // with it alone shows no hint.
  const bool anyLine = !rows.empty();
  // The balance carried into the period is older than the entries, so it comes last; a zero
  // opening gets no row.
  if (statement_.opening != 0) {
    RowData r;
    r.kind = RowData::opening;
    r.title = t.openingBalance();
    r.glyph = trades::flag;
    r.glyphColour = theme::muted;
    balanceTrailing(this, statement_.opening, r);
    rows.push_back(std::move(r));
  }
  const bool any = !rows.empty();
  // The keyboard's row: the same entry after the rows are made anew.
  std::optional<trades::KeptRow> kept;
  RowData::Kind keptKind = RowData::line;
  // Remembered before setRows(), which replaces the rows the index refers to. The row kind is kept
  // beside it, so a payment and a trade line are told apart.
  if (const QModelIndex c = list_->currentIndex(); c.isValid() && c.row() < model_->rowCount()) {
    kept = trades::keptRowAt(*model_, c.row());
    keptKind = model_->at(c.row()).kind;
  }
  static_cast<trades::RowDelegate*>(list_->itemDelegate())->invalidate();
  model_->setRows(std::move(rows));
  if (kept && !list_->currentIndex().isValid()) {
    const trades::KeptRow& k = *kept;
    // Rows outside a bill have an empty bill id; without the first test they would pass as members
    // of one bill.
    const auto inBill = [&](size_t i) { return !k.billId.empty() && model_->at(int(i)).billId == k.billId; };
    const auto isEntry = [&](size_t i) {
      // The same entry means the same kind, bill and id, the id being the payment's for payment
      // rows and the trade line's otherwise.
      const RowData& r = model_->at(int(i));
      return r.kind == keptKind && (r.kind == RowData::payment ? r.paymentId : r.lineId) == k.entryId &&
             r.billId == k.billId;
    };
    if (const auto place = trades::keptRowPlace(k, 0, size_t(model_->rowCount()), isEntry, inBill))
      list_->selectionModel()->setCurrentIndex(model_->index(int(*place)), QItemSelectionModel::NoUpdate);
  }
  list_->setVisible(any);
  empty_->setVisible(!any);
  hint_->setVisible(anyLine);
}

// Opens a trade line or a payment for editing; the opening row and a row number out of range do
// nothing. The row is copied, since an edit can make rebuild() replace the model's rows.
void PartyScreen::tap(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const RowData r = model_->at(row);
  if (r.kind == RowData::line) {
    QCoro::connect(editTradeLine(this, gen_, r.lineId), this, [] {});
  } else if (r.kind == RowData::payment) {
    const LedgerState& s = gen_.ledger().state();
    if (const Payment* p = s.payment(r.paymentId)) {
      const Party* party = s.party(p->partyId);
      if (!party) return;
      const Paise* b = s.balances().find(party->id);
      QCoro::connect(forms::showPaymentForm(this, gen_, *party, b ? *b : 0, *p), this, [] {});
    }
  }
}

void PartyScreen::longPress(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const RowData r = model_->at(row);
  if (r.kind == RowData::line) QCoro::connect(lineActions(this, gen_, r.lineId, {}), this, [] {});
  if (r.kind == RowData::payment) QCoro::connect(paymentActions(r.paymentId), this, [] {});
}

// Offers delete and edit for one payment. The id is taken by value, because the coroutine can go
// on after its caller's row is gone.
QCoro::Task<> PartyScreen::paymentActions(std::string paymentId) {
  try {
    // A copy of the state keeps found valid while it is read, and gives the counts below one fixed
    // state whatever is written meanwhile.
    const LedgerState s = gen_.ledger().state();
    const Payment* found = s.payment(paymentId);
    if (!found) co_return;
    const QDate day = forms::dayOf(found->date);
    // Asked after a wait: a reopen meanwhile takes the generation.
    QPointer<BookGeneration> g(&gen_);
    QPointer<PartyScreen> self(this);
    const int row = list_->currentIndex().row();
    // Holds the generation by a guarded pointer and does not need the page, so the delete can go
    // ahead when the page has closed.
    auto del = [g, paymentId]() -> QCoro::Task<> {
      if (!g) co_return;
      try {
        auto write = g->ledger().deletePayment(paymentId);
        co_await std::move(write);
      } catch (const std::exception&) {
      }
    };
    auto edit = [self, row] {
      if (self) self->tap(row);
    };
    CountedFn counted = [s](const QDate& d) { return s.counted(forms::dayStart(d)); };
    co_await showEntryActions(this, del, edit, std::nullopt, day, {}, counted);
  } catch (const std::exception&) {
  }
}

// Hands the dialog the reason against deleting, if partyDeleteBlocked() finds one, and the delete
// itself as a callback. The page closes after a delete that succeeded, if it is still open.
QCoro::Task<> PartyScreen::deleteParty() {
  try {
    QPointer<PartyScreen> self(this);
    const LedgerState s = gen_.ledger().state();
    if (!s.party(partyId_)) co_return;
    const std::optional<QString> blocked = partyDeleteBlocked(this, s, partyId_);
    QPointer<BookGeneration> g(&gen_);
    const std::string id = partyId_;
    auto del = [self, g, id]() -> QCoro::Task<> {
      if (!g) co_return;
      auto write = g->ledger().deleteParty(id);
      const bool deleted = co_await std::move(write);
      // The page may have been closed during the wait; closing it again would emit closed twice.
      if (deleted && self && self->isVisible()) self->close();
    };
    co_await confirmAndDelete(this, blocked, del);
  } catch (const std::exception&) {
  }
}

// Goes through these stages: ask for a missing business name, build the PDF, name the file, hand
// it to the share service. An exception on the way ends in a notice in the window; leaving the
// name form without a name ends quietly.
QCoro::Task<> PartyScreen::shareStatement() {
  QPointer<PartyScreen> self(this);
  // The statement shared is the one shown.
  const PartyStatement statement = statement_;
  const std::optional<DateRange> range = range_;
  QPointer<BookGeneration> gen(&gen_);
  const std::string partyId = partyId_;
  try {
    if (!gen->ledger().state().party(partyId)) co_return;
    BusinessInfo business = gen->business().state();
    if (business.businessName.empty()) {
      auto ask = settings::showBusinessForm(this, *gen, l10nOf(this).businessNamePrompt());
      co_await std::move(ask);
      if (!self || !gen || !self->isVisible()) co_return;
      // Read again after the form, whose result arrives through the business state; a name still
      // empty means no statement.
      business = gen->business().state();
      if (business.businessName.empty()) co_return;
    }
    // The snapshot is taken after the possible wait for the name, so the party is looked up once
    // more and copied for the builder.
    const LedgerState s = gen->ledger().state();
    const Party* p = s.party(partyId);
    if (!p) co_return;
    const Party party = *p;
    const AppLocalizations& t = l10nOf(this);
    auto build = buildStatementPdf(t, s, business, party, range, statement);
    QByteArray bytes = co_await std::move(build);
    if (!self) co_return;
    // A PDF starts with these five characters; other or empty bytes are turned into the same
    // failure notice as an exception from the builder.
    if (!bytes.startsWith("%PDF-")) throw std::runtime_error("the statement could not be built");
    SharedFile file;
    file.fileName = safeStatementFileName(t.statement() + QStringLiteral(" - ") + QString::fromStdString(party.name) +
                                          QStringLiteral(".pdf"));
    file.mediaType = QStringLiteral("application/pdf");
    file.bytes = std::move(bytes);
    // Saved or dismissed: either way nothing more to do.
    auto share = gen_.app().fileServices().share->share(this, std::move(file));
    co_await std::move(share);
  } catch (const std::exception&) {
    if (self)
      showSnack(self->window(), l10nOf(self).couldNotShareStatement(), std::nullopt, kSnackDefaultDuration,
                QStringLiteral("shareFailedSnack"));
  }
}

QString safeStatementFileName(const QString& name) {
  static const QString bad = QStringLiteral("\\/:*?\"<>|");
  QString kept;
  bool blank = false;
  for (QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c)) continue;
    if (c.isSpace()) {
      blank = true;
      continue;
    }
    // A pending blank is written before the next kept character, so leading and trailing ones
    // vanish and "A / B" becomes "A B".
    if (blank && !kept.isEmpty()) kept += QLatin1Char(' ');
    blank = false;
    kept += c;
  }
  const QString ext = QStringLiteral(".pdf");
  QString stem = kept.endsWith(ext, Qt::CaseInsensitive) ? kept.left(kept.size() - ext.size()) : kept;
  // The extension has 4 characters, leaving 96 for the stem: one of 120 is cut to its first 96.
  if (stem.size() > 100 - ext.size()) stem = stem.left(100 - ext.size());
  // Keep whole characters when the cut would split a surrogate pair.
  if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  while (!stem.isEmpty() && (stem.back() == QLatin1Char('.') || stem.back() == QLatin1Char(' '))) stem.chop(1);
  if (stem.isEmpty()) return QStringLiteral("Statement.pdf");
  return stem + ext;
}

// Emits closed while the page is whole, hides it so that the isVisible() tests in waiting
// coroutines fail, and defers the delete, because close() may run inside a click of the page's own
// button.
void PartyScreen::close() {
  emit closed();
  hide();
  deleteLater();
}

// Closed from outside, as a return to the first page does.
void PartyScreen::closeEvent(QCloseEvent* e) {
  // hide() sends no close event, so close() does not end up here too and closed is emitted by one
  // path or the other.
  QWidget::closeEvent(e);
  emit closed();
  deleteLater();
}

void PartyScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    close();
    return;
  }
  if (e->key() == Qt::Key_Menu && list_->currentIndex().isValid()) {
    longPress(list_->currentIndex().row());
    return;
  }
  QWidget::keyPressEvent(e);
}

bool PartyScreen::focusNextPrevChild(bool next) {
  // A page over the home shell: Tab goes round its own controls, never into the shell beneath.
  if (stepFocus(layoutStops(this), next)) return true;
  return QWidget::focusNextPrevChild(next);
}

// Puts the button group 20 pixels from the right and bottom edges: a page 400 wide and a group 120
// wide give x = 260. adjustSize() comes first, as the position depends on the size, and raise()
// keeps the group above the list.
void PartyScreen::placeButtons() {
  auto* fabs = findChild<QWidget*>(QStringLiteral("partyButtons"));
  if (!fabs) return;
  fabs->adjustSize();
  fabs->move(width() - fabs->width() - 20, height() - fabs->height() - 20);
  fabs->raise();
}

void PartyScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeButtons();
}

void PartyScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) rebuild();
}

namespace {
// Keeps a full page the size of its window.
class PageFitter : public QObject {
 public:
  // The fitter is the page's child, so it is destroyed with the page and its filter on the window
  // ends then.
  PageFitter(QWidget* page, QWidget* window) : QObject(page), page_(page) { window->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize) page_->setGeometry(static_cast<QWidget*>(o)->rect());
    return false;
  }

 private:
  QWidget* page_;
};
}  // namespace

// Order matters here: the focused widget is noted before the page takes the focus, and the
// geometry is set once by hand, since the fitter acts at later resizes. The page deletes itself on
// closing, so callers should not use the returned pointer beyond that.
PartyScreen* openPartyPage(QWidget* context, BookGeneration& gen, const std::string& partyId) {
  QWidget* window = context->window();
  // The list row that opened the page takes the keyboard back when it closes.
  auto* back = new FocusReturn(window->focusWidget(), nullptr);
  auto* page = new PartyScreen(gen, partyId, window);
  back->setParent(page);
  QObject::connect(page, &PartyScreen::closed, back, [back] { back->restore(); });
  page->setProperty(kPushedPageProperty, true);
  new PageFitter(page, window);
  page->setGeometry(window->rect());
  page->show();
  page->raise();
  page->setFocus(Qt::OtherFocusReason);
  return page;
}

}  // namespace kestrava::screens
