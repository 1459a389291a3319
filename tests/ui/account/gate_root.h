#pragma once
// A root on a temporary book whose server objects talk to the real stand-in, and the keyboard
// steps that drive the gate and its sheets.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../keyboard_walk.h"
#include "account_fixture.h"

namespace kestrava::test {

struct GateRoot {
  // signedIn: the stand-in signs the server objects in before the root starts.
  enum Start { signedOut, signedIn };

  QTemporaryDir dir;
  std::unique_ptr<KestravaApp> app;

  // `store`: the secret store of the run instead of the stand-in's in-memory one.
  GateRoot(StandIn& s, const QString& lang, Start start, QSize size = QSize(1280, 720), SecretStore* store = nullptr) {
    KestravaApp::Options o = rootOptions(dir.filePath(QStringLiteral("prefs/preferences.json")),
                                         dir.filePath(QStringLiteral("kestrava.sqlite")), lang);
    auto server = s.build(patientTimeouts(), std::nullopt, store);
    if (start == signedIn) s.signIn(*server->auth);
    o.server = std::move(server);
    app = startRoot(std::move(o), size);
  }
  ~GateRoot() {
    app.reset();
    QCoreApplication::processEvents();
  }
  AppWindow& window() { return app->window(); }
  template <class T>
  T* find(const char* name) {
    return window().findChild<T*>(QString::fromLatin1(name));
  }
  QString page() {
    auto* gate = window().findChild<AppGate*>();
    return gate ? gate->pageKey() : QString();
  }
};

using walk::focused;
inline QString focusedName() { return focused() ? focused()->objectName() : QString(); }
inline void key(Qt::Key k) { QTest::keyClick(focused() ? focused() : QApplication::activeWindow(), k); }

// Tabs until `name` has the focus; false when it never does.
inline bool tabTo(const QString& name) {
  for (int i = 0; i < 30 && focusedName() != name; ++i) key(Qt::Key_Tab);
  return focusedName() == name;
}

}  // namespace kestrava::test
