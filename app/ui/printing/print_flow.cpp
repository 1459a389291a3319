/*
 * Prints a bill's receipt and reports the outcome in the window's snack bar. The widget version of
 * printBill gathers printer, settings and ledger into a PrintEnv; the other wraps the reading of
 * the bill in a build step, which printReceipt runs before sending the bytes to the printer. These
 * are coroutines that can outlast the page, the book or the window, so what may vanish is held by
 * guarded pointers and checked again after waiting.
 */
#include "ui/printing/print_flow.h"

#include <QLabel>
#include <QPointer>

#include "domain/party_ledger.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "logic/printer_cubit.h"
#include "printing/print_texts.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/printing/print_switch.h"
#include "ui/printing/receipt_rasterizer.h"
#include "ui/screen_factory.h"

namespace kestrava {

namespace {

// The main window's snack bar. It has no action button: a message with an action stays up long.
class WindowMessageBar final : public PrintMessageBar {
 public:
  explicit WindowMessageBar(AppWindow* window) : window_(window) {}
  void hide() override {
    if (AppWindow* w = window()) w->snack()->hide();
  }
  void show(const QString& text, const QString& actionLabel, std::function<void()>) override {
    // Four seconds for a plain message, an hour for one that names an action.
    if (AppWindow* w = window()) w->showSnack(text, actionLabel.isEmpty() ? 4000 : 60 * 60 * 1000);
  }

 private:
  // Checked on every use: the window may be going while a print is still under way.
  AppWindow* window() const { return qobject_cast<AppWindow*>(window_.data()); }
  QPointer<QWidget> window_;
};

void say(PrintMessageBar& bar, const QString& text) {
  bar.hide();
  bar.show(text);
}

// An unknown id gives "?", and the cash account gets the word of the receipt's language instead of
// its stored name.
std::string accountName(const LedgerState& s, const std::string& id, bool malayalam) {
  const Account* a = s.account(id);
  if (!a) return "?";
  if (a->kind == AccountKind::cash) return appLocalizations(malayalam).cash().toStdString();
  return a->name;
}

}  // namespace

// Without a book, the address, ledger and settings callback keep their defaults; printReceipt
// stops at a missing address, and printBill's build step at a null ledger.
PrintEnv printEnvOf(QWidget* context, BookGeneration* gen) {
  PrintEnv env;
  env.messages = &l10nOf(context);
  env.printer = &printerServiceOf(context);
  env.bar = std::make_shared<WindowMessageBar>(AppWindow::of(context));
  env.clock = systemPrintClock();
  if (gen) {
    const PrinterSettings& p = gen->printer().state();
    env.address = p.address;
    env.malayalam = p.malayalam;
    env.large = p.largePrint;
    env.ledger = &gen->ledger();
    env.business = gen->business().state();
    // The callback may run long after this call, when the page or the book is gone; it then does
    // nothing.
    QPointer<QWidget> where(context);
    QPointer<BookGeneration> g(gen);
    env.openSettings = [where, g] {
      if (!where || !g) return;
      QCoro::connect(showFormSheet(where, g->screens().businessForm(*g)), where.data(), [](const QVariant&) {});
    };
  }
  return env;
}

// A quiet print leaves out the progress message and the hiding at the end, but a missing printer
// or a failure is still shown.
QCoro::Task<> printReceipt(PrintEnv env, ReceiptBuild build, bool quiet) {
  // Stays valid across the awaits because env is taken by value and keeps the bar alive in this
  // coroutine's frame.
  PrintMessageBar& bar = *env.bar;
  const AppLocalizations& t = *env.messages;
  if (!env.address) {
    bar.hide();
    bar.show(t.choosePrinter(), t.settings(), env.openSettings);
    co_return;
  }
  if (!quiet) say(bar, t.printing());
  try {
    auto building = build();
    const std::optional<std::vector<PrintLine>> lines = co_await std::move(building);
    if (!lines) co_return;
    const QByteArray bytes = receiptBytes(*lines);
    auto job = env.printer->print(*env.address, bytes);
    co_await std::move(job);
    if (!quiet) bar.hide();
  } catch (const PrintException& e) {
    say(bar, printErrorText(t, e.error()));
  } catch (...) {
    say(bar, t.printFailed());
  }
}

QCoro::Task<> printBill(PrintEnv env, std::string billId, bool quiet) {
  // Read out of env here because env is moved into printReceipt below, before the build step runs.
  LedgerCubit* ledger = env.ledger;
  const BusinessInfo business = env.business;
  const bool malayalam = env.malayalam;
  const bool large = env.large;
  std::shared_ptr<PrintClock> clock = env.clock;
  // The captures live in the closure, not in the coroutine it starts, so the closure must outlive
  // the run; printReceipt holds it as its build parameter until then.
  ReceiptBuild build = [ledger, business, billId, malayalam, large, quiet,
                        clock]() -> QCoro::Task<std::optional<std::vector<PrintLine>>> {
    if (!ledger) co_return std::nullopt;
    QPointer<LedgerCubit> alive(ledger);
    // A quiet print first waits out the undo offer and reads the ledger only afterwards, so a bill
    // that is gone by then yields no receipt and nothing is printed.
    if (quiet) {
      auto offer = clock->wait(kUndoOfferTime);
      co_await std::move(offer);
      if (!alive) co_return std::nullopt;
    }
    auto waiting = ledger->stateWithBill(billId);
    const LedgerState state = co_await std::move(waiting);
    // The ledger may have been destroyed during the await, so the guard is tested after each one.
    if (!alive) co_return std::nullopt;
    const auto data = billReceipt(state, business, billId, malayalam);
    if (!data) co_return std::nullopt;
    const ReceiptWords& words = malayalam ? malayalamWords() : ReceiptWords::english();
    std::vector<PrintLine> lines = printLines(buildReceipt(*data, words, large), large, malayalam);
    co_return lines;
  };
  auto printing = printReceipt(std::move(env), std::move(build), quiet);
  co_await std::move(printing);
}

QCoro::Task<> printBill(QWidget* context, BookGeneration* gen, std::string billId, bool quiet) {
  auto printing = printBill(printEnvOf(context, gen), std::move(billId), quiet);
  co_await std::move(printing);
}

std::optional<ReceiptData> billReceipt(const LedgerState& s, const BusinessInfo& business, const std::string& billId,
                                       bool malayalam) {
  const Bill* bill = s.bill(billId);
  if (!bill) return std::nullopt;
  const Party* party = s.party(bill->partyId);
  ReceiptData d;
  d.businessName = business.businessName;
  d.place = business.place;
  d.phone = business.phone;
  d.kind = bill->kind;
  const CivilTime day = bill->date.toLocal().civil();
  const CivilTime made = bill->createdAt.toLocal().civil();
  // Joins the bill's own day with the clock time of its entry: a bill dated 3 May but entered on 5
  // May at 14:20 prints as 3 May, 14:20.
  d.time = DateTime::local(day.year, day.month, day.day, made.hour, made.minute);
  if (party) d.partyName = party->name;
  for (const Trade* line : s.linesOf(billId)) {
    const Item* item = s.item(line->itemId);
    ReceiptItem r;
    r.name = item ? (malayalam ? item->nameMl : item->nameEn) : "?";
    r.kg = line->quantity;
    r.bagKg = line->bagKg;
    r.deductionPct = line->deductionPct;
    r.rate = line->rate;
    r.netKg = netKg(*line);
    // The amount is worked out from this same net weight, with the bill's own line rounding, so
    // the two figures on the receipt agree.
    r.amount = amountOf(line->rate, bill->lineRounding, r.netKg);
    d.items.push_back(std::move(r));
  }
  d.roundOff = bill->roundOff;
  d.total = s.billTotal(billId);
  for (const AccountAmount& p : s.paidWith(billId))
    d.paid.push_back({accountName(s, p.accountId, malayalam), p.amount});
  // A bill without a known party shows nothing pending and gets no party name or balance.
  d.pending = party ? s.billPending(billId) : 0;
  if (party) {
    // Takes the balance standing at this bill's own line of the party's ledger, not at its last
    // line. Lines without a bill are skipped.
    for (const LedgerLine& l : partyLedger(*party, s.bills(), s.trades(), s.payments())) {
      if (l.bill && l.bill->id == billId) {
        d.balance = l.balance;
        break;
      }
    }
  }
  return d;
}

}  // namespace kestrava
