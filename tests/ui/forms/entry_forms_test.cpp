// The dated entry forms (payment, exchange, expense, cash added) on a real book: what a save
// writes, the counted-day question of an edits, one write per save run, failed writes, rows
// changed elsewhere (saved over) or deleted elsewhere (kept in the form) and choices no longer
// in the book.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "forms_fixture.h"
#include "l10n/app_localizations.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/snack_host.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Fetches the one row of the table whose deleted_at is null. The row count is checked with EXPECT,
// since ASSERT cannot be used in a function that returns a value; with no rows it hands back an
// empty ResultRow, because front() on an empty vector is undefined.
ResultRow onlyLiveRow(FormsBook& b, const std::string& table) {
  const auto rows = b.rows("SELECT * FROM " + table + " WHERE deleted_at IS NULL");
  EXPECT_EQ(rows.size(), 1u) << table;
  return rows.empty() ? ResultRow{} : rows.front();
}

// Stores a received cash payment with the note "old" and returns a copy of it as the state holds
// it. The book must have no payments beforehand: the wait is for a size of exactly one, and
// begin() is then taken as the new row. The copy keeps its values when the row later changes,
// which the edit tests depend on.
Payment storedPayment(FormsBook& b, const std::string& party, int64_t amount, DateTime date) {
  PaymentsInsert opt;
  opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(party));
  opt.note = Value<std::string>("old");
  test::wait(
      b.ledger().addPayment(PaymentsCompanion::insert(kCashAccount, date, amount, PaymentDirection::received, opt)));
  // The finished write and the state are awaited separately, so the returned payment carries the
  // id that the book gave it.
  EXPECT_TRUE(waitFor([&] { return b.state().payments().size() == 1; }));
  return *b.state().payments().begin();
}

}  // namespace

// The last argument is the party's balance, and its sign picks the starting direction: 0 leaves
// the first choice (received), while -20000 selects the second (paid).
TEST(PaymentForm, OpensWithTheBalancesDirectionAndWritesOnePayment) {
  FormsBook b;
  const std::string owed = b.addParty("Ravi", -20000);
  const std::string even = b.addParty("Anu", 0);
  auto* f = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(even), 0));
  EXPECT_FALSE(f->direction()->second());
  // Leaves the first form without saving. The single-row check at the end would also catch a
  // payment written here.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(b.closed());

  f = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(owed), -20000));
  EXPECT_EQ(f->title(), QString::fromUtf8("Payment · Ravi"));
  EXPECT_TRUE(f->direction()->second());  // the shop owes Ravi: paid
  EXPECT_EQ(QApplication::focusWidget(), b.edit(QStringLiteral("amount")));
  EXPECT_EQ(f->accountChip()->text(), QStringLiteral("Cash"));
  // Grouping commas and a single decimal are accepted: "1,500.5" is read as 1500.50 and stored as
  // 150050, in hundredths.
  b.type(QStringLiteral("amount"), QStringLiteral("1,500.5"));
  b.type(QStringLiteral("note"), QStringLiteral("  for March  "));
  // Return in the note field saves the form, with no click on Save.
  QTest::keyClick(b.edit(QStringLiteral("note")), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  const ResultRow p = onlyLiveRow(b, "payments");
  EXPECT_EQ(integer(p, "amount"), 150050);
  EXPECT_EQ(text(p, "direction"), "paid");
  EXPECT_EQ(text(p, "party_id"), owed);
  EXPECT_EQ(text(p, "account_id"), kCashAccount);
  EXPECT_TRUE(isNull(p, "bill_id"));
  // The spaces typed around the note are trimmed before the write, and those inside it stay.
  EXPECT_EQ(text(p, "note"), "for March");
  // No date was chosen, so the row gets the fixture's current moment, down to the seconds.
  EXPECT_EQ(integer(p, "date"), localSeconds(QDate(2026, 3, 5), QTime(14, 7, 33)));
}

TEST(PaymentForm, APaymentOfZeroIsRefusedLikeEveryAmount) {
  FormsBook b;
  const std::string party = b.addParty("Ravi");
  b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0));
  struct Bad {
    const char* text;
    QString message;
  };
  // Two kinds of refusal: text that reads as a number but is not above zero, and text with letters
  // in it. "1e3", "inf" and "nan" belong to the second kind although a general floating-point
  // parser would take them.
  const QString zero = en().mustBeMoreThanZero(), letters = en().digitsOnly();
  // The same form stays open for all the values, so each refusal must also leave it ready for the
  // next try.
  for (const Bad& bad : {Bad{"0", zero}, Bad{"0.00", zero}, Bad{"-5", zero}, Bad{"1e3", letters}, Bad{"inf", letters},
                         Bad{"nan", letters}, Bad{"10000000", en().amountTooLarge()}}) {
    b.type(QStringLiteral("amount"), QString::fromLatin1(bad.text));
    b.clickSave();
    EXPECT_EQ(b.error(QStringLiteral("amount")), bad.message) << bad.text;
  }
  // An empty field has its own message and is not treated as a zero.
  b.type(QStringLiteral("amount"), QString());
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("amount")), en().required());
  // 0.01 is the smallest amount that can be stored, 1 in hundredths. Finding a single row
  // afterwards also shows that none of the eight refused saves wrote anything.
  b.type(QStringLiteral("amount"), QStringLiteral("0.01"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(integer(onlyLiveRow(b, "payments"), "amount"), 1);
}

TEST(PaymentForm, TheAccountChipChoosesABankWithTheKeyboard) {
  FormsBook b;
  const std::string party = b.addParty("Ravi");
  const std::string bank = b.addBank("SBI");
  auto* f = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0));
  b.type(QStringLiteral("amount"), QStringLiteral("700"));
  // Tab from the amount reaches the chip; Enter opens the paid-with sheet for one account.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f->accountChip());
  QTest::keyClick(f->accountChip(), Qt::Key_Return);
  // Filled in by the wait below, which needs the list both to exist and to have focus, because the
  // key presses that follow are meant for it.
  QComboBox* list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    list = b.find<QComboBox>(QStringLiteral("payAccount0"));
    return list && QApplication::focusWidget() == list;
  }));
  // The heading follows the form's direction: a balance of 0 opened it as received.
  EXPECT_EQ(b.find<QLabel>(QStringLiteral("paidWithHeading"))->text(), QStringLiteral("Received with"));
  EXPECT_EQ(list->currentData().toString().toStdString(), kCashAccount);
  // Cash is the current entry and the bank comes right after it, so one Down is enough.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentData().toString().toStdString(), bank);
  // Return accepts the choice and closes the sheet. The chip's account is waited for, as the
  // change need not be there when the key press returns.
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return f->accountChip()->account() == bank; }));
  EXPECT_EQ(f->accountChip()->text(), QStringLiteral("SBI"));
  EXPECT_EQ(QApplication::focusWidget(), f->accountChip());  // focus came back to the chip
  // Going back with Shift+Tab checks the tab order in the other direction, and Return in the
  // amount then saves with the bank chosen.
  QTest::keyClick(f->accountChip(), Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), b.edit(QStringLiteral("amount")));
  QTest::keyClick(b.edit(QStringLiteral("amount")), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(text(onlyLiveRow(b, "payments"), "account_id"), bank);
}

TEST(PaymentForm, AnEditOnACountedDayAsksFirstAndCancelWritesNothing) {
  FormsBook b;
  const std::string party = b.addParty("Ravi");
  const Payment old = storedPayment(b, party, 10000, DateTime::local(2026, 3, 3, 9, 15));
  // The day is counted after the payment is stored, so the edit below touches cash that has
  // already been counted.
  b.countCash(QDate(2026, 3, 3), 50000);
  b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0, old));
  EXPECT_NE(QApplication::focusWidget(), b.edit(QStringLiteral("amount")));  // an edit does not jump to it
  // A stored 10000 is shown as "100", without empty decimals.
  EXPECT_EQ(b.edit(QStringLiteral("amount"))->text(), QStringLiteral("100"));
  // Amount, date and account stay as they were, which shows that a change of the note alone is
  // enough to bring up the question.
  b.type(QStringLiteral("note"), QStringLiteral("changed"));  // only the note
  b.clickSave();
  ASSERT_TRUE(waitFor([&] { return !b.confirmText().isEmpty(); }));
  EXPECT_EQ(b.confirmText(), QStringLiteral("Cash for Mar 3, 2026 was already counted. Change anyway?"));
  ASSERT_TRUE(b.answer(false));
  // There is no event to wait for when nothing should happen, so a fixed pause gives a mistaken
  // write time to land before the row is read.
  QTest::qWait(50);
  EXPECT_EQ(text(onlyLiveRow(b, "payments"), "note"), "old");
  // Still open; Save works again and the question comes back.
  b.clickSave();
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(b.closed());
  const ResultRow p = onlyLiveRow(b, "payments");
  EXPECT_EQ(text(p, "note"), "changed");
  // The edit updates the row in place: same id, and the stored time of 9:15 instead of the present
  // time.
  EXPECT_EQ(text(p, "id"), old.id);
  EXPECT_EQ(integer(p, "date"), localSeconds(QDate(2026, 3, 3), QTime(9, 15)));
}

TEST(PaymentForm, ADoubleSaveWritesOnceAndAFailedWriteKeepsTheForm) {
  FormsBook b;
  const std::string party = b.addParty("Ravi");
  auto* f = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0));
  // A write that the book refuses (a trigger put there by another program).
  b.second()->execute(
      "CREATE TRIGGER refuse_payment BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'refused'); END");
  b.type(QStringLiteral("amount"), QStringLiteral("250"));
  b.clickSave();
  // The refused insert comes back as a failure label inside the form, which stays open with its
  // text.
  ASSERT_TRUE(waitFor([&] { return f->failureLabel()->isVisible(); }));
  EXPECT_EQ(f->failureLabel()->text(), en().couldNotSave());
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.edit(QStringLiteral("amount"))->text(), QStringLiteral("250"));
  // The saving flag has to be cleared after a failure, or the retry below would be taken for a
  // second save during a running one.
  EXPECT_FALSE(f->saving());
  b.shot(QStringLiteral("PaymentForm_en_failed"));
  b.second()->execute("DROP TRIGGER refuse_payment");
  // Save, Save again and Enter while the first write runs: one payment.
  b.clickSave();
  // The flag is already set when clickSave() returns, so the next click and the Return key both
  // arrive while the first write is under way.
  EXPECT_TRUE(f->saving());
  b.clickSave();
  QTest::keyClick(b.edit(QStringLiteral("amount")), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  ASSERT_TRUE(waitFor([&] { return b.count("payments") >= 1; }));
  // A second one would follow at once.
  QTest::qWait(100);
  EXPECT_EQ(b.count("payments"), 1);
}

TEST(EntryForms, AnEditSavesOverARowChangedElsewhereAndKeepsTheTypingForADeletedOne) {
  FormsBook b;
  const std::string party = b.addParty("Ravi");
  const Payment old = storedPayment(b, party, 10000, DateTime::local(2026, 3, 5, 9));

  // Sync writes the row while the form is open: the form's whole row is saved over it.
  b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0, old));
  // Goes through the second connection, so the open form still holds the old values. Raising
  // updated_at makes this row newer than the one the form was filled from.
  b.second()->execute("UPDATE payments SET amount = 77700, note = 'theirs', updated_at = updated_at + 5 WHERE id = ?",
                      {old.id});
  b.type(QStringLiteral("amount"), QStringLiteral("123"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  ResultRow p = onlyLiveRow(b, "payments");
  EXPECT_EQ(integer(p, "amount"), 12300);
  // The note was not touched in the form, yet "theirs" is gone: the save writes all the form's
  // fields, not just the changed ones.
  EXPECT_EQ(text(p, "note"), "old");  // as the form showed it
  // Saving over the other change raises no message.
  EXPECT_EQ(currentSnack(b.window()), nullptr);

  // Deleted meanwhile: nothing is written or brought back, and the form keeps what was typed.
  ASSERT_TRUE(waitFor([&] { return b.state().payment(old.id) && b.state().payment(old.id)->amount == 12300; }));
  auto* f =
      b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0, *b.state().payment(old.id)));
  // Deletion is a mark on the row. SQL works out both right-hand sides from the row as it was, so
  // deleted_at and updated_at get the same value.
  b.second()->execute("UPDATE payments SET deleted_at = updated_at + 9, updated_at = updated_at + 9 WHERE id = ?",
                      {old.id});
  b.type(QStringLiteral("amount"), QStringLiteral("456"));
  b.clickSave();
  // Saving is set as soon as Save is clicked, so this waits for the attempt to end and not for it
  // to begin.
  ASSERT_TRUE(waitFor([&] { return !f->saving(); }));
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->failureLabel()->isVisible());
  EXPECT_EQ(f->failureLabel()->text(), en().entryGoneElsewhere());
  EXPECT_EQ(b.edit(QStringLiteral("amount"))->text(), QStringLiteral("456"));
  // Read by id, because the row is now marked as deleted and onlyLiveRow() would not find it. The
  // amount is still 12300, not the 45600 that was typed.
  p = b.rows("SELECT * FROM payments WHERE id = ?", {old.id}).at(0);
  EXPECT_FALSE(isNull(p, "deleted_at"));
  EXPECT_EQ(integer(p, "amount"), 12300);
  // count() leaves out rows marked as deleted, so it gives 0 although the row is still in the
  // table.
  EXPECT_EQ(b.count("payments"), 0);
  // Saving again changes nothing; Cancel then closes.
  b.clickSave();
  ASSERT_TRUE(waitFor([&] { return !f->saving(); }));
  EXPECT_EQ(f->failureLabel()->text(), en().entryGoneElsewhere());
  EXPECT_EQ(b.count("payments"), 0);
  QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(b.closed());
}

TEST(TransferForm, StartsFromCashToTheFirstBankAndWritesTheExchange) {
  FormsBook b;
  const std::string sbi = b.addBank("SBI");
  // Canara comes before SBI by name but is added later, so the default To account below cannot
  // come from sorting by name.
  b.addBank("Canara");
  auto* f = b.open<TransferForm>(showTransferForm(b.window(), b.gen()));
  EXPECT_EQ(f->fromField()->selected(), kCashAccount);
  EXPECT_EQ(f->toField()->selected(), sbi);
  EXPECT_EQ(f->fromField()->combo()->currentText(), QStringLiteral("Cash"));
  EXPECT_EQ(QApplication::focusWidget(), b.edit(QStringLiteral("amount")));
  b.type(QStringLiteral("amount"), QStringLiteral("2000"));
  b.type(QStringLiteral("person"), QStringLiteral(" Manu "));
  b.type(QStringLiteral("note"), QStringLiteral(" deposit "));
  QTest::keyClick(b.edit(QStringLiteral("note")), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  const ResultRow t = onlyLiveRow(b, "transfers");
  EXPECT_EQ(text(t, "from_account_id"), kCashAccount);
  EXPECT_EQ(text(t, "to_account_id"), sbi);
  EXPECT_EQ(integer(t, "amount"), 200000);
  EXPECT_EQ(text(t, "person"), "Manu");
  EXPECT_EQ(text(t, "note"), "deposit");
  EXPECT_EQ(integer(t, "date"), localSeconds(QDate(2026, 3, 5), QTime(14, 7, 33)));
}

TEST(TransferForm, ToNeedsAnotherLiveAccount) {
  FormsBook b;
  auto* f = b.open<TransferForm>(showTransferForm(b.window(), b.gen()));
  // Only cash is open: To starts empty.
  EXPECT_EQ(f->toField()->selected(), "");
  b.type(QStringLiteral("amount"), QStringLiteral("100"));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("toAccount")), en().required());
  // From already holds cash, so this puts the same account on both sides and brings up a different
  // message from the empty choice.
  f->toField()->setSelected(kCashAccount);
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("toAccount")), en().pickTwoAccounts());
  // This form is closed before the bank is added, so that the next one opens with the bank as its
  // default To.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(b.closed());

  // A bank chosen and then deleted meanwhile shows as no choice with "Required".
  const std::string bank = b.addBank("SBI");
  f = b.open<TransferForm>(showTransferForm(b.window(), b.gen()));
  ASSERT_EQ(f->toField()->selected(), bank);
  ASSERT_TRUE(test::wait(b.ledger().deleteAccount(bank)));
  // Save has to run with the account already gone from the state, so the deletion is waited for
  // here too.
  ASSERT_TRUE(waitFor([&] { return b.state().account(bank) == nullptr; }));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("toAccount")), en().required());
  // The failed save also clears the field's selection, so the deleted account's id does not linger
  // in the form.
  EXPECT_EQ(f->toField()->selected(), "");
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("transfers"), 0);
}

TEST(TransferForm, AnArchivedAccountOfTheStoredExchangeStaysOffered) {
  FormsBook b;
  const std::string sbi = b.addBank("SBI");
  const std::string old = b.addBank("Old bank");
  test::wait(
      b.ledger().addTransfer(TransfersCompanion::insert(kCashAccount, sbi, DateTime::local(2026, 3, 5, 9), 500)));
  // Both banks are archived, which leaves cash as the one open account. They differ only in that
  // SBI is part of the stored exchange.
  for (const std::string& id : {sbi, old}) {
    Account a = *b.state().account(id);
    a.archived = true;
    test::wait(b.ledger().updateAccount(a));
  }
  ASSERT_TRUE(waitFor([&] { return b.state().openAccounts().size() == 1 && b.state().transfers().size() == 1; }));
  auto* f = b.open<TransferForm>(showTransferForm(b.window(), b.gen(), *b.state().transfers().begin()));
  EXPECT_EQ(f->title(), QStringLiteral("Edit exchange"));
  EXPECT_EQ(f->toField()->selected(), sbi);
  // SBI is offered after one other entry, while findText() gives -1 for the bank that the exchange
  // does not use.
  EXPECT_EQ(f->toField()->combo()->findText(QStringLiteral("SBI")), 1);
  EXPECT_EQ(f->toField()->combo()->findText(QStringLiteral("Old bank")), -1);
}

TEST(ExpenseForm, ADayOfTheDayBookAtTheTimeOfNowAndTheNoteChips) {
  FormsBook b;
  // The three notes make two chips: "tea " and "Tea" count as one once trimmed and compared
  // without case, and the newest spelling is shown. All three expenses have the same date, so the
  // order of the chips cannot come from it.
  for (const char* n : {"Porter", "tea ", "Tea"}) {  // written oldest first
    test::wait(b.ledger().addExpense(ExpensesCompanion::insert(DateTime::local(2026, 3, 4, 10), kCashAccount, 100,
                                                               NoteInsert{Value<std::string>(n)})));
  }
  ASSERT_TRUE(waitFor([&] { return b.state().expenses().size() == 3; }));
  // No stored expense but a given day: the form starts a new entry on March 1 and takes the time
  // from the present moment, as the saved 14:07:33 shows.
  auto* f = b.open<ExpenseForm>(showExpenseForm(b.window(), b.gen(), std::nullopt, QDate(2026, 3, 1)));
  EXPECT_EQ(f->title(), QStringLiteral("New expense"));
  EXPECT_EQ(f->accountChip()->text(), QStringLiteral("Cash"));
  ASSERT_EQ(f->noteChips().size(), 2u);
  EXPECT_EQ(f->noteChips()[0]->text(), QStringLiteral("Tea"));
  EXPECT_EQ(f->noteChips()[1]->text(), QStringLiteral("Porter"));
  // The chips stand side by side in one row while the width holds them.
  EXPECT_EQ(f->noteChips()[1]->y(), f->noteChips()[0]->y());
  EXPECT_GT(f->noteChips()[1]->x(), f->noteChips()[0]->geometry().right());
  b.shot(QStringLiteral("ExpenseForm_en_noteChips"));
  // A chip fills the note by keyboard too, and shows selected while the trimmed note matches.
  f->noteChips()[1]->setFocus();
  QTest::keyClick(f->noteChips()[1], Qt::Key_Space);
  EXPECT_EQ(b.edit(QStringLiteral("note"))->text(), QStringLiteral("Porter"));
  EXPECT_TRUE(f->noteChips()[1]->isSelected());
  b.edit(QStringLiteral("note"))->setText(QStringLiteral("Porter "));
  EXPECT_TRUE(f->noteChips()[1]->isSelected());
  // Selection is strict about case, unlike the merging of notes into chips: "porter" does not
  // match "Porter".
  b.edit(QStringLiteral("note"))->setText(QStringLiteral("porter"));
  EXPECT_FALSE(f->noteChips()[1]->isSelected());
  b.type(QStringLiteral("amount"), QStringLiteral("40"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  // The three earlier expenses have an amount of 100, so 4000 picks out the new one.
  const auto rows = b.rows("SELECT * FROM expenses WHERE amount = 4000");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(integer(rows[0], "date"), localSeconds(QDate(2026, 3, 1), QTime(14, 7, 33)));
  // The note is saved as typed and is not changed to the chip's spelling.
  EXPECT_EQ(text(rows[0], "note"), "porter");
  EXPECT_EQ(text(rows[0], "account_id"), kCashAccount);
}

TEST(ExpenseForm, NoNotesNoChipsAndAnAccountDeletedMeanwhileIsRequired) {
  FormsBook b;
  const std::string bank = b.addBank("SBI");
  auto* f = b.open<ExpenseForm>(showExpenseForm(b.window(), b.gen()));
  EXPECT_TRUE(f->noteChips().empty());
  // Without notes the container of the chips is not there at all, so it leaves no empty row.
  EXPECT_EQ(b.find(QStringLiteral("noteChips")), nullptr);
  f->accountChip()->setAccount(bank);
  ASSERT_TRUE(test::wait(b.ledger().deleteAccount(bank)));
  ASSERT_TRUE(waitFor([&] { return b.state().account(bank) == nullptr; }));
  b.type(QStringLiteral("amount"), QStringLiteral("40"));
  b.clickSave();
  auto* error = b.find<QLabel>(QStringLiteral("accountError"));
  ASSERT_TRUE(error && error->isVisible());
  EXPECT_EQ(error->text(), en().required());
  // An account that is no longer in the book is shown as "?" on the chip, next to the required
  // message, and the expense is not written.
  EXPECT_EQ(f->accountChip()->text(), QStringLiteral("?"));
  EXPECT_EQ(b.count("expenses"), 0);
}

TEST(CashAddForm, APastDayAtTheTimeOfNowAndMovingOffACountedDayAsks) {
  FormsBook b;
  // Like the expense form, this one takes a day without a stored entry, and the row gets that day
  // with the present time.
  auto* f = b.open<CashAddForm>(showCashAddForm(b.window(), b.gen(), std::nullopt, QDate(2026, 3, 2)));
  EXPECT_EQ(f->title(), QStringLiteral("Add cash"));
  b.type(QStringLiteral("amount"), QStringLiteral("0.01"));
  b.type(QStringLiteral("note"), QStringLiteral("  from home "));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  ResultRow c = onlyLiveRow(b, "cash_adds");
  EXPECT_EQ(integer(c, "amount"), 1);
  EXPECT_EQ(text(c, "note"), "from home");
  EXPECT_EQ(integer(c, "date"), localSeconds(QDate(2026, 3, 2), QTime(14, 7, 33)));

  ASSERT_TRUE(waitFor([&] { return b.state().cashAdds().size() == 1; }));
  // Counted only now, so that the question concerns the edit and not the first save.
  b.countCash(QDate(2026, 3, 2), 1000);
  const CashAdd stored = *b.state().cashAdds().begin();
  f = b.open<CashAddForm>(showCashAddForm(b.window(), b.gen(), stored));
  EXPECT_EQ(f->title(), QStringLiteral("Edit cash added"));
  // Picking the stored day keeps its time; another day (uncounted) still asks for the stored one.
  ASSERT_TRUE(b.pickDate(QDate(2026, 3, 2)));
  EXPECT_EQ(f->date(), QDateTime(QDate(2026, 3, 2), QTime(14, 7, 33)));
  // March 4 has no count. The question still comes, and names March 2, because moving the entry
  // away changes the cash of the day that was counted.
  ASSERT_TRUE(b.pickDate(QDate(2026, 3, 4)));
  EXPECT_EQ(f->date().date(), QDate(2026, 3, 4));
  b.clickSave();
  ASSERT_TRUE(waitFor([&] { return !b.confirmText().isEmpty(); }));
  EXPECT_TRUE(b.confirmText().startsWith(QStringLiteral("Cash for Mar 2, 2026")));
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(b.closed());
  c = onlyLiveRow(b, "cash_adds");
  // Just the day is checked for the moved entry; its time is left open here.
  EXPECT_EQ(QDateTime::fromSecsSinceEpoch(integer(c, "date")).date(), QDate(2026, 3, 4));
}

TEST(CashAddForm, AStoredDateOutsideThePickersRangeIsNeverMoved) {
  FormsBook b;
  test::wait(b.ledger().addCashAdd(CashAddsCompanion::insert(DateTime::local(2019, 6, 1, 8, 30), 5000)));
  ASSERT_TRUE(waitFor([&] { return b.state().cashAdds().size() == 1; }));
  auto* f = b.open<CashAddForm>(showCashAddForm(b.window(), b.gen(), *b.state().cashAdds().begin()));
  // The picker is opened by keyboard from the date field, and the wait below both finds the
  // calendar and keeps a pointer to it.
  QWidget* field = b.find(QStringLiteral("dateField"));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);
  QCalendarWidget* cal = nullptr;
  ASSERT_TRUE(waitFor([&] { return (cal = b.find<QCalendarWidget>(QStringLiteral("datePicker"))) != nullptr; }));
  EXPECT_EQ(cal->selectedDate(), QDate(2019, 6, 1));  // the range widened to hold it
  EXPECT_LE(cal->minimumDate(), QDate(2019, 6, 1));
  // The key goes to the item view inside the calendar, which is the part that takes keyboard
  // input.
  QTest::keyClick(cal->findChild<QAbstractItemView*>(), Qt::Key_Escape);
  // One overlay left means that the picker has closed and the form is still open.
  ASSERT_TRUE(waitFor([&] { return openOverlays(b.window()).size() == 1; }));
  // Opening the picker and leaving it with Escape changes neither the day nor the time.
  EXPECT_EQ(f->date(), QDateTime(QDate(2019, 6, 1), QTime(8, 30)));
  b.type(QStringLiteral("amount"), QStringLiteral("60"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const ResultRow c = onlyLiveRow(b, "cash_adds");
  EXPECT_EQ(integer(c, "amount"), 6000);
  // The amount is new while the date of 2019 is written back exactly, not moved to the nearest day
  // of the usual range.
  EXPECT_EQ(integer(c, "date"), localSeconds(QDate(2019, 6, 1), QTime(8, 30)));
}

TEST(EntryForms, EditsOfACountedDayAskFirstAndCancelWritesNothing) {
  FormsBook b;
  const std::string bank = b.addBank("SBI");
  // One moment is shared by the three entries, so a single count of March 2 covers them all.
  const DateTime stored = DateTime::local(2026, 3, 2, 11, 30);
  test::wait(b.ledger().addTransfer(TransfersCompanion::insert(kCashAccount, bank, stored, 1000)));
  test::wait(b.ledger().addExpense(ExpensesCompanion::insert(stored, kCashAccount, 2000)));
  test::wait(b.ledger().addCashAdd(CashAddsCompanion::insert(stored, 3000)));
  ASSERT_TRUE(waitFor([&] {
    return b.state().transfers().size() == 1 && b.state().expenses().size() == 1 && b.state().cashAdds().size() == 1;
  }));
  b.countCash(QDate(2026, 3, 2), 100);
  struct Case {
    const char* table;
    // Each form is opened through a function, so it is created on its turn in the loop and not
    // while the table is built.
    std::function<QCoro::Task<>()> open;
  };
  const Case cases[] = {
      {"transfers", [&] { return showTransferForm(b.window(), b.gen(), *b.state().transfers().begin()); }},
      {"expenses", [&] { return showExpenseForm(b.window(), b.gen(), *b.state().expenses().begin()); }},
      {"cash_adds", [&] { return showCashAddForm(b.window(), b.gen(), *b.state().cashAdds().begin()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // Whole rows are compared later, so a write that altered any column would show, not just one
    // to the amount.
    const auto before = b.rows(std::string("SELECT * FROM ") + c.table);
    // The forms have different types, so the task is put into the fixture directly, and the amount
    // field appearing is the sign that the form is open.
    b.opened.emplace(c.open());
    ASSERT_TRUE(waitFor([&] { return b.edit(QStringLiteral("amount")) != nullptr; }));
    b.type(QStringLiteral("amount"), QStringLiteral("999"));
    b.clickSave();
    ASSERT_TRUE(waitFor([&] { return !b.confirmText().isEmpty(); }));
    EXPECT_EQ(b.confirmText(), QStringLiteral("Cash for Mar 2, 2026 was already counted. Change anyway?"));
    ASSERT_TRUE(b.answer(false));
    QTest::qWait(50);
    EXPECT_EQ(b.rows(std::string("SELECT * FROM ") + c.table), before);
    // The form is still open after the cancelled question. It has to close before the next turn,
    // where the fields are again looked up by the same name.
    escape();
    ASSERT_TRUE(b.closed());
  }
}
