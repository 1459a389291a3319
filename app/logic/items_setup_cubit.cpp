/*
 * Keeps a stored flag and the published bool in step, writing the preference first; a missing key
 * reads as false.
 */
#include "logic/items_setup_cubit.h"

namespace kestrava {

namespace {
const QString kKey = QStringLiteral("itemsSetup");
}

// The base is initialised first, so prefs is read before it is moved from.
ItemsSetupCubit::ItemsSetupCubit(Preferences prefs)
    : StateHolder(prefs.getBool(kKey).value_or(false)), prefs_(std::move(prefs)) {}

void ItemsSetupCubit::start() {
  prefs_.setBool(kKey, true);
  publish(true);
}

void ItemsSetupCubit::done() {
  prefs_.remove(kKey);
  publish(false);
}

}  // namespace kestrava
