#pragma once
// The local day on which the daily rates prompt was last shown.
#include <QDateTime>
#include <QString>

#include <optional>

#include "logic/preferences.h"
#include "logic/state_holder.h"

namespace kestrava {

class RatesPromptCubit : public StateHolder<std::optional<QString>> {
  Q_OBJECT
 public:
  explicit RatesPromptCubit(Preferences prefs);

  // The local date as year-MM-dd.
  static QString dayKey(const QDateTime& at);
  bool shownOn(const QDateTime& at) const;
  void markShown(const QDateTime& at);

 private:
  Preferences prefs_;
};

}  // namespace kestrava
