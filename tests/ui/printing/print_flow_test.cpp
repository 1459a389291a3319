/*
 * Runs bill printing from a ledger bill to the bytes a printer receives, with a message bar, a
 * clock and a printer access that record what happens. The fixture puts the same bar and clock
 * into its PrintEnvs and gives that clock to the printer service too, so messages, waits and
 * written buffers can be compared once printBill returns. Buffers are decoded back into lines of
 * printer text or pictures. The last test needs none of this: it assembles a LedgerState by hand
 * and checks the figures billReceipt derives from it.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <deque>

#include <qcoro/qcorotimer.h>

#include "../../domain/book_rows.h"
#include "../../printing/escpos_decoder.h"
#include "data/companions.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_fixture.h"
#include "printing/print_texts.h"
#include "ui/printing/print_flow.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using test::DecodedLine;

// Shows and hides go into one list, so a test checks their order as well as their text.
struct Bar : PrintMessageBar {
  std::vector<std::string> events;
  std::function<void()> action;
  void hide() override { events.push_back("hide"); }
  void show(const QString& text, const QString& actionLabel, std::function<void()> a) override {
    events.push_back("show " + text.toStdString() +
                     (actionLabel.isEmpty() ? "" : " [" + actionLabel.toStdString() + "]"));
    action = std::move(a);
  }
};

// Waits pass at once in virtual time; a hook can act during one (an Undo tapped meanwhile).
struct Clock : PrintClock {
  std::vector<int64_t> waits;
  std::function<QCoro::Task<>(std::chrono::milliseconds)> during;
  QCoro::Task<> wait(std::chrono::milliseconds ms) override {
    waits.push_back(ms.count());
    // The hook gets the length of the wait and is awaited to its end, so what it changes, such as
    // a deleted bill, is in place before the caller goes on.
    if (during) {
      auto hook = during(ms);
      co_await std::move(hook);
    }
    // A zero timer still suspends, so the caller resumes through the event loop as it would after
    // a real wait.
    co_await QCoro::sleepFor(0ms);
  }
};

// A printer access that takes every buffer, or fails as scripted.
struct Platform : PrinterPlatform {
  std::vector<QByteArray> written;
  bool reachable = true;
  bool throws = false;
  bool offersPrinting() const override { return true; }
  QCoro::Task<bool> permissionGranted() override { co_return true; }
  QCoro::Task<bool> bluetoothOn() override { co_return true; }
  QCoro::Task<std::vector<PrinterDevice>> pairedDevices() override {
    co_return std::vector<PrinterDevice>{{"Shop printer", "AA:01"}};
  }
  QCoro::Task<bool> connect(QString) override { co_return reachable; }
  QCoro::Task<bool> write(QByteArray bytes) override {
    // Thrown inside a coroutine, this reaches the caller when it awaits the task. It comes before
    // the push, so a failed write leaves no buffer in `written`.
    if (throws) throw std::runtime_error("socket closed");
    written.push_back(bytes);
    co_return true;
  }
  QCoro::Task<> disconnect() override { co_return; }
};

class PrintFlow : public test::LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    bank = test::await(ledger->addAccount("SBI"));
    party = test::await(ledger->addParty(PartiesCompanion::insert("Ravi")));
    ASSERT_TRUE(settle([&](const LedgerState& s) { return s.accounts().size() == 2 && s.party(party); }));
    // The service takes ownership of the platform, so the plain pointer is taken before the move;
    // it stays valid only while `service` lives.
    auto p = std::make_unique<Platform>();
    platform = p.get();
    service = std::make_unique<BluetoothPrinterService>(std::move(p), clock);
  }

  // `malayalam` sets the language of the receipt and `ml` that of the bar's messages, so the two
  // can differ. The address is the one pairedDevices reports; a test can reset it on the returned
  // copy.
  PrintEnv env(bool malayalam, bool large, bool ml = false) {
    PrintEnv e;
    e.messages = &appLocalizations(ml);
    e.printer = service.get();
    e.address = QStringLiteral("AA:01");
    e.malayalam = malayalam;
    e.large = large;
    e.bar = bar;
    e.clock = clock;
    e.ledger = ledger.get();
    e.business = {"Sree Traders", "9876543210", "Kottayam"};
    return e;
  }

  // One line of 50 kg at 2500 paise a kg, so a bill made here totals 125000 paise, ₹1,250; what
  // `paid` leaves of that is the unpaid part.
  std::string sale(std::optional<std::string> partyId, std::vector<AccountAmount> paid) {
    BillsInsert opt;
    opt.partyId = partyId;
    return test::await(ledger->addBill(BillsCompanion::insert(TradeKind::sale, DateTime::local(2026, 3, 5, 9, 30), opt),
                                       {TradesCompanion::insert("", itemId(0), 50, 2500)}, paid));
  }

  std::vector<DecodedLine> printed(size_t job = 0) {
    // An ASSERT needs a function returning void, so a missing job is reported with an EXPECT and
    // the index is guarded by hand. Job 0 is the first buffer since `written` was last cleared.
    EXPECT_GT(platform->written.size(), job);
    if (platform->written.size() <= job) return {};
    auto d = test::decodeReceipt(platform->written[job]);
    EXPECT_FALSE(d.error) << *d.error;
    return d.lines;
  }

  std::shared_ptr<Bar> bar = std::make_shared<Bar>();
  std::shared_ptr<Clock> clock = std::make_shared<Clock>();
  Platform* platform = nullptr;
  std::unique_ptr<BluetoothPrinterService> service;
  std::string bank, party;
};

TEST_F(PrintFlow, EnglishSmallPrintIsPrinterTextAndLargePrintIsPictures) {
  const std::string id = sale(party, {{kCashAccountId, 100000}});
  test::await(printBill(env(false, false), id));
  EXPECT_EQ(bar->events, (std::vector<std::string>{"hide", "show Printing…", "hide"}));
  std::vector<std::string> rows;
  for (const auto& l : printed()) {
    ASSERT_NE(l.kind, DecodedLine::picture);
    rows.push_back(l.text);
  }
  const std::string name = ledger->state().items().at(0).nameEn;
  EXPECT_EQ(rows[0], "Sree Traders");
  EXPECT_EQ(rows[5], "Ravi");
  EXPECT_EQ(rows[7], name);
  // Text rows are 32 characters wide with the amount flush right: " 50 kg x Rs.25" takes 14, the
  // amount 8, and 10 blanks fill the rest.
  EXPECT_EQ(rows[8], " 50 kg x Rs.25          Rs.1,250");
  EXPECT_EQ(rows[10], "TOTAL                   Rs.1,250");
  EXPECT_EQ(rows[11], "Received Cash           Rs.1,000");
  EXPECT_EQ(rows[12], "Pending                   Rs.250");
  EXPECT_EQ(rows[14], "Ravi owes Sree Traders    Rs.250");
  EXPECT_TRUE(clock->waits.size() == 1 && clock->waits[0] >= 500);  // the printer's settle time only

  test::await(printBill(env(false, true), id));
  for (const auto& l : printed(1)) EXPECT_NE(l.kind, DecodedLine::textLine) << l.text;
}

TEST_F(PrintFlow, MalayalamReceiptOfASplitPayment) {
  const std::string id = sale(party, {{kCashAccountId, 100000}, {bank, 25000}});
  const LedgerState state = test::await(ledger->stateWithBill(id));
  const auto data = billReceipt(state, {"Sree Traders", "", ""}, id, true);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->items.at(0).name, state.items().at(0).nameMl);
  EXPECT_EQ(data->paid, (std::vector<ReceiptPaid>{{"ക്യാഷ്", 100000}, {"SBI", 25000}}));
  const auto lines = printLines(buildReceipt(*data, malayalamWords(), false), false, true);
  EXPECT_EQ(debugText(lines.at(9)), "ImageLine(കിട്ടിയത് ക്യാഷ് | ₹1,000)");
  EXPECT_EQ(debugText(lines.at(10)), "ImageLine(കിട്ടിയത് SBI | ₹250)");

  test::await(printBill(env(true, false, true), id));
  EXPECT_EQ(bar->events, (std::vector<std::string>{"hide", "show പ്രിന്റ് ചെയ്യുന്നു…", "hide"}));
  for (const auto& l : printed()) {
    EXPECT_NE(l.kind, DecodedLine::textLine) << l.text;
    if (l.kind == DecodedLine::picture) {
      EXPECT_EQ(l.widthBytes, 48);
    }
  }
}

TEST_F(PrintFlow, MessagesOfEveryOutcome) {
  const std::string id = sale(std::nullopt, {});
  // `setup` changes one thing in a fresh env or a reset platform. `events` is the whole expected
  // list, so an extra message fails too, and `jobs` counts the buffers the printer took. `quiet`
  // drops the progress message and the hides around it, but a failure still speaks.
  struct Case {
    const char* name;
    bool quiet;
    std::function<void(PrintEnv&, Platform&)> setup;
    std::vector<std::string> events;
    size_t jobs;
  } cases[] = {
      {"no printer chosen",
       false,
       [](PrintEnv& e, Platform&) { e.address.reset(); },
       {"hide", "show Choose a printer in Settings [Settings]"},
       0},
      {"quiet success says nothing", true, [](PrintEnv&, Platform&) {}, {}, 1},
      {"unreachable",
       false,
       [](PrintEnv&, Platform& p) { p.reachable = false; },
       {"hide", "show Printing…", "hide", "show Can't reach the printer. Is it on and nearby?"},
       0},
      {"quiet failure is shown",
       true,
       [](PrintEnv&, Platform& p) { p.reachable = false; },
       {"hide", "show Can't reach the printer. Is it on and nearby?"},
       0},
      {"any other failure",
       false,
       [](PrintEnv&, Platform& p) { p.throws = true; },
       {"hide", "show Printing…", "hide", "show Could not print. Check the printer and the paper."},
       0},
  };
  for (const Case& c : cases) {
    bar->events.clear();
    platform->written.clear();
    platform->reachable = true;
    platform->throws = false;
    PrintEnv e = env(false, false);
    c.setup(e, *platform);
    test::await(printBill(e, id, c.quiet));
    EXPECT_EQ(bar->events, c.events) << c.name;
    EXPECT_EQ(platform->written.size(), c.jobs) << c.name;
  }
  // Nothing to print: the build answers nothing and nothing is said after the progress message.
  bar->events.clear();
  bool built = false;
  test::await(printReceipt(env(false, false), [&]() -> QCoro::Task<std::optional<std::vector<PrintLine>>> {
    built = true;
    co_return std::nullopt;
  }));
  EXPECT_TRUE(built);
  EXPECT_EQ(bar->events, (std::vector<std::string>{"hide", "show Printing…"}));
}

TEST_F(PrintFlow, WalkInBillPrintsNoPendingOrBalance) {
  // ₹500 of ₹1,250 is paid, so ₹750 is open, yet with no party to owe it the receipt must not
  // mention it.
  const std::string id = sale(std::nullopt, {{kCashAccountId, 50000}});
  test::await(printBill(env(false, false), id));
  std::vector<std::string> rows;
  for (const auto& l : printed()) rows.push_back(l.text);
  EXPECT_EQ(rows[5], "Walk-in");
  for (const auto& r : rows) {
    EXPECT_EQ(r.find("Pending"), std::string::npos);
    EXPECT_EQ(r.find("owes"), std::string::npos);
  }
}

// A receipt printed right after a save waits out the Undo offer; a bill taken back meanwhile is
// not printed at all.
TEST_F(PrintFlow, BillUndoneDuringTheOfferIsNotPrinted) {
  const std::string kept = sale(party, {});
  test::await(printBill(env(false, false), kept, true));
  ASSERT_EQ(clock->waits.size(), 2u);
  EXPECT_EQ(clock->waits[0], kUndoOfferTime.count());  // first the offer, then the printer's settle time
  EXPECT_EQ(platform->written.size(), 1u);

  const std::string undone = sale(party, {{kCashAccountId, 1000}});
  // The hook sees every wait, so it compares the length and deletes only during the offer. It
  // holds `undone` by reference, which must outlive the print.
  clock->during = [&](std::chrono::milliseconds ms) -> QCoro::Task<> {
    if (ms == kUndoOfferTime) {
      auto del = ledger->deleteBill(undone);
      co_await std::move(del);
    }
  };
  test::await(printBill(env(false, false), undone, true));
  EXPECT_EQ(platform->written.size(), 1u);
  EXPECT_TRUE(bar->events.empty());
}

TEST(BillReceipt, FromTheLedgerState) {
  using namespace testrows;
  LedgerLists l;
  Item tomato = item("tomato");
  tomato.nameEn = "Tomato";
  tomato.nameMl = "തക്കാളി";
  Account cash;
  cash.id = kCash;
  cash.name = "Cash";
  Party ravi = party("ravi", 10000);
  ravi.name = "Ravi";
  // The -25 is a round-off in paise added to the bill's total, and floor cuts each line's amount
  // to whole rupees.
  Bill first = bill("b1", TradeKind::sale, at(2026, 3, 5, 0, 0), "ravi", -25, LineRounding::floor);
  first.createdAt = DateTime::local(2026, 3, 6, 21, 7);  // entered the next evening
  // Its line is 100 kg at 1000 paise, 100000 in all; if it were counted, the balance below would
  // be 191075 instead of 91075.
  Bill later = bill("b2", TradeKind::sale, at(2026, 3, 9), "ravi");
  l.items = makeRows(std::vector<Item>{tomato});
  l.accounts = makeRows(std::vector<Account>{cash});
  l.parties = makeRows(std::vector<Party>{ravi});
  l.bills = makeRows(std::vector<Bill>{first, later});
  // No item has the id "deleted" and, further down, no account has the id "gone"; both must come
  // out as "?" with their amounts still counted.
  l.trades = makeRows(std::vector<Trade>{line("t1", "b1", "tomato", 50, 2550, 1.5, 2),
                                         line("t2", "b1", "deleted", 10, 1000), line("t3", "b2", "tomato", 100, 1000)});
  l.payments = makeRows(
      std::vector<Payment>{payment("p1", "b1", "ravi", 50000, PaymentDirection::received, at(2026, 3, 5)),
                           payment("p2", "b1", "ravi", 100, PaymentDirection::received, at(2026, 3, 5), "gone")});
  const LedgerState s(std::move(l));
  const auto d = billReceipt(s, {"Sree", "9", "Kottayam"}, "b1", false);
  ASSERT_TRUE(d);
  // The date is the bill's own, the 5th, while the time of day comes from createdAt, 21:07 on the
  // 6th.
  EXPECT_EQ(receiptTime(d->time), "05-03-2026 9:07 PM");
  ASSERT_EQ(d->items.size(), 2u);
  EXPECT_EQ(d->items[0].name, "Tomato");
  // 50 kg less 1.5 kg leaves 48.5, less 2 percent leaves 47.53; at 2550 paise that is 121201.5
  // before the floor.
  EXPECT_NEAR(d->items[0].netKg, 47.53, 1e-9);
  EXPECT_EQ(d->items[0].amount, 121200);  // 1,212.02 floored to whole rupees
  EXPECT_EQ(d->items[1].name, "?");
  // The second line's 10 kg at 1000 paise add 10000 and the round-off takes 25, giving 131175.
  // Less the 50100 paid, 81075 is pending, and Ravi's opening 10000 brings the balance to 91075.
  EXPECT_EQ(d->total, 121200 + 10000 - 25);
  EXPECT_EQ(d->paid, (std::vector<ReceiptPaid>{{"Cash", 50000}, {"?", 100}}));
  EXPECT_EQ(d->pending, d->total - 50100);
  // The balance right after this bill, not today's (the later bill is left out).
  EXPECT_EQ(d->balance, 10000 + d->pending);
  EXPECT_EQ(billReceipt(s, {}, "b1", true)->items[0].name, "തക്കാളി");
  EXPECT_FALSE(billReceipt(s, {}, "missing", false));
}

}  // namespace
}  // namespace kestrava
