#pragma once
// What the fixtures of these tests share, written once so that any of them may meet in one
// source: waiting on the event loop for a state, a window's picture under the build's
// screenshots, and the English texts most checks read against.
#include <QDir>
#include <QString>
#include <QWidget>

#include <functional>

#include "l10n/app_localizations.h"
#include "support/wait_for.h"

namespace kestrava::testing {

inline bool waitFor(const std::function<bool()>& f) { return kestrava::test::waitFor(f); }

inline void saveShot(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline const AppLocalizations& en() { return appLocalizations(false); }

}  // namespace kestrava::testing
