#pragma once
// The interface language ("en" or "ml") and whether the user has chosen it.
#include <QString>

#include "logic/preferences.h"
#include "logic/state_holder.h"

namespace kestrava {

struct AppLanguage {
  QString locale;
  bool chosen = false;
  bool operator==(const AppLanguage&) const = default;
};

class LocaleCubit : public StateHolder<AppLanguage> {
  Q_OBJECT
 public:
  // `systemLanguage` is the language code of the system's preferred locale; empty reads the system.
  explicit LocaleCubit(Preferences prefs, QString systemLanguage = QString());

  void choose(const QString& code);
  void toggle();

 private:
  Preferences prefs_;
};

}  // namespace kestrava
