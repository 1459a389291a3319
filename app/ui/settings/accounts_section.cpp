/*
 * Shows the money accounts as rows in a settings form and lets the user add, rename, reorder, hide
 * and delete the bank accounts among them. Every action is a coroutine that opens an overlay,
 * waits for the answer, checks that the widget and its book still exist, and then asks the ledger
 * to write. No handler touches the rows itself: the ledger's changed signal rebuilds the whole
 * list from the new state, moving keyboard focus to the matching row. Positions always count bank
 * accounts only, in their shown order, so the sheet's move choices and the reorder agree.
 */
#include "ui/settings/accounts_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "logic/ledger_state.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/list_row.h"
#include "ui/dialog_box.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/overlay_host.h"
#include "ui/save_keys.h"
#include "ui/theme.h"

namespace kestrava::settings {

namespace {

// Strict ordering for the sort: cash before bank, then the smaller sortOrder, then the id, so
// accounts sharing a sortOrder still come out in the same order each time.
bool shownBefore(const Account& a, const Account& b) {
  const bool aCash = a.kind == AccountKind::cash, bCash = b.kind == AccountKind::cash;
  if (aCash != bCash) return aCash;
  if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
  return a.id < b.id;
}

// The chosen value travels through the overlay's answer as an int and is cast back in showActions.
// hideAction serves both Hide and Show, as the row offered depends on the account's archived flag.
enum Action { renameAction, upAction, downAction, hideAction, deleteAction };

// The name dialog: a title, one field and Cancel / Save. Its checks run on Save and Enter only.
class NameDialog : public QWidget {
 public:
  // The accounts are the dialog's own copy, so the name check runs against the list as it stood
  // when the dialog opened. An account passed as current fills the field with its name; adding
  // leaves the field empty.
  NameDialog(const AppLocalizations& t, const QString& title, std::vector<Account> accounts,
             std::optional<Account> current)
      : accounts_(std::move(accounts)), current_(std::move(current)), t_(t) {
    setObjectName(QStringLiteral("accountNameDialog"));
    QVBoxLayout* col = dialogColumn(this, 16);
    col->addWidget(dialogText(title, theme::TextStyle::titleLarge, QStringLiteral("accountNameTitle"), false));
    field_ = new forms::FormField(QStringLiteral("accountName"), t.bankAccountName());
    if (current_) field_->setText(QString::fromStdString(current_->name));
    col->addWidget(field_);
    cancel_ = makeButton(t.cancel(), "text", QStringLiteral("accountNameCancel"));
    save_ = makeButton(t.save(), "filled", QStringLiteral("accountNameSave"));
    col->addLayout(dialogButtons({cancel_, save_}));
    connect(save_, &QPushButton::clicked, this, [this] { ok(); });
    connect(field_->edit(), &QLineEdit::returnPressed, this, [this] { ok(); });
    addSaveKeys(this, this, [this] { ok(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
      if (Overlay* o = Overlay::of(this)) o->dismiss();
    });
  }
  forms::FormField* field() const { return field_; }

 private:
  // Trimming comes first, so a name of spaces alone counts as empty. A failed check puts its error
  // on the field and leaves the dialog open with the typed text; only a name that passes both
  // checks ends the overlay.
  void ok() {
    const QString name = field_->text().trimmed();
    if (name.isEmpty()) {
      field_->setError(t_.required());
      return;
    }
    // The account being renamed is itself in the list, so its id goes along to the check; when
    // adding there is no such account.
    if (forms::accountNameTaken(name, accounts_, current_ ? current_->id.str() : std::string())) {
      field_->setError(t_.accountNameTaken());
      return;
    }
    field_->setError(std::nullopt);
    // The dialog stores nothing: it hands the trimmed name to whoever awaits the overlay's answer.
    if (Overlay* o = Overlay::of(this)) o->finish(name);
  }

  std::vector<Account> accounts_;
  std::optional<Account> current_;
  const AppLocalizations& t_;
  forms::FormField* field_;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace

QCoro::Task<std::optional<QString>> askAccountName(QWidget* context, QString title, std::vector<Account> accounts,
                                                   std::optional<Account> current) {
  auto* dialog = new NameDialog(l10nOf(context), title, std::move(accounts), std::move(current));
  Overlay* o = Overlay::show(context, dialog, Overlay::Placement::dialog, 400);
  o->setObjectName(QStringLiteral("accountNameOverlay"));
  dialog->field()->edit()->setFocus(Qt::OtherFocusReason);
  // With the text selected, typing replaces the old name straight away.
  dialog->field()->edit()->selectAll();
  const QVariant v = co_await Overlay::answer(o);
  // An invalid answer means that no name was given. It is kept apart from a string, so callers
  // test the optional and not the text.
  if (!v.isValid()) co_return std::nullopt;
  co_return v.toString();
}

// The labels and the add button are created without text; the closing retranslate() fills them and
// builds the first rows, so it must come after all the widgets exist.
AccountsSection::AccountsSection(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("AccountsSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(4);
  heading_ = new QLabel;
  heading_->setObjectName(QStringLiteral("accountsHeading"));
  heading_->setWordWrap(true);
  theme::apply(heading_, theme::TextStyle::titleMedium);
  explanation_ = new QLabel;
  explanation_->setWordWrap(true);
  theme::apply(explanation_, theme::TextStyle::bodySmall, theme::muted);
  col->addWidget(heading_);
  col->addWidget(explanation_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  col->addLayout(rows_);
  add_ = makeButton(QString(), "text", QStringLiteral("addAccount"));
  add_->setIcon(icons::icon(icons::add, theme::ink, 18));
  col->addWidget(add_, 0, Qt::AlignLeft);
  connect(add_, &QPushButton::clicked, this, [this] { addAccount(); });
  connect(&gen_.ledger(), &StateHolderBase::changed, this, &AccountsSection::rebuild);
  retranslate();
}

std::vector<Account> AccountsSection::shownAccounts() const {
  const auto& accounts = gen_.ledger().state().accounts();
  std::vector<Account> out(accounts.begin(), accounts.end());
  // Deleted accounts are still in the state's list, marked by deletedAt, so they are dropped from
  // this copy. Archived ones stay, as they can be shown again.
  std::erase_if(out, [](const Account& a) { return a.deletedAt.has_value(); });
  std::stable_sort(out.begin(), out.end(), shownBefore);
  return out;
}

// Filtering keeps the order, so an index into this result is the position that showActions and
// move work with.
std::vector<Account> AccountsSection::bankAccounts() const {
  std::vector<Account> out = shownAccounts();
  std::erase_if(out, [](const Account& a) { return a.kind != AccountKind::bank; });
  return out;
}

// Throws all rows away and makes new ones from the current state, so nothing may keep a pointer to
// a row across a ledger change.
void AccountsSection::rebuild() {
  // The row that has the focus keeps it in the new list (the same account, else the one now in
  // its place); hiding it would send the focus on to the next control of the sheet.
  QString focusedKey;
  int focusedAt = -1;
  QWidget* focus = window()->focusWidget();
  for (int i = 0; i < rows_->count(); ++i) {
    QWidget* w = rows_->itemAt(i)->widget();
    // The focus may be on the row itself or on a widget inside it; both count as that row. Its
    // object name carries the account id, which finds the same account again below.
    if (w && focus && (w == focus || w->isAncestorOf(focus))) {
      focusedKey = w->objectName();
      focusedAt = i;
      // The section holds the focus while the rows are replaced.
      setFocus(Qt::OtherFocusReason);
    }
  }
  // Gone at once for look-ups by key; deleted later, as a row may be mid-event.
  emptyLayout(rows_);
  const AppLocalizations& t = l10nOf(this);
  for (const Account& a : shownAccounts()) {
    ListRowParts parts;
    const bool cash = a.kind == AccountKind::cash;
    parts.icon = icons::accountGlyph(a);
    parts.title = forms::accountLabel(t, a);
    parts.dense = true;
    parts.padding = QMargins(0, 4, 0, 4);
    if (a.archived) {
      auto* hidden = new QLabel(t.hiddenAccount());
      hidden->setObjectName(QStringLiteral("accountHidden"));
      theme::apply(hidden, theme::TextStyle::bodySmall, theme::muted);
      parts.subtitle = hidden;
    }
    auto* row = new ListRow(parts);
    row->setObjectName(QStringLiteral("account") + QString::fromStdString(a.id));
    // The cash row gets no tap handler, so the actions sheet can't be opened for it.
    if (!cash) {
      row->setFocusPolicy(Qt::StrongFocus);
      // The id is copied into the handler because the loop's account belongs to a temporary list
      // that is gone when the row is tapped.
      const std::string id = a.id;
      connect(row, &ListRow::tapped, this, [this, id] { showActions(id); });
    }
    rows_->addWidget(row);
  }
  // The focus was not in the list, so it is left where it is.
  if (focusedAt < 0) return;
  QWidget* back = nullptr;
  for (int i = 0; i < rows_->count() && !back; ++i) {
    if (rows_->itemAt(i)->widget()->objectName() == focusedKey) back = rows_->itemAt(i)->widget();
  }
  // The account is gone, so the row now at its index takes over, or the last one. With three rows
  // and the focus on index 2, deleting that account leaves two rows, and min(2, 1) picks index 1.
  if (!back && rows_->count() > 0) back = rows_->itemAt(std::min(focusedAt, rows_->count() - 1))->widget();
  // An empty list, or a row that Tab can't reach, passes the focus to the add button.
  if (!back || !(back->focusPolicy() & Qt::TabFocus)) back = add_;
  back->setFocus(Qt::OtherFocusReason);
}

// Row titles and the hidden label are translated too, so the rows are made again along with the
// fixed texts.
void AccountsSection::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  heading_->setText(t.accountsHeading());
  explanation_->setText(t.accountsExplanation());
  add_->setText(t.addBankAccount());
  rebuild();
}

void AccountsSection::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(e);
}

QCoro::Task<> AccountsSection::addAccount() {
  QPointer<AccountsSection> self(this);
  // This sheet outlives a reopen; the generation it was made for does not.
  QPointer<BookGeneration> gen(&gen_);
  try {
    const std::optional<QString> name =
        co_await askAccountName(this, l10nOf(this).addBankAccount(), shownAccounts(), std::nullopt);
    // self is tested before anything else because gen_ is a member: after the wait the section may
    // have been destroyed, and the book may be gone even if the section is not.
    if (!self || !gen || !name) co_return;
    auto task = gen_.ledger().addAccount(name->toStdString());
    co_await std::move(task);
  } catch (...) {
    // Book writes report nothing here; the list shows what was stored.
  }
}

// Opens the actions sheet for one bank account and carries out the choice. An id that is not among
// the live bank accounts does nothing.
QCoro::Task<> AccountsSection::showActions(std::string accountId) {
  QPointer<AccountsSection> self(this);
  QPointer<BookGeneration> gen(&gen_);
  try {
    const std::vector<Account> banks = bankAccounts();
    const auto it = std::find_if(banks.begin(), banks.end(), [&](const Account& a) { return a.id == accountId; });
    if (it == banks.end()) co_return;
    // A copy, since the ledger state can change while the sheet is open.
    const Account account = *it;
    const int position = static_cast<int>(it - banks.begin());
    const AppLocalizations& t = l10nOf(this);

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("accountActions"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(8, 12, 8, 16);
    std::vector<std::pair<ListRow*, Action>> rows;
    auto addRow = [&](char16_t glyph, const QString& title, const QString& key, Action action) {
      ListRowParts parts;
      parts.icon = glyph;
      parts.title = title;
      parts.dense = true;
      auto* row = new ListRow(parts);
      row->setObjectName(key);
      row->setFocusPolicy(Qt::StrongFocus);
      col->addWidget(row);
      rows.emplace_back(row, action);
    };
    addRow(icons::edit, t.rename(), QStringLiteral("accountRename"), renameAction);
    // Only moves that are possible are offered. Of three banks, position 0 gets down, 1 gets both
    // and 2 gets up; a single bank gets neither.
    if (position >= 1) addRow(icons::arrowUpward, t.moveUp(), QStringLiteral("accountMoveUp"), upAction);
    if (position < static_cast<int>(banks.size()) - 1)
      addRow(icons::arrowDownward, t.moveDown(), QStringLiteral("accountMoveDown"), downAction);
    if (account.archived) {
      addRow(icons::visibility, t.show(), QStringLiteral("accountShow"), hideAction);
    } else {
      addRow(icons::visibilityOff, t.hide(), QStringLiteral("accountHide"), hideAction);
    }
    addRow(icons::remove, t.deleteLabel(), QStringLiteral("accountDelete"), deleteAction);
    Overlay* o = Overlay::show(this, box, Overlay::Placement::bottomSheet, 640);
    o->setObjectName(QStringLiteral("accountActionsSheet"));
    for (const auto& [row, action] : rows) {
      const int a = action;
      // The overlay is the connection's context, so the handler, which uses o, is disconnected
      // when the overlay is destroyed.
      connect(row, &ListRow::tapped, o, [o, a] { o->finish(a); });
    }
    if (!rows.empty()) rows.front().first->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> arrowRows;
    for (const auto& r : rows) arrowRows.push_back(r.first);
    arrowKeysMove(box, arrowRows);
    const QVariant v = co_await Overlay::answer(o);
    // Besides a dismissed sheet, an answer that comes when the section is no longer visible is
    // dropped.
    if (!self || !gen || !v.isValid() || !isVisible()) co_return;

    switch (static_cast<Action>(v.toInt())) {
      case renameAction: {
        const std::optional<QString> name = co_await askAccountName(this, t.rename(), shownAccounts(), account);
        if (!self || !gen || !name) co_return;
        // Read again after the name dialog, so changes made to the account's other fields
        // meanwhile are not overwritten by the older copy. That copy is used only if the state no
        // longer has the account.
        const Account* now = gen_.ledger().state().account(account.id);
        Account renamed = now ? *now : account;
        renamed.name = name->toStdString();
        auto task = gen_.ledger().updateAccount(renamed);
        co_await std::move(task);
        break;
      }
      case upAction:
      case downAction: {
        auto task = move(account.id, v.toInt() == upAction ? -1 : 1);
        co_await std::move(task);
        break;
      }
      case hideAction: {
        // The latest stored row, with only the flag flipped.
        const Account* now = gen_.ledger().state().account(account.id);
        Account flipped = now ? *now : account;
        // The new value comes from the account as the sheet showed it, so the result matches the
        // label that was tapped, even if the stored flag changed meanwhile.
        flipped.archived = !account.archived;
        auto task = gen_.ledger().updateAccount(flipped);
        co_await std::move(task);
        break;
      }
      case deleteAction: {
        std::optional<QString> reason;
        if (gen_.ledger().state().accountInUse(account.id)) reason = t.accountInUseReason();
        // Asked after a wait: a reopen meanwhile closes the book's holder.
        QPointer<LedgerCubit> ledger(&gen_.ledger());
        const std::string id = account.id;
        // Captures of a coroutine lambda live in the lambda object and not in the coroutine's
        // frame, so that object has to outlive the task it returns. It holds the id and a guarded
        // ledger pointer rather than this, and does nothing once the ledger is gone.
        auto remove = [ledger, id]() -> QCoro::Task<> {
          if (!ledger) co_return;
          auto task = ledger->deleteAccount(id);
          co_await std::move(task);
        };
        auto task = confirmAndDelete(this, reason, remove);
        co_await std::move(task);
        break;
      }
    }
  } catch (...) {
    // Book writes report nothing here; the list shows what was stored.
  }
}

// Moves a bank account by delta places, -1 for up and 1 for down. The position is worked out anew
// from the current state, since the list may have changed after the sheet was built; an unknown id
// or a target outside the list writes nothing.
QCoro::Task<> AccountsSection::move(std::string accountId, int delta) {
  std::vector<Account> banks = bankAccounts();
  const auto it = std::find_if(banks.begin(), banks.end(), [&](const Account& a) { return a.id == accountId; });
  if (it == banks.end()) co_return;
  const int from = static_cast<int>(it - banks.begin());
  const int to = from + delta;
  if (to < 0 || to >= static_cast<int>(banks.size())) co_return;
  const Account moved = banks[from];
  banks.erase(banks.begin() + from);
  // The target index holds for the list after the erase. Moving B down in A, B, C gives from 1 and
  // to 2; erasing leaves A, C, and inserting at 2 gives A, C, B.
  banks.insert(banks.begin() + to, moved);
  std::vector<std::string> ids;
  // The ledger gets the full new order of the bank accounts, hidden ones included and cash left
  // out, not just the one that moved.
  for (const Account& a : banks) ids.push_back(a.id);
  auto task = gen_.ledger().reorderAccounts(std::move(ids));
  co_await std::move(task);
}

}  // namespace kestrava::settings
