#pragma once
// What the fixtures of these tests share, written once so that any of them may meet in one
// source: waiting on the event loop for a state, a window's picture under the build's
// screenshots, and the English texts most checks read against.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <functional>

#include "l10n/app_localizations.h"
#include "support/wait_for.h"

namespace kestrava::testing {

inline bool waitFor(const std::function<bool()>& f) { return kestrava::test::waitFor(f); }

// The widget's picture as <build>/screenshots/<name>.png; `name` may start with folders.
inline bool saveShot(QWidget* w, const QString& name) {
  const QString file = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/") + name + QStringLiteral(".png");
  QDir().mkpath(QFileInfo(file).path());
  return w->grab().save(file);
}

inline const AppLocalizations& en() { return appLocalizations(false); }

}  // namespace kestrava::testing
