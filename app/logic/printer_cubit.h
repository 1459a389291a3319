#pragma once
// The receipt printer settings, read once from the preferences and saved back by the printer
// settings (shown only where printing is offered).
#include <QString>

#include <optional>

#include "logic/preferences.h"
#include "logic/state_holder.h"

namespace kestrava {

struct PrinterSettings {
  std::optional<QString> address;
  QString name;
  bool askToPrint = true;
  bool malayalam = true;
  bool largePrint = true;
  bool operator==(const PrinterSettings&) const = default;
};

class PrinterCubit : public StateHolder<PrinterSettings> {
  Q_OBJECT
 public:
  explicit PrinterCubit(const Preferences& prefs);
  static PrinterSettings read(const Preferences& prefs);

  // Stores every setting (no address removes the stored one) and publishes them.
  void save(PrinterSettings settings);

 private:
  Preferences prefs_;
};

}  // namespace kestrava
