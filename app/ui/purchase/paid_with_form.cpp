/*
 * Lets the user spread one money total over several accounts and shows the choice on a small chip.
 * The form keeps the choice in two parallel lists, account ids and typed amounts, and the row
 * widgets are only a drawing of them that is thrown away and made again when rows, names or
 * language change. The first account has no typed amount: it takes whatever the other rows leave
 * of the total. Saving checks the rows against the total and emits them only if they fit, and the
 * coroutine that opened the sheet hands them to its caller. The chip goes through the same label
 * function, so a ledger or language change updates its text as well.
 */
#include "ui/purchase/paid_with_form.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/rows.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/buttons.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/save_keys.h"
#include "ui/theme.h"

namespace kestrava {

QString accountName(const QWidget* context, const Account* account) {
  if (!account) return QStringLiteral("?");
  if (account->kind == AccountKind::cash) return l10nOf(context).cash();
  return QString::fromStdString(account->name);
}

// The order matters: several rows answer before any id is looked up, and the empty case must be
// ruled out before front() is read.
QString paidWithLabel(const QWidget* context, const LedgerState& ledger, const std::vector<PaidWithRow>& rows) {
  if (rows.size() > 1) return l10nOf(context).split();
  if (rows.empty()) return QStringLiteral("?");
  return accountName(context, ledger.account(rows.front().accountId));
}

QString paidNowText(const QWidget* context, const std::vector<AccountAmount>& payments,
                    const std::function<const Account*(const std::string&)>& lookUp) {
  // With one payment the account stands without a figure, since the sum before it already says it:
  // "Paid now ₹1,200 (Cash)". With more, each account is followed by its own share.
  if (payments.empty()) return QString();
  Paise sum = 0;
  for (const auto& p : payments) sum = addPaise(sum, p.amount);
  QString part;
  if (payments.size() == 1) {
    part = accountName(context, lookUp(payments.front().accountId));
  } else {
    QStringList parts;
    for (const auto& p : payments)
      parts << accountName(context, lookUp(p.accountId)) + QLatin1Char(' ') + format::money(p.amount);
    part = parts.join(QString::fromUtf8(" · "));
  }
  return l10nOf(context).paidNow() + QLatin1Char(' ') + format::money(sum) + QStringLiteral(" (") + part +
         QLatin1Char(')');
}

// ---- PaidWithForm ----

namespace {

// The account's own icon, white on the highlighted row of the open list.
QIcon accountIcon(const Account& a) {
  const char16_t glyph = icons::accountGlyph(a);
  QIcon icon(icons::pixmap(glyph, theme::ink, 20));
  // The open list draws its highlighted row's icon in the active mode, item views in the selected one.
  const QPixmap light = icons::pixmap(glyph, Qt::white, 20);
  icon.addPixmap(light, QIcon::Active);
  icon.addPixmap(light, QIcon::Selected);
  return icon;
}

}  // namespace

// accounts_ and amounts_ run in parallel, one entry per row, so each change of length must be made
// to both. The entry amounts_[0] is only a placeholder to keep the indexes equal; no figure is
// read from it.
PaidWithForm::PaidWithForm(LedgerCubit& ledger, Paise total, std::vector<PaidWithRow> rows, bool received, bool single,
                           QWidget* parent)
    : QWidget(parent), ledger_(ledger), total_(total), received_(received), single_(single) {
  setObjectName(QStringLiteral("PaidWithForm"));
  // At least one row must exist before resize(1) below, so that it can only cut rows off and never
  // add a blank one.
  if (rows.empty()) rows.push_back({kCashAccount, ""});
  if (single_) rows.resize(1);
  for (const auto& r : rows) {
    accounts_.push_back(r.accountId);
    amounts_.push_back(QString::fromStdString(r.amount));
  }
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  heading_ = new QLabel;
  heading_->setObjectName(QStringLiteral("paidWithHeading"));
  theme::apply(heading_, theme::TextStyle::titleLarge);
  head->addWidget(heading_, 1);
  totalText_ = new AmountText(total_, QColor(), theme::TextStyle::titleLarge, Qt::AlignRight);
  totalText_->setObjectName(QStringLiteral("paidWithTotal"));
  head->addWidget(totalText_, 1);
  col->addLayout(head);
  rowsBox_ = new QVBoxLayout;
  rowsBox_->setSpacing(8);
  col->addLayout(rowsBox_);
  errorText_ = new QLabel;
  errorText_->setObjectName(QStringLiteral("paidWithError"));
  errorText_->setWordWrap(true);
  theme::apply(errorText_, theme::TextStyle::bodySmall, theme::error);
  col->addWidget(errorText_);
  addSplit_ = makeButton(QString(), "text", QStringLiteral("addSplit"));
  addSplit_->setIcon(icons::icon(icons::add, theme::ink, 18));
  connect(addSplit_, &QPushButton::clicked, this, &PaidWithForm::addRow);
  col->addWidget(addSplit_, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  cancel_ = makeButton(QString(), "outlined", QStringLiteral("paidWithCancel"));
  save_ = makeButton(QString(), "filled", QStringLiteral("paidWithSave"));
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(save_, 1);
  col->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &PaidWithForm::cancelled);
  connect(save_, &QPushButton::clicked, this, &PaidWithForm::save);
  addSaveKeys(this, this, [this] { save(); });
  // Accounts renamed, added or archived elsewhere show at once.
  connect(&ledger_, &StateHolderBase::changed, this, &PaidWithForm::ledgerChanged);
  rebuild();
}

// Gives copies of the open accounts plus the row's own account if that is no longer open. An id
// the ledger does not know adds nothing here; rebuild() then gives it a "?" entry.
std::vector<Account> PaidWithForm::choicesFor(const std::string& current) const {
  std::vector<Account> out = ledger_.state().openAccounts();
  bool found = false;
  for (const auto& a : out) found = found || a.id == current;
  if (!found) {
    // An archived account already chosen keeps its place.
    if (const Account* a = ledger_.state().account(current)) out.push_back(*a);
  }
  return out;
}

QString PaidWithForm::choicesKey() const {
  QStringList parts;
  for (size_t i = 0; i < accounts_.size(); ++i) {
    for (const Account& a : choicesFor(accounts_[i]))
      parts << QString::fromStdString(a.id) + QLatin1Char(':') + accountName(this, &a);
    parts << QStringLiteral("|");
  }
  // The count catches a change the lists alone can hide. With Cash and Bank open and Bank chosen
  // in the only row, archiving Bank leaves the same two entries, because choicesFor() puts Bank
  // back at the end, but the count falls from 2 to 1 and the add button has to go.
  parts << QString::number(ledger_.state().openAccounts().size());
  return parts.join(QLatin1Char('\n'));
}

void PaidWithForm::ledgerChanged() {
  // The closed check comes first because choicesKey() reads the ledger's state.
  if (ledger_.isClosed() || choicesKey() == shownKey_) return;
  rebuild();
}

// Draws all rows again from accounts_ and amounts_. The edit handlers write each change into those
// lists at once, so text typed so far survives the loss of its field. Whoever changes the number
// of rows must call this, because the handlers and object names carry the row index they were
// built with.
void PaidWithForm::rebuild() {
  const AppLocalizations& t = l10nOf(this);
  shownKey_ = choicesKey();
  // The field being typed in keeps the focus and its cursor across the redraw.
  QString focusName;
  int cursor = -1;
  // On the first call, from the constructor, rowsHost_ is still null and there is no focus to
  // carry over.
  if (QWidget* f = window()->focusWidget(); f && rowsHost_ && rowsHost_->isAncestorOf(f)) {
    focusName = f->objectName();
    if (auto* edit = qobject_cast<QLineEdit*>(f)) cursor = edit->cursorPosition();
    // Held by the sheet meanwhile, so taking the old rows away does not move it on.
    setFocus(Qt::OtherFocusReason);
  }
  heading_->setText(received_ ? t.receivedWith() : t.paidWith());
  addSplit_->setText(t.anotherAccount());
  cancel_->setText(t.cancel());
  save_->setText(t.save());
  QWidget* focusNext = nullptr;
  if (rowsHost_) {
    discardWidget(rowsHost_);
  }
  rowsHost_ = new QWidget;
  auto* hostCol = new QVBoxLayout(rowsHost_);
  hostCol->setContentsMargins(0, 0, 0, 0);
  hostCol->setSpacing(8);
  // The old label went with the old rows. With a single row no new one is made, and
  // refreshFigures() takes null to mean there is no remainder to show.
  firstFigure_ = nullptr;
  const size_t n = accounts_.size();
  {
    // The column labels over the account lists and the amounts.
    auto* labels = new QHBoxLayout;
    labels->setSpacing(8);
    auto* account = new QLabel(t.account());
    theme::apply(account, theme::TextStyle::bodySmall);
    labels->addWidget(account, 3);
    if (n >= 2) {
      auto* amount = new QLabel(t.amount());
      theme::apply(amount, theme::TextStyle::bodySmall);
      labels->addWidget(amount, 2);
      // Matches the remove button in the rows below: 40 wide plus the gap of 8. The first row,
      // which has no such button, leaves the same space.
      labels->addSpacing(48);
    }
    hostCol->addLayout(labels);
  }
  for (size_t i = 0; i < n; ++i) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("payAccount%1").arg(i));
    box->setToolTip(t.account());
    box->setAccessibleName(t.account());
    for (const Account& a : choicesFor(accounts_[i])) {
      box->addItem(accountIcon(a), accountName(this, &a), QString::fromStdString(a.id));
      if (a.id == accounts_[i]) box->setCurrentIndex(box->count() - 1);
    }
    // Compares the data, not the index, because a combo box makes its first added item current by
    // itself. Without this check an unknown id would appear as the first account in the list while
    // accounts_ still held the other one.
    if (box->currentData().toString().toStdString() != accounts_[i]) {
      // Neither open nor archived: the id stays, shown as "?".
      box->addItem(QStringLiteral("?"), QString::fromStdString(accounts_[i]));
      box->setCurrentIndex(box->count() - 1);
    }
    if (single_) box->installEventFilter(this);
    // activated comes only from the user's choice, so the setCurrentIndex calls above do not write
    // back into accounts_.
    connect(box, &QComboBox::activated, this, [this, i, box](int) {
      if (i < accounts_.size()) accounts_[i] = box->currentData().toString().toStdString();
      refreshFigures();
    });
    line->addWidget(box, 3);
    // With one account the list is all there is to choose: the arrow keys work on it at once.
    // Chosen before the sheet shows, so the sheet keeps it as its first focus.
    if (single_ && focusNewRow_) {
      box->setFocus(Qt::OtherFocusReason);
      focusNext = box;
    }
    if (n >= 2) {
      if (i == 0) {
        auto* first = new QLabel;
        first->setObjectName(QStringLiteral("payFirst"));
        first->setToolTip(t.amount());
        theme::apply(first, theme::TextStyle::titleMedium);
        first->setMinimumHeight(40);
        firstFigure_ = first;
        line->addWidget(first, 2);
        line->addSpacing(48);
      } else {
        auto* amount = new QLineEdit(amounts_[i]);
        amount->setObjectName(QStringLiteral("payAmount%1").arg(i));
        amount->setPlaceholderText(t.amount());
        amount->setAccessibleName(t.amount());
        auto* prefix = new QLabel(QStringLiteral("₹ "));
        auto* field = new QHBoxLayout;
        field->setSpacing(0);
        field->addWidget(prefix);
        field->addWidget(amount, 1);
        line->addLayout(field, 2);
        // textEdited, unlike textChanged, is silent when the code sets the text. The text is
        // stored as typed; trimming waits until it is parsed or answered.
        connect(amount, &QLineEdit::textEdited, this, [this, i](const QString& s) {
          if (i < amounts_.size()) amounts_[i] = s;
          refreshFigures();
        });
        // Enter saves, as the Save button does (and shows what does not add up).
        connect(amount, &QLineEdit::returnPressed, this, &PaidWithForm::save);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("payRemove%1").arg(i));
        remove->setToolTip(t.deleteLabel());
        remove->setIcon(icons::icon(icons::close, theme::ink, 20));
        remove->setFixedSize(40, 40);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeRow(static_cast<int>(i)); });
        line->addWidget(remove);
        // Only an empty last row is a candidate, so a split opened with all its amounts filled in
        // does not pull the focus to a field.
        if (i == n - 1 && amounts_[i].isEmpty() && focusNewRow_) focusNext = amount;
      }
    }
    hostCol->addLayout(line);
  }
  rowsBox_->addWidget(rowsHost_);
  rowsHost_->show();
  const size_t open = ledger_.state().openAccounts().size();
  // With fewer rows than open accounts, at least one open account is in no row, so addRow() is
  // sure to find one to add.
  addSplit_->setVisible(!single_ && n < open);
  refreshFigures();
  if (!focusName.isEmpty()) {
    // The name holds the row index, so after a removal the focus goes to the control that now has
    // that index. If there is none, the form keeps the focus it took above.
    if (auto* again = rowsHost_->findChild<QWidget*>(focusName)) {
      again->setFocus(Qt::OtherFocusReason);
      if (auto* edit = qobject_cast<QLineEdit*>(again); edit && cursor >= 0) edit->setCursorPosition(cursor);
      focusNext = nullptr;
    }
  }
  if (focusNext) {
    // Timed on the form, not the field: the field outlives the form's own part while it closes.
    QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(focusNext)] {
      if (field) field->setFocus(Qt::OtherFocusReason);
      focusNewRow_ = false;
    });
  } else {
    focusNewRow_ = false;
  }
}

std::vector<PaidWithRow> PaidWithForm::answerRows() const {
  std::vector<PaidWithRow> out;
  for (size_t i = 0; i < accounts_.size(); ++i)
    out.push_back({accounts_[i], i == 0 ? std::string() : amounts_[i].trimmed().toStdString()});
  return out;
}

// isVisible() also needs the form itself to be on screen, so this is false before the sheet shows.
bool PaidWithForm::errorShown() const { return errorText_->isVisible() && !errorText_->text().isEmpty(); }

void PaidWithForm::refreshFigures() {
  if (firstFigure_) {
    Paise others = 0;
    // Starts at 1 because the first row is the result: of ₹1,200 with ₹1,000 typed in the second
    // row, it shows ₹200. Text that does not parse counts as 0 here. A remainder of zero or less
    // is drawn in the error colour.
    for (size_t i = 1; i < amounts_.size(); ++i)
      others = addPaise(others, parseMoney(amounts_[i].trimmed().toStdString()).value_or(0));
    const Paise first = subPaise(total_, others);
    firstFigure_->setText(format::money(first));
    theme::apply(firstFigure_, theme::TextStyle::titleMedium, first <= 0 ? theme::error : QColor());
  }
  // error_ is set by the first refused save and stays set. From then on the message follows the
  // typing: it goes when the rows fit and comes back when they do not.
  const bool bad = error_ && !splitRows(total_, answerRows());
  errorText_->setText(bad ? l10nOf(this).splitAddsUp(format::money(total_)) : QString());
  // The sheet's rows area grows with the error line by itself.
  if (errorText_->isVisibleTo(this) != bad) errorText_->setVisible(bad);
}

// Takes the first open account that no row uses and gives it an empty amount; when all are used
// nothing happens.
void PaidWithForm::addRow() {
  for (const Account& a : ledger_.state().openAccounts()) {
    if (std::find(accounts_.begin(), accounts_.end(), a.id) != accounts_.end()) continue;
    accounts_.push_back(a.id);
    amounts_.push_back(QString());
    focusNewRow_ = true;
    rebuild();
    return;
  }
}

void PaidWithForm::removeRow(int i) {
  // The first row cannot be removed, as it carries the remainder. Removing another row returns its
  // amount to the first: taking out Bank ₹1,000 from ₹1,200 leaves the first account with the full
  // ₹1,200.
  if (i <= 0 || i >= static_cast<int>(accounts_.size())) return;
  accounts_.erase(accounts_.begin() + i);
  amounts_.erase(amounts_.begin() + i);
  rebuild();
}

// The Save button, the save keys, Return in an amount field and Return on the single account list
// all end here, so none of them can skip the check. A refusal emits nothing and leaves the form
// open with its message.
void PaidWithForm::save() {
  const auto rows = answerRows();
  if (!splitRows(total_, rows)) {
    error_ = true;
    refreshFigures();
    return;
  }
  emit saved(rows);
}

bool PaidWithForm::eventFilter(QObject* watched, QEvent* e) {
  // Returning true keeps the key from the combo box. Keypad Enter carries the keypad modifier,
  // which is not among those tested, so it saves as well; with Ctrl, Meta, Shift or Alt held the
  // key goes on as usual.
  if (single_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier))) {
      save();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void PaidWithForm::changeEvent(QEvent* e) {
  // Goes straight to rebuild(), not through ledgerChanged(): the heading and button texts are not
  // part of choicesKey().
  if (e->type() == QEvent::LanguageChange) rebuild();
  QWidget::changeEvent(e);
}

// The ledger is held by reference across the wait, so it must outlive the sheet.
QCoro::Task<std::optional<std::vector<PaidWithRow>>> showPaidWith(QWidget* context, LedgerCubit& ledger, Paise total,
                                                                  std::vector<PaidWithRow> rows, bool received,
                                                                  bool single) {
  auto* form = new PaidWithForm(ledger, total, std::move(rows), received, single);
  // Shared with the slot, so the rows can still be read here after the sheet has closed, whatever
  // has become of the form. The slot fills it before it closes the sheet, because closing is what
  // lets the wait below end.
  auto answer = std::make_shared<std::vector<PaidWithRow>>();
  QObject::connect(form, &PaidWithForm::saved, form, [form, answer](const std::vector<PaidWithRow>& r) {
    *answer = r;
    closeFormSheet(form, true);
  });
  QObject::connect(form, &PaidWithForm::cancelled, form, [form] { closeFormSheet(form); });
  auto task = showFormSheet(context, form);
  const QVariant v = co_await std::move(task);
  // Only the close made by the saved slot carries true; a missing or false result counts as
  // cancelled.
  if (!v.isValid() || !v.toBool()) co_return std::nullopt;
  co_return *answer;
}

// ---- AccountChip ----

AccountChip::AccountChip(LedgerCubit& ledger, std::vector<PaidWithRow> rows, bool hideIcon, QWidget* parent)
    : QWidget(parent), ledger_(ledger), rows_(std::move(rows)), hideIcon_(hideIcon) {
  setObjectName(QStringLiteral("accountChipBox"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
  // The account names arrive with the ledger (the chip may be made before it has loaded).
  connect(&ledger_, &StateHolderBase::changed, this, [this] {
    // Only the text can change here: the icon depends on the number of rows, which the ledger does
    // not touch.
    if (chip_ && !ledger_.isClosed()) chip_->setLabel(paidWithLabel(this, ledger_.state(), rows_));
  });
}

QString AccountChip::label() const { return chip_ ? chip_->text() : QString(); }

void AccountChip::setRows(std::vector<PaidWithRow> rows) {
  if (rows == rows_ && chip_) return;
  rows_ = std::move(rows);
  refresh();
}

void AccountChip::refresh() {
  // 0 is no icon, 1 the wallet for one row or none, 2 the split sign. Going from one account to
  // two turns 1 into 2 and makes a new chip, while swapping one account for another only changes
  // the label. With the icon hidden the kind stays 0, so the first chip is kept.
  const int kind = hideIcon_ ? 0 : (rows_.size() < 2 ? 1 : 2);
  if (kind != glyphKind_ || !chip_) {
    glyphKind_ = kind;
    std::optional<char16_t> glyph;
    if (kind == 1) glyph = purchase_glyphs::wallet;
    if (kind == 2) glyph = purchase_glyphs::callSplit;
    // Read before the old chip is discarded, so that a keyboard user stays on the chip when it is
    // replaced.
    const bool hadFocus = chip_ && chip_->hasFocus();
    if (chip_) {
      discardWidget(chip_);
    }
    chip_ = new PillChip(QString(), false, glyph);
    chip_->setObjectName(QStringLiteral("accountChip"));
    // Each new chip has to be connected again; users of the box connect to its own signal and do
    // not notice the change.
    connect(chip_, &QAbstractButton::clicked, this, &AccountChip::clicked);
    layout()->addWidget(chip_);
    chip_->show();
    if (hadFocus) chip_->setFocus();
  }
  chip_->setLabel(paidWithLabel(this, ledger_.state(), rows_));
  updateGeometry();
}

void AccountChip::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange && chip_) chip_->setLabel(paidWithLabel(this, ledger_.state(), rows_));
  QWidget::changeEvent(e);
}

}  // namespace kestrava
