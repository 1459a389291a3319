// The accounts section on a real temporary book: add, rename, move, hide, delete, the name checks
// and the blocked reason of an account in use.
#include <gtest/gtest.h>

#include "../../support/await_task.h"
#include "data/companions.h"
#include "logic/ledger_state.h"
#include "settings_fixture.h"
#include "ui/controls/list_row.h"
#include "ui/settings/accounts_section.h"

using namespace kestrava;
using namespace kestrava::settings_test;

namespace {

// Looks the section up anew at each call, so the helpers below keep no pointer to a section that
// may have been replaced.
settings::AccountsSection* accountsSection(SettingsRoot& r) {
  return r.find<settings::AccountsSection>(QStringLiteral("AccountsSection"));
}

// The names in the order of the section's list, hidden accounts included; the tests compare it
// whole to check order and content at once.
std::vector<std::string> shownNames(SettingsRoot& r) {
  std::vector<std::string> out;
  for (const Account& a : accountsSection(r)->shownAccounts()) out.push_back(a.name);
  return out;
}

// Answers an empty string while no account has exactly this name, upper and lower case counting as
// different. The tests poll it to learn when a new account has arrived.
std::string idOf(SettingsRoot& r, const std::string& name) {
  for (const Account& a : accountsSection(r)->shownAccounts())
    if (a.name == name) return a.id;
  return {};
}

// Types a name into the open name dialog and presses Enter; answers the error shown, if any.
QString enterName(SettingsRoot& r, const QString& name) {
  auto* edit = r.find<QLineEdit>(QStringLiteral("accountName"));
  // A text of its own for a missing dialog, because an empty answer means that no error is shown,
  // and a lost dialog must not pass for an accepted name.
  if (!edit) return QStringLiteral("<no dialog>");
  // Clears what is there first, so the helper can be called again on a dialog that refused the
  // last name, or on a rename dialog that opens with the old name.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  edit->insert(name);  // keyClicks types ASCII only
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  auto* error = r.find<QLabel>(QStringLiteral("accountNameError"));
  // The label may exist while hidden, so its text counts as an error just when it would show in
  // the window.
  return error && error->isVisibleTo(&r.window()) ? error->text() : QString();
}

bool dialogOpen(SettingsRoot& r) { return r.find<QWidget>(QStringLiteral("accountNameDialog")) != nullptr; }

// Clicks the row of an account and answers false if there is no such row. True says that the click
// was sent, not that an action sheet opened: the cash row opens none.
bool tapRow(SettingsRoot& r, const std::string& id) {
  auto* row = r.find<ListRow>(QStringLiteral("account") + QString::fromStdString(id));
  if (!row) return false;
  // The row is brought into view first so that the click lands on it.
  reveal(row);
  QTest::mouseClick(row, Qt::LeftButton);
  QCoreApplication::processEvents();
  return true;
}

// The object names of the offered actions from top to bottom. An empty list also stands for no
// sheet at all, which is how the cash account is checked.
QStringList actionKeys(SettingsRoot& r) {
  QStringList out;
  auto* sheet = r.find<QWidget>(QStringLiteral("accountActions"));
  if (!sheet) return out;
  for (ListRow* row : sheet->findChildren<ListRow*>()) out << row->objectName();
  return out;
}

void chooseAction(SettingsRoot& r, const char* key) {
  r.click(QString::fromLatin1(key));
  QCoreApplication::processEvents();
}

// Waits until the ledger's state meets the condition. The state is fetched again at each try,
// because a write made through the dialogs reaches it some time after the click.
bool ledgerHas(SettingsRoot& r, const std::function<bool(const LedgerState&)>& f) {
  return waitFor([&] { return f(r.gen().ledger().state()); });
}

}  // namespace

// One book is carried through the whole life of its accounts. The steps build on each other: the
// order, names and ids left by one block are what the next one starts from.
TEST(AccountsSection, AddRenameMoveHideAndDelete) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  r.openForm();
  ASSERT_NE(accountsSection(r), nullptr);
  EXPECT_EQ(shownNames(r).size(), 1u);  // the seeded cash account
  // The cash account shows as the cash word and has no actions.
  auto* cashRow = r.find<ListRow>(QStringLiteral("account") + QString::fromLatin1(kCashAccountId));
  ASSERT_NE(cashRow, nullptr);
  EXPECT_EQ(cashRow->title()->text(), "Cash");
  tapRow(r, kCashAccountId);
  EXPECT_TRUE(actionKeys(r).isEmpty());

  // Add: empty, the cash word in any case and in Malayalam, and a taken name are refused.
  for (const char* name : {"SBI", "HDFC", "Canara"}) {
    r.click("addAccount");
    ASSERT_TRUE(waitFor([&] { return dialogOpen(r); }));
    // The refusals are tried in the dialog opened for the first account. A refused name leaves it
    // open, so four bad names and the good one go through the same dialog.
    if (std::string(name) == "SBI") {
      EXPECT_EQ(enterName(r, QStringLiteral("   ")), "Required");
      EXPECT_EQ(enterName(r, QStringLiteral("cash")), "Another account has this name");
      EXPECT_EQ(enterName(r, QStringLiteral("CASH")), "Another account has this name");
      EXPECT_EQ(enterName(r, QString::fromUtf8("ക്യാഷ്")), "Another account has this name");
    }
    // A taken name can be tried from the second round on, when SBI exists; typing it in small
    // letters shows that the comparison ignores case.
    if (std::string(name) == "HDFC") {
      EXPECT_EQ(enterName(r, QStringLiteral("sbi")), "Another account has this name");
    }
    // The blanks around the name must not be refused, and the list below shows that they are not
    // stored.
    EXPECT_EQ(enterName(r, QStringLiteral("  ") + QString::fromLatin1(name) + QStringLiteral(" ")), QString());
    ASSERT_TRUE(waitFor([&] { return !dialogOpen(r); }));
    const std::string n = name;
    // The closed dialog does not yet mean that the account is listed, so this is waited for
    // separately before the next one is added.
    ASSERT_TRUE(waitFor([&] { return !idOf(r, n).empty(); })) << name;
  }
  // New accounts are listed last, names stored trimmed.
  EXPECT_EQ(shownNames(r), (std::vector<std::string>{"Cash", "SBI", "HDFC", "Canara"}));
  // The ids are kept from here on, because the names change below while the ids stay.
  const std::string sbi = idOf(r, "SBI"), hdfc = idOf(r, "HDFC"), canara = idOf(r, "Canara");

  // The first offers no Move up, the last no Move down.
  ASSERT_TRUE(tapRow(r, sbi));
  // SBI stands second, after Cash, and still gets no Move up: the cash account keeps the first
  // place and is not a neighbour to change places with.
  EXPECT_EQ(actionKeys(r), (QStringList{"accountRename", "accountMoveDown", "accountHide", "accountDelete"}));
  chooseAction(r, "accountMoveDown");
  // One step down swaps SBI with HDFC and leaves Canara last.
  ASSERT_TRUE(waitFor([&] { return shownNames(r) == std::vector<std::string>{"Cash", "HDFC", "SBI", "Canara"}; }));
  ASSERT_TRUE(tapRow(r, canara));
  EXPECT_EQ(actionKeys(r), (QStringList{"accountRename", "accountMoveUp", "accountHide", "accountDelete"}));
  chooseAction(r, "accountMoveUp");
  // Canara moves up past SBI, which is now the last.
  ASSERT_TRUE(waitFor([&] { return shownNames(r) == std::vector<std::string>{"Cash", "HDFC", "Canara", "SBI"}; }));

  // Rename: to its own name in another case is fine; another account's name is not.
  ASSERT_TRUE(tapRow(r, hdfc));
  chooseAction(r, "accountRename");
  ASSERT_TRUE(waitFor([&] { return dialogOpen(r); }));
  EXPECT_EQ(r.find<QLineEdit>(QStringLiteral("accountName"))->text(), "HDFC");
  // The refused name leaves the dialog open, and the next line types over it.
  EXPECT_EQ(enterName(r, QStringLiteral("canara")), "Another account has this name");
  EXPECT_EQ(enterName(r, QStringLiteral("hdfc bank")), QString());
  ASSERT_TRUE(ledgerHas(r, [&](const LedgerState& s) { return s.account(hdfc)->name == "hdfc bank"; }));
  ASSERT_TRUE(tapRow(r, canara));
  chooseAction(r, "accountRename");
  ASSERT_TRUE(waitFor([&] { return dialogOpen(r); }));
  // The name matches that of the account being renamed, so the check has to leave that account out
  // of its comparison.
  EXPECT_EQ(enterName(r, QStringLiteral("CANARA")), QString());
  ASSERT_TRUE(ledgerHas(r, [&](const LedgerState& s) { return s.account(canara)->name == "CANARA"; }));

  // An account with a payment: delete is blocked with the reason; hide it instead.
  test::wait(r.gen().ledger().addPayment(
      PaymentsCompanion::insert(canara, DateTime::local(2026, 12, 1), 50000, PaymentDirection::received)));
  ASSERT_TRUE(tapRow(r, canara));
  chooseAction(r, "accountDelete");
  ASSERT_TRUE(waitFor([&] { return r.find<QLabel>(QStringLiteral("alertMessage")) != nullptr; }));
  EXPECT_EQ(r.find<QLabel>(QStringLiteral("alertMessage"))->text(),
            "This account has payments, expenses or exchanges. Hide it instead.");
  // The blocked message has the same button name as the delete question, so the account is checked
  // afterwards to show that this press deleted nothing.
  r.click("confirmOk");
  QCoreApplication::processEvents();
  EXPECT_NE(r.gen().ledger().state().account(canara), nullptr);
  ASSERT_TRUE(tapRow(r, canara));
  chooseAction(r, "accountHide");
  ASSERT_TRUE(ledgerHas(r, [&](const LedgerState& s) { return s.account(canara)->archived; }));
  auto* row = r.find<ListRow>(QStringLiteral("account") + QString::fromStdString(canara));
  // The row is looked up again at each try, since the list may replace its rows when the account
  // changes. The last one found is used after the wait.
  ASSERT_TRUE(waitFor([&] {
    row = r.find<ListRow>(QStringLiteral("account") + QString::fromStdString(canara));
    return row && row->findChild<QLabel*>(QStringLiteral("accountHidden"));
  }));
  EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("accountHidden"))->text(), "Hidden");
  // Hidden accounts keep their place in the order and can be shown again.
  EXPECT_EQ(shownNames(r), (std::vector<std::string>{"Cash", "hdfc bank", "CANARA", "SBI"}));
  ASSERT_TRUE(tapRow(r, canara));
  EXPECT_TRUE(actionKeys(r).contains("accountShow"));
  chooseAction(r, "accountShow");
  ASSERT_TRUE(ledgerHas(r, [&](const LedgerState& s) { return !s.account(canara)->archived; }));

  // An unused account: asked, then deleted.
  ASSERT_TRUE(tapRow(r, sbi));
  chooseAction(r, "accountDelete");
  // The refusal and the question share the label alertMessage; the text on the next line tells
  // which of them came up.
  ASSERT_TRUE(waitFor([&] { return r.find<QLabel>(QStringLiteral("alertMessage")) != nullptr; }));
  EXPECT_EQ(r.find<QLabel>(QStringLiteral("alertMessage"))->text(), "Delete this entry?");
  r.click("confirmOk");
  ASSERT_TRUE(ledgerHas(r, [&](const LedgerState& s) { return s.account(sbi) == nullptr; }));
  EXPECT_EQ(shownNames(r), (std::vector<std::string>{"Cash", "hdfc bank", "CANARA"}));

  // A single bank account offers neither move.
  test::wait(r.gen().ledger().deleteAccount(hdfc));
  ASSERT_TRUE(waitFor([&] { return shownNames(r).size() == 2; }));
  ASSERT_TRUE(tapRow(r, canara));
  // CANARA is first and last among the accounts that can move, so both moves are missing.
  EXPECT_EQ(actionKeys(r), (QStringList{"accountRename", "accountHide", "accountDelete"}));
}

TEST(AccountsSection, CancelledNameDialogAddsNothing) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  r.openForm();
  r.click("addAccount");
  ASSERT_TRUE(waitFor([&] { return dialogOpen(r); }));
  // A valid name is typed before the cancel, so an account would be added if the cancel were taken
  // for a confirmation.
  QTest::keyClicks(r.find<QLineEdit>(QStringLiteral("accountName")), QStringLiteral("SBI"));
  r.click("accountNameCancel");
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(r); }));
  // A write the cancel had sent would be done before this job ends.
  const auto accounts = test::wait(r.gen().database().customSelect("SELECT COUNT(*) AS n FROM accounts"));
  // The count is read from the table itself and not from the section, which might lag behind. The
  // one row is the seeded cash account.
  EXPECT_EQ(std::get<int64_t>(accounts.at(0).at("n")), 1);
  EXPECT_EQ(shownNames(r).size(), 1u);
  // Malayalam: the cash account shows as the Malayalam cash word.
  r.gen().locale().choose(QStringLiteral("ml"));
  QCoreApplication::processEvents();
  auto* cashRow = r.find<ListRow>(QStringLiteral("account") + QString::fromLatin1(kCashAccountId));
  // The change of language may build the rows anew, so the row is fetched at each try and not held
  // across the switch.
  ASSERT_TRUE(waitFor([&] {
    cashRow = r.find<ListRow>(QStringLiteral("account") + QString::fromLatin1(kCashAccountId));
    return cashRow && cashRow->title()->text() == QString::fromUtf8("ക്യാഷ്");
  }));
}

// Pictures of the action sheet and of the name dialog with its error in both languages, over a
// list that holds a shown and a hidden bank account.
TEST(AccountsSection, Screenshots) {
  for (const char* lang : {"en", "ml"}) {
    const QString l = QString::fromLatin1(lang);
    SettingsRoot r(QSize(1280, 720), l);
    ASSERT_TRUE(r.ledgerLoaded());
    test::wait(r.gen().ledger().addAccount("SBI Current"));
    const std::string hidden = test::wait(r.gen().ledger().addAccount("Canara"));
    // The copy below dereferences the account, so the ledger's state has to hold it first.
    ASSERT_TRUE(ledgerHas(r, [&](const LedgerState& s) { return s.account(hidden) != nullptr; }));
    // A copy is changed and handed to the ledger; the state itself is not edited.
    Account a = *r.gen().ledger().state().account(hidden);
    a.archived = true;
    test::wait(r.gen().ledger().updateAccount(a));
    r.openForm();
    // Cash and the two bank accounts; the hidden one counts too.
    ASSERT_TRUE(waitFor([&] { return accountsSection(r) && accountsSection(r)->shownAccounts().size() == 3; }));
    ASSERT_TRUE(tapRow(r, idOf(r, "SBI Current")));
    ASSERT_FALSE(actionKeys(r).isEmpty());
    saveShot(&r.window(), QStringLiteral("settings_account_actions_%1").arg(l));
    // The key goes to a row inside the sheet. The sheet has to be gone before the next dialog
    // opens, or it would be in the second picture.
    QTest::keyClick(r.find<QWidget>(QStringLiteral("accountRename")), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] {
      auto* sheet = r.find<QWidget>(QStringLiteral("accountActions"));
      return !sheet || !sheet->isVisible();
    }));
    r.click("addAccount");
    ASSERT_TRUE(waitFor([&] { return dialogOpen(r); }));
    // The refused name is typed on purpose: the dialog stays open with its error for the picture.
    enterName(r, QStringLiteral("cash"));
    saveShot(&r.window(), QStringLiteral("settings_account_name_%1").arg(l));
  }
}
