// Saving from the keypad on a real book: the questions, "Saved" with its Undo, edits, a failing
// write, an edit of a bill deleted meanwhile, and the rows the keypad writes next to the form's.
#include <QTimer>

#include "keypad_fixture.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Saves bills through the keypad and checks the outcome on the screen, in the ledger's state and
// in the SQLite file itself. A test fills the draft through a Pad, presses Save, answers the
// question if one comes, then waits for a message or a change of state before it counts rows,
// because the write ends after the key press. storedBill gives the edit tests a bill to open.
// rowsOf turns query results into text, so that the last test can compare the books written by the
// keypad and by the form.
size_t billsOf(Pad& p) { return p.ledger().state().bills().size(); }

// Every row of a query as one text, its columns joined by "|".
std::vector<std::string> rowsOf(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  // Opened read-only on a connection of its own, so looking at the rows cannot change the book
  // under test.
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  // A query that does not prepare yields no rows, so a caller should also check how many rows it
  // got.
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        // SQLite returns a null pointer for SQL NULL, written here as "NULL". The text is copied
        // because the pointer is good only until the next step. Each column ends in a bar: a,
        // NULL, 1 becomes "a|NULL|1|".
        row += (v ? std::string(reinterpret_cast<const char*>(v)) : std::string("NULL")) + "|";
      }
      out.push_back(row);
    }
  }
  // Must come before the close, which refuses while a statement is open; finalizing a null
  // statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// A stored purchase of 10 kg of coconut at 25, dated today.
std::string storedBill(Pad& p) {
  TradesCompanion line;
  line.itemId = itemId(p.root, "CC");
  line.quantity = 10.0;
  // Rates are stored in paise: 2500 is 25 rupees.
  line.rate = int64_t{2500};
  line.bagKg = 0.0;
  line.deductionPct = 0.0;
  const std::string id =
      test::wait(p.ledger().addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::now(), {}), {line}, {}));
  // EXPECT and not ASSERT, because the ASSERT_ macros cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(waitFor([&] { return p.ledger().state().bill(id) != nullptr; }));
  return id;
}

}  // namespace

TEST(KeypadSave, RefusedBillsShowWhatIsWrong) {
  Pad p(QSize(400, 800));
  BookReader book(bookPath(p.root));
  // No lines: shake, the red empty text, nothing written.
  p.press("keypadSave");
  EXPECT_EQ(p.s->rejects(), 1);
  EXPECT_TRUE(p.s->showErrors());
  EXPECT_EQ(p.s->findChild<QLabel*>(QStringLiteral("noLines"))->text(), en().addAtLeastOneItem());
  // A line without a rate: refused, what was typed stays.
  p.line(QStringLiteral("10"), "CC");
  // Leaves a 7 typed and not applied, to show that a refused save does not eat it.
  p.press({"key7"});
  p.press("keypadSave");
  // The counter runs through the whole test: one reject from the empty bill and one from the
  // missing rate.
  EXPECT_EQ(p.s->rejects(), 2);
  EXPECT_EQ(p.s->typed(), "7");
  EXPECT_FALSE(p.shown("keypadSave")->property("error").toBool()) << "red only when the payment is wrong";
  EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 0);
}

TEST(KeypadSave, SavedShowsForOneSecondWithUndoThatDeletesTheBill) {
  for (const QSize& size : keypadSizes()) {
    SCOPED_TRACE(size.width());
    Pad p(size);
    BookReader book(bookPath(p.root));
    p.line(QStringLiteral("10"), "CC");
    p.press({"key4", "key0", "keyRupee"});
    // Copied now, because a successful save empties the draft that the Undo has to bring back.
    const PurchaseDraft before = p.draft();
    const QString expected = en().savedAmount(format::money(before.total()));
    p.press("keypadSave");
    ASSERT_TRUE(waitFor([&] { return p.messageText() == expected; }));
    EXPECT_TRUE(expected.startsWith(QStringLiteral("Saved \u20B9")));
    auto* timer = p.message()->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    // When the message appears the bill is already in the file, not just in the state.
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
    EXPECT_TRUE(p.draft().lines.empty());
    EXPECT_FALSE(p.s->selected().has_value());
    EXPECT_FALSE(p.s->saving());
    ASSERT_NE(p.message()->actionButton(), nullptr);
    p.message()->press();
    // Only bills not marked deleted are counted, so this holds whether Undo removes the row or
    // marks it.
    ASSERT_TRUE(waitFor([&] { return book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL") == 0; }));
    // The draft may come back later than the deletion, so it is awaited separately.
    ASSERT_TRUE(waitFor([&] { return p.draft().lines.size() == 1; }));
    EXPECT_EQ(lineTexts(p.draft()), lineTexts(before));

    // A digit typed right after a save takes the message away with its Undo.
    p.press("keypadSave");
    ASSERT_TRUE(waitFor([&] { return p.messageText() == expected; }));
    p.press("key5");
    EXPECT_EQ(p.message(), nullptr);
    // The first bill was undone, so the one counted here is the second; losing its message must
    // not delete it.
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
  }
}

TEST(KeypadSave, ALargeRoundOffIsAskedFirst) {
  Pad p(QSize(1000, 600));
  BookReader book(bookPath(p.root));
  p.line(QStringLiteral("10"), "CC");
  p.press({"key4", "key0", "keyRupee"});
  const Paise lines = p.draft().total();
  // Typing a total 60 rupees above the lines' total.
  QTest::mouseClick(p.shown("keypadTotal"), Qt::LeftButton);
  ASSERT_TRUE(p.s->typingTotal());
  // Types the total in whole rupees, digit by digit. The division drops any paise: lines of 38050
  // give 380 + 60 = 440 rupees, or 44000 paise, a round-off of 5950.
  for (QChar c : QString::number(lines / 100 + 60)) p.press(QStringLiteral("key") + c);
  // In paise, so the bill is more than 50 rupees off; the question awaited below depends on a
  // large difference.
  ASSERT_GT(p.draft().roundOff(), 5000);
  const PurchaseDraft before = p.draft();
  p.press("keypadSave");
  ASSERT_TRUE(waitFor([&] { return p.dialogButton("confirmCancel") != nullptr; }));
  p.dialogButton("confirmCancel")->click();
  ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).isEmpty(); }));
  // Cancelling must leave no trace in the book, and the checks below expect the draft and its
  // round-off unchanged too.
  EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 0);
  EXPECT_EQ(lineTexts(p.draft()), lineTexts(before));
  EXPECT_EQ(p.draft().roundOff(), before.roundOff());
  // The flag has to be down again after a cancel, as the same bill is saved once more below.
  EXPECT_FALSE(p.s->saving());
  p.press("keypadSave");
  ASSERT_TRUE(waitFor([&] { return p.dialogButton("confirmOk") != nullptr; }));
  p.dialogButton("confirmOk")->click();
  ASSERT_TRUE(waitFor([&] { return billsOf(p) == 1; }));
  EXPECT_EQ(book.count("SELECT round_off FROM bills"), before.roundOff());
}

TEST(KeypadSave, AnEditAsksAboutACountedDayAndSavesWithoutUndo) {
  for (const bool ml : {false, true}) {
    Pad p(QSize(400, 800), ml ? QStringLiteral("ml") : QStringLiteral("en"));
    BookReader book(bookPath(p.root));
    // The new-purchase draft holds something of its own meanwhile.
    p.line(QStringLiteral("3"), "DA");
    // A copy of the new-purchase draft, compared at the end to show that the edit did not touch
    // it.
    const PurchaseDraft root = p.draft();
    const std::string id = storedBill(p);
    // The stored bill is dated today, so counting today's cash makes its day a counted one and
    // Save has to ask.
    test::wait(p.ledger().setCounted(DateTime::now(), 100000));
    startEdit(p, id);
    EXPECT_TRUE(p.shown("tabletEditBar") != nullptr);
    keypadShot(&p.root.window(), ml ? QStringLiteral("phone_edit_ml") : QStringLiteral("phone_edit_en"));
    // A long press of Backspace does not clear a stored bill.
    const int rejects = p.s->rejects();
    p.hold(QStringLiteral("keyBackspace"));
    EXPECT_EQ(p.s->rejects(), rejects + 1);
    // From startEdit on, p.draft() is the draft of the edit, holding the stored bill's single
    // line.
    ASSERT_EQ(p.draft().lines.size(), 1u);
    // The rupee key picks the rate and the first digit replaces it, so 25 becomes 3 and then 30.
    p.press({"keyRupee", "key3", "key0"});
    ASSERT_EQ(p.draft().lines[0].rate, "30");
    // Worked out before saving, while the edit's draft still exists.
    const QString saved = appLocalizations(ml).savedAmount(format::money(p.draft().total()));
    p.press("keypadSave");
    ASSERT_TRUE(waitFor([&] { return p.dialogButton("confirmOk") != nullptr; }));
    // Declined: nothing changes.
    p.dialogButton("confirmCancel")->click();
    ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).isEmpty(); }));
    // Read from the file: after declining, the rate is still the stored 2500 paise.
    EXPECT_EQ(book.count("SELECT rate FROM trades WHERE deleted_at IS NULL"), 2500);
    p.press("keypadSave");
    ASSERT_TRUE(waitFor([&] { return p.dialogButton("confirmOk") != nullptr; }));
    p.dialogButton("confirmOk")->click();
    ASSERT_TRUE(waitFor([&] { return p.root.gen().purchasePanel().state().editDraft == nullptr; }));
    // 30 rupees are 3000 paise. The filter on deleted_at keeps any trade marked deleted out of the
    // answer.
    ASSERT_TRUE(waitFor([&] { return book.count("SELECT rate FROM trades WHERE deleted_at IS NULL") == 3000; }));
    ASSERT_TRUE(waitFor([&] { return p.message() != nullptr; }));
    EXPECT_EQ(p.messageText(), saved);
    EXPECT_EQ(p.message()->actionButton(), nullptr) << "an edit is saved without Undo";
    // Back on the new-purchase draft as it was before the edit began.
    ASSERT_TRUE(waitFor([&] {
      // Compares addresses, not contents: the keypad has to be bound to the new-purchase draft
      // itself again.
      KeypadEntryScreen* s = keypadOf(p.root);
      return s && s->draft() == &p.root.gen().purchaseDraft();
    }));
    // The Pad still points at the screen used for the edit, so it is moved to the current one
    // before any further check.
    p.s = keypadOf(p.root);
    EXPECT_EQ(lineTexts(p.draft()), lineTexts(root));
    EXPECT_FALSE(p.s->selected().has_value());
    EXPECT_EQ(p.s->typed(), "");
  }
}

TEST(KeypadSave, AFailingWriteKeepsTheBillAndTheKeypadWorks) {
  Pad p(QSize(400, 800));
  BookReader book(bookPath(p.root));
  AppDatabase& db = p.root.gen().database();
  p.line(QStringLiteral("12"), "CC");
  p.press({"key3", "key0", "keyRupee"});
  const PurchaseDraft before = p.draft();
  // Makes SQLite itself refuse each new bill, so the failure comes up through the real write path.
  test::wait(
      db.customStatement("CREATE TRIGGER refuse_bills BEFORE INSERT ON bills BEGIN "
                         "SELECT RAISE(ABORT, 'disk refused'); END"));
  p.press("keypadSave");
  ASSERT_TRUE(waitFor([&] { return p.messageText() == en().billSaveFailed(); }));
  // If the flag stayed up after the failure, the second Save below could not go through.
  EXPECT_FALSE(p.s->saving());
  EXPECT_EQ(lineTexts(p.draft()), lineTexts(before));
  EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 0);
  // The keys act again, and a second Save goes through once the book takes it.
  p.press({"key5"});
  EXPECT_EQ(p.s->typed(), "5");
  // Removes the 5 typed to try the keys, so the second Save starts from the same bill as the
  // first.
  p.press("keyBackspace");
  test::wait(db.customStatement("DROP TRIGGER refuse_bills"));
  p.press("keypadSave");
  ASSERT_TRUE(waitFor([&] { return billsOf(p) == 1; }));
}

TEST(KeypadSave, AnEditOfABillDeletedMeanwhileSaysSoAndWritesNothing) {
  for (const bool ml : {false, true}) {
    Pad p(QSize(1000, 600), ml ? QStringLiteral("ml") : QStringLiteral("en"));
    BookReader book(bookPath(p.root));
    const std::string id = storedBill(p);
    startEdit(p, id);
    // Deletes the bill behind the open edit, whose draft still holds the old lines.
    test::wait(p.ledger().deleteBill(id));
    ASSERT_TRUE(waitFor([&] { return p.ledger().state().bill(id) == nullptr; }));
    p.press("keypadSave");
    ASSERT_TRUE(waitFor([&] { return p.messageText() == appLocalizations(ml).billDeletedNotSaved(); }));
    // The edit ends even though nothing was saved, as there is no bill left to go back to.
    EXPECT_TRUE(waitFor([&] { return p.root.gen().purchasePanel().state().editDraft == nullptr; }));
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 0);
    // Deleting marks the row and keeps it, so exactly one row shows that the refused edit did not
    // insert a second bill.
    EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM trades WHERE deleted_at IS NULL"), 0);
  }
}

TEST(KeypadSave, TheKeypadAndTheFormWriteTheSameRows) {
  // The party appears by name, not by id, since ids may differ between two books. IS NULL turns
  // rev and deleted_at into 0 or 1, and the date is cut to the day, so the moment of saving does
  // not matter.
  const char* bills =
      "SELECT b.kind, p.name, b.note, b.round_off, b.line_rounding, b.visit_id, b.rev IS NULL, b.deleted_at IS NULL, "
      "date(b.date, 'unixepoch', 'localtime') FROM bills b LEFT JOIN parties p ON p.id = b.party_id";
  // Links are compared as facts, not values: IS gives 1 when both revisions are equal or both are
  // NULL. Ordering by rowid keeps the lines as they were inserted.
  const char* trades =
      "SELECT i.code, t.quantity, t.bags, t.deduction_pct, t.bag_kg, t.rate, t.bill_rev IS b.rev, t.deleted_at IS NULL "
      "FROM trades t JOIN bills b ON b.id = t.bill_id JOIN items i ON i.id = t.item_id ORDER BY t.rowid";
  // Whether a payment belongs to its bill and shares its date is checked inside each book, as the
  // ids and times themselves may differ.
  const char* payments =
      "SELECT p.name, m.account_id, m.amount, m.direction, m.note, m.bill_id = b.id, m.bill_rev IS b.rev, "
      "m.date = b.date, m.deleted_at IS NULL FROM payments m JOIN bills b ON b.id = m.bill_id "
      "LEFT JOIN parties p ON p.id = m.party_id ORDER BY m.rowid";
  // Puts the bills first, then trades, then payments, so two books can be compared as plain lists.
  auto dump = [&](const QString& path) {
    std::vector<std::string> all = rowsOf(path, bills);
    for (const char* q : {trades, payments})
      for (const std::string& r : rowsOf(path, q)) all.push_back(r);
    return all;
  };

  std::vector<std::string> fromKeypad;
  {
    Pad p(QSize(400, 800));
    QLineEdit* search = p.openPartySheet(QStringLiteral("Ravi Kodur"));
    ASSERT_NE(search, nullptr);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p.draft().partyId && p.ledger().state().party(p.draft().partyId); }));
    p.line(QStringLiteral("22.5"), "CC");
    p.press({"key3", "key8", "keyRupee"});
    p.line(QStringLiteral("10"), "DA");
    p.press({"key4", "key2", "key0", "keyRupee"});
    p.press("keypadSave");
    // Waits for the saving flag as well as the bill, so the file is not read halfway through a
    // save.
    ASSERT_TRUE(waitFor([&] { return billsOf(p) == 1 && !p.s->saving(); }));
    fromKeypad = dump(bookPath(p.root));
  }
  std::vector<std::string> fromForm;
  {
    // The first Pad is gone by the end of its block, so the form starts on a Root of its own with
    // no keypad alongside.
    Root root(QSize(1280, 720));
    passGate(root);
    QTest::keyClick(shellOf(root), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
    QTest::keyClicks(focused(), QStringLiteral("Ravi Kodur"));
    QTest::keyClick(focused(), Qt::Key_Return);
    // The lines are entered only once the party is both in the draft and known to the ledger, as
    // on the keypad side.
    ASSERT_TRUE(waitFor([&] {
      const auto& d = root.gen().purchaseDraft().state();
      return d.partyId && root.gen().ledger().state().party(d.partyId);
    }));
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "codeBox"; }));
    // The same two lines as above in one entry: 22.5 kg at 38 and 10 kg at 420.
    QTest::keyClicks(focused(), QStringLiteral("22.5 cc @38 10 da @420"));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(root.gen().purchaseDraft().state().lines.size(), 2u);
    QTest::keyClick(focused(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().bills().size() == 1; }));
    // The bill being in the state is the only signal awaited here, so a short pause lets anything
    // still pending settle before the file is read.
    QTest::qWait(50);
    fromForm = dump(bookPath(root));
  }
  // One bill, two trades and one payment. Checking the count first also keeps two empty dumps from
  // passing as equal.
  ASSERT_EQ(fromKeypad.size(), 4u);
  EXPECT_EQ(fromKeypad, fromForm);
}
