#pragma once
// The receipt printer settings, read once from the preferences.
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
};

}  // namespace kestrava
