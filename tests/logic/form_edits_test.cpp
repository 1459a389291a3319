// Edits from the forms write the whole row as the form holds it, whatever sync wrote meanwhile
// (the last writer wins), but never bring back a row deleted meanwhile; the opening cash of a day
// is set only while the day has no record.
#include <QDateTime>

#include <functional>

#include "ledger_fixture.h"

#include "data/book_rows.h"
#include "data/companions.h"
#include "data/record_ids.h"

namespace kestrava::test {
namespace {

class FormEdits : public LedgerFixture {
 protected:
  // The row as a form reads it when it opens; the answer types `text` into it and saves it.
  template <typename R>
  std::function<RowEdit(std::string)> openForm(const std::string& id, void (*type)(R&, std::string),
                                               QCoro::Task<RowEdit> (LedgerCubit::*edit)(R)) {
    const auto rows = await(db->run([id](Connection& c) { return book_rows::select<R>(c, "id = ?", {id}); }));
    EXPECT_EQ(rows.size(), 1u);
    R row = rows.empty() ? R{} : rows.front();
    return [this, row, type, edit](std::string text) {
      R typed = row;
      type(typed, std::move(text));
      return await((ledger.get()->*edit)(typed));
    };
  }
  std::string newest(const std::string& table) {
    return std::get<std::string>(scalar(*db, "SELECT id FROM " + table + " ORDER BY rowid DESC LIMIT 1"));
  }
  // A write as a pull makes it: no outbox entry of its own.
  void pulled(const std::string& sql, const std::vector<SqlValue>& args) {
    await(db->transaction([sql, args](Connection& c) {
      c.execute("INSERT INTO sync_applying (id) VALUES (1)");
      c.execute(sql, args);
      c.execute("DELETE FROM sync_applying WHERE true");
    }));
  }
};

// One kind of entry a form edits: how one is added, and the form's edit of it.
struct EditedKind {
  const char* table;
  const char* typed;  // the text column the form's edit types into
  const char* other;  // a column the other device changes too; the form shows it as it read it
  SqlValue otherThere;
  std::function<std::string()> add;
  std::function<std::function<RowEdit(std::string)>(const std::string& id)> open;
};

TEST_F(FormEdits, AnEditSavesOverAChangedRowButNotOverADeletedOne) {
  const DateTime day = DateTime::local(2026, 3, 5, 9, 30);
  const std::string bank = await(ledger->addAccount("SBI"));
  const std::vector<EditedKind> kinds = {
      {"items", "name_en", "opening_stock", 9.5,
       [&] {
         await(ledger->addItem(ItemsCompanion::insert("Okra", "വെണ്ട")));
         return newest("items");
       },
       [&](const std::string& id) {
         return openForm<Item>(
             id, [](Item& r, std::string t) { r.nameEn = std::move(t); }, &LedgerCubit::editItem);
       }},
      {"parties", "name", "phone", std::string("9999"),
       [&] { return await(ledger->addParty(PartiesCompanion::insert("Ravi"))); },
       [&](const std::string& id) {
         return openForm<Party>(
             id, [](Party& r, std::string t) { r.name = std::move(t); }, &LedgerCubit::editParty);
       }},
      {"payments", "note", "amount", int64_t{77700},
       [&] {
         await(ledger->addPayment(PaymentsCompanion::insert(kCashAccountId, day, 5000, PaymentDirection::received)));
         return newest("payments");
       },
       [&](const std::string& id) {
         return openForm<Payment>(
             id, [](Payment& r, std::string t) { r.note = std::move(t); }, &LedgerCubit::editPayment);
       }},
      {"transfers", "note", "amount", int64_t{88800},
       [&] {
         await(ledger->addTransfer(TransfersCompanion::insert(kCashAccountId, bank, day, 1000)));
         return newest("transfers");
       },
       [&](const std::string& id) {
         return openForm<Transfer>(
             id, [](Transfer& r, std::string t) { r.note = std::move(t); }, &LedgerCubit::editTransfer);
       }},
      {"expenses", "note", "amount", int64_t{99900},
       [&] {
         await(ledger->addExpense(ExpensesCompanion::insert(day, kCashAccountId, 700)));
         return newest("expenses");
       },
       [&](const std::string& id) {
         return openForm<Expense>(
             id, [](Expense& r, std::string t) { r.note = std::move(t); }, &LedgerCubit::editExpense);
       }},
      {"cash_adds", "note", "amount", int64_t{11100},
       [&] {
         await(ledger->addCashAdd(CashAddsCompanion::insert(day, 9000)));
         return newest("cash_adds");
       },
       [&](const std::string& id) {
         return openForm<CashAdd>(
             id, [](CashAdd& r, std::string t) { r.note = std::move(t); }, &LedgerCubit::editCashAdd);
       }},
      {"stock_losses", "note", "kg", 7.5,
       [&] {
         await(ledger->addLoss(itemId(0), day, 2));
         return newest("stock_losses");
       },
       [&](const std::string& id) {
         return openForm<StockLoss>(
             id, [](StockLoss& r, std::string t) { r.note = std::move(t); }, &LedgerCubit::editLoss);
       }},
  };
  for (const EditedKind& k : kinds) {
    SCOPED_TRACE(k.table);
    const std::string table = k.table, typed = k.typed, other = k.other;
    const auto column = [&](const std::string& col, const std::string& id) {
      return scalar(*db, "SELECT " + col + " FROM " + table + " WHERE id = ?", {id});
    };

    // Changed meanwhile: the form's whole row wins, the other device's change included.
    const std::string id = k.add();
    const SqlValue otherRead = column(other, id);
    auto save = k.open(id);
    await(db->run([](Connection& c) { c.execute("DELETE FROM sync_outbox WHERE true"); }));
    const int64_t theirs = QDateTime::currentMSecsSinceEpoch();
    pulled("UPDATE " + table + " SET " + typed + " = 'theirs', " + other + " = ?, updated_at = ? WHERE id = ?",
           {k.otherThere, theirs, id});
    ASSERT_EQ(count(*db, "SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(save("typed here"), RowEdit::written);
    EXPECT_EQ(std::get<std::string>(column(typed, id)), "typed here");
    EXPECT_EQ(column(other, id), otherRead);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(column("deleted_at", id)));
    const int64_t ours = std::get<int64_t>(column("updated_at", id));
    EXPECT_GE(ours, theirs);
    // The edit goes out with the next sync, under its new stamp.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sync_outbox WHERE table_name = ? AND row_id = ? AND changed_at = ?",
                    {table, id, ours}),
              1);

    // Deleted meanwhile: nothing written, the row stays deleted and nothing goes out.
    const std::string gone = k.add();
    auto late = k.open(gone);
    await(db->run([](Connection& c) { c.execute("DELETE FROM sync_outbox WHERE true"); }));
    const int64_t deletedAt = QDateTime::currentMSecsSinceEpoch();
    pulled("UPDATE " + table + " SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2", {deletedAt, gone});
    EXPECT_EQ(late("typed late"), RowEdit::gone);
    EXPECT_EQ(column("deleted_at", gone), SqlValue(deletedAt));
    EXPECT_EQ(column("updated_at", gone), SqlValue(deletedAt));
    EXPECT_NE(std::get<std::string>(column(typed, gone)), "typed late");
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sync_outbox"), 0);
  }
  // An id no row has: nothing written, nothing made.
  Party ghost = await(db->run([](Connection& c) { return book_rows::select<Party>(c); })).at(0);
  ghost.id = newId();
  EXPECT_EQ(await(ledger->editParty(ghost)), RowEdit::gone);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM parties WHERE id = ?", {ghost.id}), 0);
}

TEST_F(FormEdits, AnEditedLossMovesToMidnight) {
  await(ledger->addLoss(itemId(0), DateTime::local(2026, 3, 3, 15), 2));
  ASSERT_TRUE(settle([](const LedgerState& s) { return s.losses().size() == 1; }));
  StockLoss l = *ledger->state().losses().begin();
  l.date = DateTime::local(2026, 3, 4, 18, 30);
  EXPECT_EQ(await(ledger->editLoss(l)), RowEdit::written);
  EXPECT_EQ(std::get<int64_t>(scalar(*db, "SELECT date FROM stock_losses WHERE id = ?", {l.id})),
            DateTime::local(2026, 3, 4).secondsSinceEpoch());
}

TEST_F(FormEdits, AnOpeningSetMeanwhileIsKept) {
  const DateTime day = DateTime::local(2026, 3, 5, 14);
  EXPECT_TRUE(await(ledger->setOpeningIfNone(day, 1000)));
  EXPECT_FALSE(await(ledger->setOpeningIfNone(day, 2000)));
  EXPECT_EQ(std::get<int64_t>(scalar(*db, "SELECT opening FROM cash_days WHERE date = ?",
                                     {DateTime::local(2026, 3, 5).secondsSinceEpoch()})),
            1000);
  // A deleted day counts as none: it comes back with the new opening.
  await(db->run([](Connection& c) { c.execute("UPDATE cash_days SET deleted_at = updated_at WHERE true"); }));
  EXPECT_TRUE(await(ledger->setOpeningIfNone(day, 3000)));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM cash_days WHERE deleted_at IS NULL AND opening = 3000"), 1);
}

}  // namespace
}  // namespace kestrava::test
