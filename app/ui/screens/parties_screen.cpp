/*
 * Lists the parties with their balances under two totals, largest amount first whichever way it is
 * owed, and opens a party's page or its edit and delete actions. Ledger signals and language
 * changes go through refresh, which rebuilds a visible page at once and marks a hidden one stale
 * for showEvent to rebuild. Clicks, long presses and the menu key arrive as row numbers, which are
 * turned into party ids straight away, because a rebuild may reorder the rows. The free functions
 * hold the row wording, the delete check and the list wiring.
 */
#include "ui/screens/parties_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/party_ledger.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/long_press.h"
#include "ui/controls/round_letter.h"
#include "ui/controls/sliver_empty_card.h"
#include "ui/controls/stat_tile.h"
#include "ui/dialogs.h"
#include "ui/forms/party_form.h"
#include "ui/screens/party_screen.h"
#include "ui/theme.h"

namespace kestrava::screens {

using trades::RowData;

// The sign picks the words and colour, and the amount is shown without it: -500 gives the money
// text of 500 with youOwe in amber, and 0 gives a dash with settled. INT64_MIN has no positive
// counterpart, so it is shown as INT64_MAX, one unit less, instead of overflowing on negation.
void balanceTrailing(const QWidget* w, int64_t balance, RowData& r) {
  const AppLocalizations& t = l10nOf(w);
  const int64_t mag = balance == INT64_MIN ? INT64_MAX : (balance < 0 ? -balance : balance);
  r.trailing = balance == 0 ? QString::fromUtf8("—") : format::money(mag);
  r.trailing2 = balance > 0 ? t.owesYou() : balance < 0 ? t.youOwe() : t.settled();
  r.trailingColour = balance > 0 ? theme::green : balance < 0 ? theme::amber : theme::muted;
}

// Returns the reason to show when the party is in use, or nullopt when nothing blocks the delete.
std::optional<QString> partyDeleteBlocked(const QWidget* w, const LedgerState& s, const std::string& partyId) {
  if (!s.partyInUse(partyId)) return std::nullopt;
  return l10nOf(w).partyInUse();
}

// Both callbacks get a row number and are bound to `context`, so they stop when it is destroyed.
// The custom context menu policy is what makes the view emit customContextMenuRequested; a request
// over no row is dropped.
trades::RowModel* setUpRowList(QListView* list, QObject* context, std::function<void(int)> tap,
                               std::function<void(int)> longPress) {
  auto* model = new trades::RowModel(list);
  list->setModel(model);
  list->setItemDelegate(new trades::RowDelegate(list));
  list->setFrameShape(QFrame::NoFrame);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QListView::clicked, context, [tap](const QModelIndex& i) { tap(i.row()); });
  QObject::connect(list, &QListView::activated, context, [tap](const QModelIndex& i) { tap(i.row()); });
  QObject::connect(list, &QListView::customContextMenuRequested, context, [list, longPress](const QPoint& at) {
    const QModelIndex i = list->indexAt(at);
    if (i.isValid()) longPress(i.row());
  });
  return model;
}

PartiesScreen::PartiesScreen(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("PartiesScreen"));
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 12, 20, 0);
  col->setSpacing(12);
  tiles_ = new QWidget;
  new QHBoxLayout(tiles_);
  tiles_->layout()->setContentsMargins(0, 0, 0, 0);
  col->addWidget(tiles_);
  list_ = new trades::ListView(96);
  list_->setObjectName(QStringLiteral("partiesList"));
  model_ = setUpRowList(
      list_, this, [this](int row) { tap(row); }, [this](int row) { longPress(row); });
  auto* press = new LongPress(list_->viewport());
  // The handler gets no position, so the row is found from the cursor, mapped to the viewport
  // because indexAt works in its coordinates.
  connect(press, &LongPress::longPressed, this, [this] {
    const QModelIndex i = list_->indexAt(list_->viewport()->mapFromGlobal(QCursor::pos()));
    if (i.isValid()) longPress(i.row());
  });
  col->addWidget(list_, 1);
  empty_ = sliverEmptyCard(QMargins());
  col->addWidget(empty_);
  col->addStretch(0);
  connect(&gen.ledger(), &StateHolderBase::changed, this, &PartiesScreen::refresh);
  connect(&gen.ledger(), &LedgerCubit::reportsChanged, this, &PartiesScreen::refresh);
  // Called directly: the page is not visible yet, so refresh would only mark it stale.
  rebuild();
}

// Any number of changes while the page is hidden cost one rebuild, made when it is next shown.
void PartiesScreen::refresh() {
  if (isVisible())
    rebuild();
  else
    stale_ = true;
}

void PartiesScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (stale_) rebuild();
}

void PartiesScreen::rebuild() {
  stale_ = false;
  const AppLocalizations& t = l10nOf(this);
  const LedgerState& s = gen_.ledger().state();
  const IdIndex<Paise>& balances = s.balances();
  const ReceivablePayable totals = receivableAndPayable(balances);
  // Deleting a tile also takes it out of the layout, so the new pair does not pile up beside the
  // old one.
  delete receive_;
  delete pay_;
  receive_ = new StatTile(t.toReceive(), totals.toReceive, trades::incoming, theme::green);
  receive_->setObjectName(QStringLiteral("toReceive"));
  pay_ = new StatTile(t.toPay(), totals.toPay, trades::outgoing, theme::amber);
  pay_->setObjectName(QStringLiteral("toPay"));
  tiles_->layout()->addWidget(receive_);
  tiles_->layout()->addWidget(pay_);

  std::vector<std::pair<const Party*, Paise>> parties;
  for (const Party& p : s.parties()) {
    // A party without an entry in the balances counts as 0 and stays in the list.
    const Paise* b = balances.find(p.id);
    parties.emplace_back(&p, b ? *b : 0);
  }
  // Converting before negating gives even the lowest integer a magnitude. The stable sort keeps
  // parties with equal magnitudes in the ledger's order: 0, -500, 300, 500 becomes -500, 500, 300,
  // 0.
  auto mag = [](Paise v) { return v < 0 ? -static_cast<long double>(v) : static_cast<long double>(v); };
  std::stable_sort(parties.begin(), parties.end(),
                   [&](const auto& a, const auto& b) { return mag(a.second) > mag(b.second); });
  std::vector<RowData> rows;
  for (const auto& [p, balance] : parties) {
    RowData r;
    r.kind = RowData::line;
    r.billId = p->id;  // the party's id
    r.title = QString::fromStdString(p->name);
    r.letter = RoundLetter::letterOf(r.title);  // a whole character, also in Malayalam
    r.glyphColour = theme::ink;
    QStringList sub;
    if (!p->place.empty()) sub << QString::fromStdString(p->place);
    if (!p->phone.empty()) sub << QString::fromStdString(p->phone);
    if (!sub.isEmpty()) r.subtitle << sub.join(QString::fromUtf8(" · "));
    balanceTrailing(this, balance, r);
    rows.push_back(std::move(r));
  }
  // The cast relies on setUpRowList having installed a trades::RowDelegate on this list.
  static_cast<trades::RowDelegate*>(list_->itemDelegate())->invalidate();
  // New rows reset the list: the keyboard's row stays on the party it was on (the one whose
  // page was just open), not the first party.
  const QModelIndex was = list_->currentIndex();
  // The id is copied out before setRows, since the old index and row cannot be relied on
  // afterwards.
  const std::string current = was.isValid() ? model_->at(was.row()).billId : std::string();
  model_->setRows(std::move(rows));
  // Runs only when the reset left no current row. If the party is gone, the loop matches nothing
  // and no row becomes current.
  if (!current.empty() && !list_->currentIndex().isValid()) {
    for (int i = 0; i < model_->rowCount(); ++i) {
      if (model_->at(i).billId != current) continue;
      list_->setCurrentIndex(model_->index(i));
      break;
    }
  }
  list_->setVisible(!parties.empty());
  empty_->setVisible(parties.empty());
}

void PartiesScreen::tap(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  openPartyPage(this, gen_, model_->at(row).billId);
}

void PartiesScreen::longPress(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  QCoro::connect(actions(model_->at(row).billId), this, [] {});
}

// Takes the id by value because the coroutine outlives the call: the row it came from may be
// replaced while the menu is open.
QCoro::Task<> PartiesScreen::actions(std::string partyId) {
  try {
    // A copy of the state, so the party and the delete check are read from one snapshot whatever
    // the ledger does meanwhile.
    const LedgerState s = gen_.ledger().state();
    const Party* p = s.party(partyId);
    if (!p) co_return;
    const Party party = *p;
    QPointer<PartiesScreen> self(this);
    // Asked after a wait: a reopen meanwhile takes the generation.
    QPointer<BookGeneration> g(&gen_);
    const std::optional<QString> blocked = partyDeleteBlocked(this, s, partyId);
    // The write is started through `g` before the wait, and `g` is not touched after it. A failed
    // delete is swallowed here, so it does not end the actions task.
    auto del = [g, partyId]() -> QCoro::Task<> {
      if (!g) co_return;
      try {
        auto write = g->ledger().deleteParty(partyId);
        co_await std::move(write);  // refused when the party got entries meanwhile: it stays
      } catch (const std::exception&) {
      }
    };
    // The form needs both the page and the generation, so nothing opens if either is gone. It runs
    // as a task of its own, and the menu does not wait for it.
    auto edit = [self, g, party] {
      if (self && g) QCoro::connect(forms::showPartyForm(self, *g, party), self.data(), [] {});
    };
    co_await showEntryActions(this, del, edit, blocked);
  } catch (const std::exception&) {
  }
}

// Gives the keyboard the same actions as a long press, on the current row; without one the key
// goes on to QWidget.
void PartiesScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Menu && list_->currentIndex().isValid()) {
    longPress(list_->currentIndex().row());
    return;
  }
  QWidget::keyPressEvent(e);
}

// The tiles and rows hold text already translated, so a new language needs them built again.
void PartiesScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) refresh();
}

}  // namespace kestrava::screens
