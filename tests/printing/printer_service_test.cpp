/*
 * Drives BluetoothPrinterService without a printer: a fake platform gives scripted answers and a
 * virtual clock replaces real waiting. Rig joins them, and the platform and outcome() write into
 * one Log, so tests compare a single ordered list of events. A job first checks permission,
 * Bluetooth and that the printer is paired; only then does it connect, write, wait for the printer
 * to settle and disconnect. The tests cover that path, the queue between jobs, the failures and
 * the texts shown for them.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <deque>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "l10n/app_localizations.h"
#include "printing/print_texts.h"
#include "printing/printer_service.h"
#include "support/await_task.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Virtual time: a wait moves the clock on at once, after one turn of the event loop.
struct VirtualClock : PrintClock {
  int64_t now = 0;
  // Each requested wait in milliseconds, in order, so a test can see which settle times were asked
  // for.
  std::vector<int64_t> waits;
  QCoro::Task<> wait(std::chrono::milliseconds ms) override {
    waits.push_back(ms.count());
    // Suspends even for zero time, so another job could run here if the service let it; the clock
    // moves only afterwards.
    co_await QCoro::sleepFor(0ms);
    now += ms.count();
  }
};

struct Log {
  std::vector<std::string> events;
};

// A printer access with scripted answers; every operation takes one turn of the event loop, so
// jobs really overlap in time when the queue lets them.
struct FakePlatform : PrinterPlatform {
  FakePlatform(Log& log, VirtualClock& clock) : log(log), clock(clock) {}
  Log& log;
  VirtualClock& clock;
  bool offers = true;
  bool permission = true;
  bool on = true;
  std::vector<PrinterDevice> devices{{"Shop printer", "AA:01"}, {"Spare", "BB:02"}};
  std::deque<bool> connects;  // answers in order; true once empty
  std::deque<bool> writes;
  bool throwOnWrite = false;
  bool throwOnList = false;

  // Stamped with the virtual time, as in "t700 disconnect". Only connect, write and disconnect are
  // noted; the readiness checks and the listing leave no event, so an empty list means no
  // connection was tried.
  void note(const std::string& e) { log.events.push_back("t" + std::to_string(clock.now) + " " + e); }
  static QCoro::Task<> turn() { co_await QCoro::sleepFor(0ms); }

  bool offersPrinting() const override { return offers; }
  QCoro::Task<bool> permissionGranted() override {
    co_await turn();
    co_return permission;
  }
  QCoro::Task<bool> bluetoothOn() override {
    co_await turn();
    co_return on;
  }
  QCoro::Task<std::vector<PrinterDevice>> pairedDevices() override {
    co_await turn();
    if (throwOnList) throw std::runtime_error("adapter gone");
    // A copy: QCoro's return_value moves from a non-const lvalue.
    std::vector<PrinterDevice> copy = devices;
    co_return copy;
  }
  QCoro::Task<bool> connect(QString address) override {
    // Noted before the turn, so the event marks when the call began and stays in the log whatever
    // the answer is.
    note("connect " + address.toStdString());
    co_await turn();
    bool ok = true;
    if (!connects.empty()) {
      ok = connects.front();
      connects.pop_front();
    }
    co_return ok;
  }
  QCoro::Task<bool> write(QByteArray bytes) override {
    note("write " + std::to_string(bytes.size()));
    co_await turn();
    if (throwOnWrite) throw std::runtime_error("channel closed");
    bool ok = true;
    if (!writes.empty()) {
      ok = writes.front();
      writes.pop_front();
    }
    co_return ok;
  }
  QCoro::Task<> disconnect() override {
    note("disconnect");
    co_await turn();
  }
};

struct Rig {
  // The log and the clock are declared before the service, so they are destroyed after it and the
  // platform's references stay valid. For the same reason a Rig must stay where it was made:
  // moving it would leave the platform writing to the old log.
  Log log;
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  // Not owned: the service holds the platform, and tests script it through this pointer.
  FakePlatform* platform = nullptr;
  std::unique_ptr<BluetoothPrinterService> service;
  Rig() {
    auto p = std::make_unique<FakePlatform>(log, *clock);
    platform = p.get();
    service = std::make_unique<BluetoothPrinterService>(std::move(p), clock);
  }
};

// What a print job ended with: "ok", the PrintException text, or another error's message.
QCoro::Task<std::string> outcome(QCoro::Task<> job, Log& log) {
  std::string result = "ok";
  try {
    co_await std::move(job);
  } catch (const PrintException& e) {
    result = e.what();
  } catch (const std::exception& e) {
    result = std::string("other: ") + e.what();
  }
  // Added only once the job has finished, so a "disconnect" ahead of it proves that the job let go
  // of the printer before it reported its result.
  log.events.push_back("end " + result);
  co_return result;
}

// The time is 500 ms plus one for each full ten bytes: 9 bytes add nothing, 12345 add 1234.
TEST(PrinterService, SettleTime) {
  struct {
    qsizetype bytes;
    int64_t ms;
  } cases[] = {{0, 500}, {9, 500}, {10, 501}, {2000, 700}, {12345, 1734}};
  for (const auto& c : cases) EXPECT_EQ(printSettleTime(c.bytes).count(), c.ms) << c.bytes;
}

TEST(PrinterService, JobsRunOneAfterAnotherAndAlwaysDisconnect) {
  Rig rig;
  rig.platform->connects = {false};  // the first job cannot reach the printer
  // All three are started before any is awaited, so only the service's queue keeps them apart. The
  // one scripted false goes to the first job; the later ones find the list empty and connect.
  auto first = outcome(rig.service->print("AA:01", QByteArray(2000, 'x')), rig.log);
  auto second = outcome(rig.service->print("AA:01", QByteArray(2000, 'y')), rig.log);
  auto third = outcome(rig.service->print("BB:02", QByteArray(9, 'z')), rig.log);
  EXPECT_EQ(test::wait(std::move(first)), "PrintException(unreachable)");
  EXPECT_EQ(test::wait(std::move(second)), "ok");
  EXPECT_EQ(test::wait(std::move(third)), "ok");
  // The failed job asks for no wait, so the second also connects at t0. Its 2000 bytes need 700
  // ms, so the third connects at t700 and, with 500 ms for 9 bytes, disconnects at t1200.
  EXPECT_EQ(rig.log.events,
            (std::vector<std::string>{"t0 connect AA:01",
                                      "end PrintException(unreachable)",  // no disconnect after a failed connect
                                      "t0 connect AA:01", "t0 write 2000", "t700 disconnect", "end ok",
                                      "t700 connect BB:02", "t700 write 9", "t1200 disconnect", "end ok"}));
  EXPECT_EQ(rig.clock->waits, (std::vector<int64_t>{700, 500}));
  EXPECT_FALSE(rig.service->connected());
}

TEST(PrinterService, Failures) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> script;
    QString address;
    std::string result;
    std::vector<std::string> events;
    std::optional<PrintError> error;
  } cases[] = {
      {"no permission",
       [](FakePlatform& p) { p.permission = false; },
       "AA:01",
       "PrintException(permission)",
       {},
       PrintError::permission},
      {"bluetooth off", [](FakePlatform& p) { p.on = false; }, "AA:01", "PrintException(off)", {}, PrintError::off},
      {"not paired: no connect tried",
       [](FakePlatform&) {},
       "CC:03",
       "PrintException(notPaired)",
       {},
       PrintError::notPaired},
      {"unreachable",
       [](FakePlatform& p) { p.connects = {false}; },
       "AA:01",
       "PrintException(unreachable)",
       {"t0 connect AA:01"},
       PrintError::unreachable},
      {"write refused: disconnected first",
       [](FakePlatform& p) { p.writes = {false}; },
       "AA:01",
       "PrintException(failed)",
       {"t0 connect AA:01", "t0 write 4", "t0 disconnect"},
       PrintError::failed},
      {"write throws: passes unchanged, disconnected first",
       [](FakePlatform& p) { p.throwOnWrite = true; },
       "AA:01",
       "other: channel closed",
       {"t0 connect AA:01", "t0 write 4", "t0 disconnect"},
       std::nullopt},
      {"listing throws",
       [](FakePlatform& p) { p.throwOnList = true; },
       "AA:01",
       "other: adapter gone",
       {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.script(*rig.platform);
    // Four bytes, hence "write 4". After a failed write the disconnect comes still at t0, with no
    // settling time.
    auto job = outcome(rig.service->print(c.address, QByteArray("abcd")), rig.log);
    EXPECT_EQ(test::wait(std::move(job)), c.result) << c.name;
    auto events = c.events;
    events.push_back("end " + c.result);
    EXPECT_EQ(rig.log.events, events) << c.name;
    EXPECT_FALSE(rig.service->connected()) << c.name;
    // The next job still runs after any failure.
    rig.platform->permission = rig.platform->on = true;
    // The same service is used again with its script reset, since a failed job that kept the queue
    // blocked would show only here.
    rig.platform->connects.clear();
    rig.platform->writes.clear();
    rig.platform->throwOnWrite = rig.platform->throwOnList = false;
    auto next = outcome(rig.service->print("AA:01", QByteArray("ok")), rig.log);
    EXPECT_EQ(test::wait(std::move(next)), "ok") << c.name;
  }
}

TEST(PrinterService, FailureTexts) {
  struct {
    PrintError e;
    const char* en;
    const char* ml;
  } cases[] = {
      {PrintError::permission, "Allow \"Nearby devices\" to print", "പ്രിന്റ് ചെയ്യാൻ \"Nearby devices\" അനുമതി നൽകുക"},
      {PrintError::off, "Bluetooth is off. Turn it on to print.", "ബ്ലൂടൂത്ത് ഓഫാണ്. പ്രിന്റ് ചെയ്യാൻ ഓൺ ചെയ്യുക."},
      {PrintError::notPaired, "The printer is not paired with this phone. Pair it in Bluetooth settings.",
       "പ്രിന്റർ ഈ ഫോണുമായി പെയർ ചെയ്തിട്ടില്ല. ബ്ലൂടൂത്ത് ക്രമീകരണങ്ങളിൽ പെയർ ചെയ്യുക."},
      {PrintError::unreachable, "Can't reach the printer. Is it on and nearby?",
       "പ്രിന്ററിലേക്ക് കണക്ട് ആകുന്നില്ല. അത് ഓണാണോ, അടുത്തുണ്ടോ?"},
      {PrintError::failed, "Could not print. Check the printer and the paper.", "പ്രിന്റ് ആയില്ല. പ്രിന്ററും പേപ്പറും നോക്കുക."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printErrorText(appLocalizations(false), c.e), QString::fromUtf8(c.en));
    EXPECT_EQ(printErrorText(appLocalizations(true), c.e), QString::fromUtf8(c.ml));
  }
}

TEST(PrinterService, PairedChecksReadinessFirst) {
  {
    Rig rig;
    auto list = rig.service->paired();
    EXPECT_EQ(test::wait(std::move(list)), rig.platform->devices);
  }
  // The last case has both wrong: permission is checked first, so it names the error.
  for (auto [permission, on, text] :
       {std::tuple{false, true, "PrintException(permission)"}, std::tuple{true, false, "PrintException(off)"},
        std::tuple{false, false, "PrintException(permission)"}}) {
    Rig rig;
    rig.platform->permission = permission;
    rig.platform->on = on;
    // The call and the wait are both inside the try, so the error is caught whichever of them
    // throws it.
    try {
      auto list = rig.service->paired();
      test::wait(std::move(list));
      ADD_FAILURE() << "listed without " << text;
    } catch (const PrintException& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

TEST(PrinterService, DesktopOffersNoPrinting) {
  // Built with no platform and no clock; a print must still end in an ordinary PrintException,
  // though there is no device to ask.
  BluetoothPrinterService desktop;
  EXPECT_FALSE(desktop.offersPrinting());
  Log log;
  auto job = outcome(desktop.print("AA:01", QByteArray("x")), log);
  EXPECT_EQ(test::wait(std::move(job)), "PrintException(off)");
}

}  // namespace
}  // namespace kestrava
