// The party statement PDF of a party with 5,000 ledger rows: time from the ledger rows to the
// finished file, in English and in Malayalam. Aim: at most 2 s.
//   statement_bench [--rows N] [--runs N] [--out file.pdf]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "domain/party_ledger.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_state.h"
#include "ui/printing/statement_pdf.h"
#include "ui/theme.h"

using namespace kestrava;

namespace {

// Builds a synthetic ledger for one party in memory, then times turning it into a statement PDF,
// once per language. makeBook returns the ledger state together with the party, since the
// statement calls need both. Each run computes the statement from the rows, lays it out as a
// document and renders that to bytes, with one timer running across all three steps. The book is
// built once and shared by both languages, so their figures rest on the same rows.
struct Book {
  LedgerState state;
  Party party;
};

// One party's year: sales of one line, bills of two to four lines (some with a round-off) and
// payments without a bill, in date order.
Book makeBook(int rows) {
  // The fixed seed gives the same book on every run. Adding or reordering a draw below shifts all
  // the later values and makes figures incomparable with earlier ones.
  std::mt19937 rng(7);
  LedgerLists l;
  std::vector<Item> items;
  const char* names[][2] = {{"Tomato", "തക്കാളി"}, {"Onion", "ഉള്ളി"}, {"Potato", "ഉരുളക്കിഴങ്ങ്"}, {"Chilli", "മുളക്"}};
  for (int i = 0; i < 4; ++i) {
    Item it;
    it.id = "item" + std::to_string(i);
    it.nameEn = names[i][0];
    it.nameMl = names[i][1];
    items.push_back(it);
  }
  Account cash;
  cash.id = kCashAccountId;
  cash.name = "Cash";
  Account bank;
  bank.id = "bank";
  bank.name = "SBI";
  bank.kind = AccountKind::bank;
  Party party;
  party.id = "party";
  party.name = "Ravi Kumar";
  party.openingBalance = 150000;
  std::vector<Bill> bills;
  std::vector<Trade> trades;
  std::vector<Payment> payments;
  for (int i = 0; i < rows; ++i) {
    // Fourteen rows share a day. The day number runs past the month's end: row 4999 asks for day 1
    // + 357 = 358 of January, so DateTime::local has to carry it into later months.
    const DateTime date = DateTime::local(2025, 1, 1 + i / 14, 8 + (i % 10));
    // Every fifth row is a payment without a bill: 5,000 rows give 1,000 of these and 4,000 bills.
    if (i % 5 == 4) {
      Payment p;
      p.id = "pay" + std::to_string(i);
      p.partyId = party.id;
      p.accountId = i % 2 ? bank.id : cash.id;
      p.date = date;
      p.amount = 50000 + int64_t(rng() % 100000);
      p.direction = i % 3 ? PaymentDirection::received : PaymentDirection::paid;
      p.note = i % 4 ? "" : "advance";
      payments.push_back(p);
      continue;
    }
    Bill b;
    b.id = "bill" + std::to_string(i);
    b.kind = i % 2 ? TradeKind::sale : TradeKind::purchase;
    b.date = date;
    b.createdAt = date;
    b.partyId = party.id;
    b.roundOff = i % 7 == 0 ? -35 : 0;
    const int lines = i % 3 == 0 ? 1 + int(rng() % 4) : 1;
    for (int k = 0; k < lines; ++k) {
      Trade t;
      t.id = b.id + "-" + std::to_string(k);
      t.billId = b.id;
      t.itemId = items[size_t(rng() % 4)].id;
      // Between 20 and 69.99, in steps of a hundredth.
      t.quantity = 20 + (rng() % 5000) / 100.0;
      t.bagKg = k % 2 ? 0.5 : 0;
      t.bags = k % 2 ? std::optional<int64_t>(2) : std::nullopt;
      t.rate = 1500 + int64_t(rng() % 3000);
      trades.push_back(t);
    }
    // Such an i is odd, so the bill is a sale and the money is received. These payments come on
    // top of the row count: 1,000 more for 5,000 rows.
    if (i % 4 == 1) {
      Payment p;
      p.id = "billpay" + std::to_string(i);
      p.partyId = party.id;
      p.billId = b.id;
      p.accountId = cash.id;
      p.date = date;
      p.amount = 10000;
      p.direction = b.kind == TradeKind::sale ? PaymentDirection::received : PaymentDirection::paid;
      payments.push_back(p);
    }
    bills.push_back(b);
  }
  l.items = makeRows(items);
  l.parties = makeRows(std::vector<Party>{party});
  l.accounts = makeRows(std::vector<Account>{cash, bank});
  l.bills = makeRows(bills);
  l.trades = makeRows(trades);
  l.payments = makeRows(payments);
  l.loaded = true;
  return {LedgerState(std::move(l)), party};
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 5000;
  int runs = 3;
  const char* out = nullptr;
  // Stopping one short of argc guarantees that a flag has a value after it; a flag given last is
  // ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--rows"))
      rows = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--runs"))
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--out"))
      out = argv[++i];
  }
  QApplication app(argc, argv);
  theme::loadFonts();
  const Book book = makeBook(rows);
  const BusinessInfo business{"Sree Traders", "9876543210", "Kottayam"};
  for (bool ml : {false, true}) {
    const AppLocalizations& m = appLocalizations(ml);
    std::vector<double> ms, textMs, cpuMs;
    QByteArray pdf;
    size_t pages = 0;
    for (int r = 0; r < runs; ++r) {
      QElapsedTimer t;
      t.start();
      const std::clock_t cpu0 = std::clock();
      const PartyStatement st =
          partyStatement(book.party, book.state.bills(), book.state.trades(), book.state.payments(), std::nullopt);
      const StatementDocument doc = statementDocument(m, book.state, business, book.party, std::nullopt, st);
      // The same timer runs on, so this share is contained in the total taken after the PDF is
      // rendered.
      textMs.push_back(t.nsecsElapsed() / 1e6);
      pdf = statementPdfBytes(doc);
      ms.push_back(t.nsecsElapsed() / 1e6);
      cpuMs.push_back(double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC);
      pages = doc.pages.size();
    }
    // Each list is sorted by itself, so the three medians may come from different runs. With 3
    // runs, index 3 / 2 = 1 is the middle one.
    std::sort(ms.begin(), ms.end());
    std::sort(textMs.begin(), textMs.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    std::printf(
        "[statement %s] %d ledger rows, %zu pages, %.1f MB: median %.0f ms, max %.0f ms (aim <= 2000 ms); "
        "rows and texts (on the interface thread) median %.0f ms; processor time, all threads, median %.0f ms\n",
        ml ? "ml" : "en", rows, pages, pdf.size() / 1e6, ms[ms.size() / 2], ms.back(), textMs[textMs.size() / 2],
        cpuMs[cpuMs.size() / 2]);
    // Only the English PDF of the last run is written, after the timing, so the disk write is in
    // none of the figures.
    if (out && !ml) {
      QFile f(QString::fromLocal8Bit(out));
      if (f.open(QIODevice::WriteOnly)) f.write(pdf);
    }
  }
  return 0;
}
