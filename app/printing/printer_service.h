#pragma once
// The receipt printer: one queue of print jobs over the platform's Bluetooth LE printer access.
// Jobs run strictly one after another, a failed job never stops the next, and every job ends
// disconnected. The desktop has no printer access: its platform offers no printing.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace kestrava {

struct PrinterDevice {
  QString name;
  QString address;
  bool operator==(const PrinterDevice&) const = default;
};

enum class PrintError { permission, off, notPaired, unreachable, failed };

class PrintException : public std::exception {
 public:
  explicit PrintException(PrintError error) : error_(error) {}
  PrintError error() const { return error_; }
  // "PrintException(notPaired)".
  const char* what() const noexcept override;

 private:
  PrintError error_;
};

// What the service needs of the platform's printer access. Answers come back asynchronously;
// whatever an operation throws reaches the print caller unchanged.
class PrinterPlatform {
 public:
  virtual ~PrinterPlatform() = default;
  // Whether this platform prints at all; the desktop does not.
  virtual bool offersPrinting() const = 0;
  virtual QCoro::Task<bool> permissionGranted() = 0;
  virtual QCoro::Task<bool> bluetoothOn() = 0;
  virtual QCoro::Task<std::vector<PrinterDevice>> pairedDevices() = 0;
  virtual QCoro::Task<bool> connect(QString address) = 0;
  virtual QCoro::Task<bool> write(QByteArray bytes) = 0;
  virtual QCoro::Task<> disconnect() = 0;
};

// The desktop's answer: printing not offered, Bluetooth off, nothing paired.
std::unique_ptr<PrinterPlatform> desktopPrinterPlatform();

// Waits of the print flow; tests run them on a virtual clock.
class PrintClock {
 public:
  virtual ~PrintClock() = default;
  virtual QCoro::Task<> wait(std::chrono::milliseconds ms) = 0;
};
// Waits on the event loop's timers.
std::shared_ptr<PrintClock> systemPrintClock();

// How long a printer needs after taking `bytes` bytes before it may be disconnected:
// 500 ms plus 1 ms for every whole ten bytes.
std::chrono::milliseconds printSettleTime(qsizetype bytes);

class PrinterService {
 public:
  virtual ~PrinterService() = default;
  virtual bool offersPrinting() const = 0;
  // Queues one job; completes when it has ended, or throws its failure (a PrintException, or
  // whatever the platform raised).
  virtual QCoro::Task<> print(QString address, QByteArray bytes) = 0;
  // The paired printers in the platform's order, after the readiness checks.
  virtual QCoro::Task<std::vector<PrinterDevice>> paired() = 0;
};

namespace printer_service_detail {
// Opens once when a job has ended; the next job waits for it.
class JobEnd : public QObject {
  Q_OBJECT
 public:
  bool ended() const { return ended_; }
  void end() {
    ended_ = true;
    Q_EMIT endedNow();
  }
 signals:
  void endedNow();

 private:
  bool ended_ = false;
};
}  // namespace printer_service_detail

class BluetoothPrinterService : public QObject, public PrinterService {
  Q_OBJECT
 public:
  // Defaults: the desktop platform and the system clock.
  explicit BluetoothPrinterService(std::unique_ptr<PrinterPlatform> platform = nullptr,
                                   std::shared_ptr<PrintClock> clock = nullptr, QObject* parent = nullptr);
  ~BluetoothPrinterService() override;

  bool offersPrinting() const override;
  QCoro::Task<> print(QString address, QByteArray bytes) override;
  QCoro::Task<std::vector<PrinterDevice>> paired() override;

  // The printer the service is connected to; none between jobs.
  const std::optional<QString>& connected() const { return connected_; }

 private:
  QCoro::Task<> runJob(QString address, QByteArray bytes);
  QCoro::Task<> connectTo(QString address);
  QCoro::Task<> disconnectNow();
  QCoro::Task<> ready();

  std::unique_ptr<PrinterPlatform> platform_;
  std::shared_ptr<PrintClock> clock_;
  std::shared_ptr<printer_service_detail::JobEnd> tail_;
  std::optional<QString> connected_;
};

}  // namespace kestrava
