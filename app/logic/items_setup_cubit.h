#pragma once
// Whether the first-run items page is still pending.
#include "logic/preferences.h"
#include "logic/state_holder.h"

namespace kestrava {

class ItemsSetupCubit : public StateHolder<bool> {
  Q_OBJECT
 public:
  explicit ItemsSetupCubit(Preferences prefs);
  void start();
  void done();

 private:
  Preferences prefs_;
};

}  // namespace kestrava
