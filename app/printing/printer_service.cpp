/*
 * Takes a print job from its place in the queue to the disconnected printer. The queue is just
 * tail_, the end marker of the job queued last: print swaps in its own marker and waits for the
 * previous one. runJob then connects by way of the readiness and pairing checks, writes, waits for
 * the printer to settle and disconnects. Failures travel as exceptions, which print and runJob
 * hold back until their own clean-up is done.
 */
#include "printing/printer_service.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace kestrava {

namespace {

// Passes the permission check and fails the Bluetooth one, so over this platform both print and
// paired end in PrintError::off.
class DesktopPlatform final : public PrinterPlatform {
 public:
  bool offersPrinting() const override { return false; }
  QCoro::Task<bool> permissionGranted() override { co_return true; }
  QCoro::Task<bool> bluetoothOn() override { co_return false; }
  QCoro::Task<std::vector<PrinterDevice>> pairedDevices() override { co_return std::vector<PrinterDevice>{}; }
  QCoro::Task<bool> connect(QString) override { co_return false; }
  QCoro::Task<bool> write(QByteArray) override { co_return false; }
  QCoro::Task<> disconnect() override { co_return; }
};

class SystemClock final : public PrintClock {
 public:
  QCoro::Task<> wait(std::chrono::milliseconds ms) override { co_await QCoro::sleepFor(ms); }
};

}  // namespace

const char* PrintException::what() const noexcept {
  switch (error_) {
    case PrintError::permission:
      return "PrintException(permission)";
    case PrintError::off:
      return "PrintException(off)";
    case PrintError::notPaired:
      return "PrintException(notPaired)";
    case PrintError::unreachable:
      return "PrintException(unreachable)";
    case PrintError::failed:
      return "PrintException(failed)";
  }
  return "PrintException";
}

std::unique_ptr<PrinterPlatform> desktopPrinterPlatform() { return std::make_unique<DesktopPlatform>(); }

std::shared_ptr<PrintClock> systemPrintClock() { return std::make_shared<SystemClock>(); }

std::chrono::milliseconds printSettleTime(qsizetype bytes) {
  // 4809 bytes give 500 + 480 = 980 ms; a negative size counts as no bytes.
  return std::chrono::milliseconds(500 + (bytes < 0 ? 0 : bytes / 10));
}

BluetoothPrinterService::BluetoothPrinterService(std::unique_ptr<PrinterPlatform> platform,
                                                 std::shared_ptr<PrintClock> clock, QObject* parent)
    : QObject(parent),
      platform_(platform ? std::move(platform) : desktopPrinterPlatform()),
      clock_(clock ? std::move(clock) : systemPrintClock()),
      tail_(std::make_shared<printer_service_detail::JobEnd>()) {
  // The first marker belongs to no job and is ended at once, so the first print has nothing to
  // wait for.
  tail_->end();
}

BluetoothPrinterService::~BluetoothPrinterService() = default;

bool BluetoothPrinterService::offersPrinting() const { return platform_->offersPrinting(); }

QCoro::Task<> BluetoothPrinterService::print(QString address, QByteArray bytes) {
  // The queue's order is fixed here, before the first suspension: this job waits for the one
  // queued before it, whatever that one's outcome.
  auto previous = tail_;
  // Shared ownership, because the next job may still hold this marker when this coroutine has
  // finished.
  auto mine = std::make_shared<printer_service_detail::JobEnd>();
  tail_ = mine;
  // An ended job must not be awaited: endedNow has already been emitted, and the wait would never
  // finish.
  if (!previous->ended()) co_await qCoro(previous.get(), &printer_service_detail::JobEnd::endedNow);
  std::exception_ptr failure;
  try {
    auto job = runJob(std::move(address), std::move(bytes));
    co_await std::move(job);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after success and failure alike; without it every later job would wait for ever.
  mine->end();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> BluetoothPrinterService::runJob(QString address, QByteArray bytes) {
  if (connected_ != address) {
    auto connecting = connectTo(address);
    co_await std::move(connecting);
  }
  // co_await is not allowed inside a catch handler, so the failure is kept here and thrown again
  // after the disconnect.
  std::exception_ptr failure;
  try {
    const bool written = co_await platform_->write(bytes);
    if (!written) throw PrintException(PrintError::failed);
    // Only a successful write is followed by the settling time; a failed one goes straight to the
    // disconnect.
    co_await clock_->wait(printSettleTime(bytes.size()));
  } catch (...) {
    failure = std::current_exception();
  }
  // The printer is always let go before the caller hears of the outcome.
  auto letGo = disconnectNow();
  co_await std::move(letGo);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> BluetoothPrinterService::connectTo(QString address) {
  // Cleared first, so a throw from any step below leaves no address marked as connected.
  connected_.reset();
  auto listing = paired();
  const std::vector<PrinterDevice> devices = co_await std::move(listing);
  bool known = false;
  for (const PrinterDevice& d : devices) known = known || d.address == address;
  if (!known) throw PrintException(PrintError::notPaired);
  const bool ok = co_await platform_->connect(address);
  if (!ok) throw PrintException(PrintError::unreachable);
  connected_ = address;
}

QCoro::Task<> BluetoothPrinterService::disconnectNow() {
  connected_.reset();
  co_await platform_->disconnect();
}

QCoro::Task<> BluetoothPrinterService::ready() {
  // Permission comes before Bluetooth, so if both are lacking the caller hears of the permission.
  const bool granted = co_await platform_->permissionGranted();
  if (!granted) throw PrintException(PrintError::permission);
  const bool on = co_await platform_->bluetoothOn();
  if (!on) throw PrintException(PrintError::off);
}

QCoro::Task<std::vector<PrinterDevice>> BluetoothPrinterService::paired() {
  auto checks = ready();
  co_await std::move(checks);
  co_return co_await platform_->pairedDevices();
}

}  // namespace kestrava
