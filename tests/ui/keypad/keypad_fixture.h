#pragma once
// The keypad screen on a real book at a phone-class window size, with its keys pressed by name.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include "../purchase/purchase_fixture.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/keypad/keypad_entry_screen.h"

namespace kestrava::testing {

// The two window sizes the keypad is shown at: a phone, and a landscape window under 640 high.
inline const std::vector<QSize>& keypadSizes() {
  static const std::vector<QSize> s{QSize(400, 800), QSize(1000, 600)};
  return s;
}

// The keypad screen the trader sees (a replaced one may linger until its deferred delete).
inline KeypadEntryScreen* keypadOf(Root& root) {
  for (KeypadEntryScreen* s : root.window().findChildren<KeypadEntryScreen*>())
    if (s->isVisible()) return s;
  return nullptr;
}

struct Pad {
  Root root;
  KeypadEntryScreen* s = nullptr;
  explicit Pad(QSize size, const QString& lang = QStringLiteral("en"), bool shellKeypad = true) : root(size) {
    passGate(root, lang);
    s = keypadOf(root);
    if (shellKeypad) {
      EXPECT_NE(s, nullptr);
    }
    QCoreApplication::processEvents();
  }
  PurchaseDraftCubit& holder() { return *s->draft(); }
  const PurchaseDraft& draft() { return s->draft()->state(); }
  LedgerCubit& ledger() { return root.gen().ledger(); }
  // Clicks the control with that object name, as a finger would, and lets deferred work run.
  // The shown control of that name (rows and chips are remade; old ones linger until deleted).
  template <class T = QWidget>
  T* shown(const QString& name) {
    for (T* w : s->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Lets deferred work run: handlers posted by clicks, and the showing of remade rows.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void press(const QString& name) {
    settle();
    auto* k = shown<QAbstractButton>(name);
    ASSERT_NE(k, nullptr) << name.toStdString();
    QTest::mouseClick(k, Qt::LeftButton);
    settle();
  }
  void press(std::initializer_list<const char*> names) {
    for (const char* n : names) press(QString::fromLatin1(n));
  }
  // Opens the party sheet from the farmer row and types `typed` into its search; its search field,
  // or none when the sheet did not open.
  QLineEdit* openPartySheet(const QString& typed) {
    press("farmerRow");
    QLineEdit* search = nullptr;
    const bool open =
        waitFor([&] { return (search = root.window().findChild<QLineEdit*>(QStringLiteral("farmerSearch"))); });
    EXPECT_TRUE(open) << "the party sheet did not open";
    if (search) QTest::keyClicks(search, typed);
    return search;
  }
  // Closes the party sheet opened by openPartySheet, then holds a line's row down until its form
  // opens; false when either step did not happen. The row stays pressed until the form is there,
  // however late the hold's timer runs on a busy machine.
  bool closeSheetAndOpenLineForm(QLineEdit* search, int64_t lineId) {
    QTest::keyClick(search, Qt::Key_Escape);
    if (!waitFor([&] { return openOverlays(&root.window()).isEmpty(); })) return false;
    QWidget* r = nullptr;
    if (!waitFor([&] { return (r = row(lineId)) != nullptr; })) return false;
    QPointer<QWidget> pressed(r);
    QTest::mousePress(r, Qt::LeftButton);
    QWidget* form = nullptr;
    const bool opened = waitFor([&] {
      form = root.window().findChild<QWidget*>(QStringLiteral("lineForm"));
      return form && form->isVisible();
    });
    if (pressed) QTest::mouseRelease(pressed, Qt::LeftButton);
    settle();
    return opened;
  }
  // Holds the control down until its long press has fired.
  void hold(const QString& name) { hold(shown(name)); }
  void hold(QWidget* k) {
    ASSERT_NE(k, nullptr);
    QPointer<QWidget> held(k);
    QSet<QTimer*> running;
    for (QTimer* t : k->findChildren<QTimer*>())
      if (t->isActive()) running.insert(t);
    QTest::mousePress(k, Qt::LeftButton);
    // The timers the press started: the long press has fired once they have, however long a busy
    // machine takes to get there.
    QList<QPointer<QTimer>> started;
    for (QTimer* t : k->findChildren<QTimer*>())
      if (t->isActive() && t->isSingleShot() && !running.contains(t)) started << t;
    EXPECT_FALSE(started.isEmpty()) << "the press started no long-press timer";
    EXPECT_TRUE(waitFor([&] {
      for (const QPointer<QTimer>& t : started)
        if (t && t->isActive()) return false;
      return true;
    }));
    if (held) QTest::mouseRelease(held, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The row of a draft line (the selected one carries the selection's name).
  QWidget* row(int64_t lineId) {
    settle();
    for (QFrame* f : s->findChildren<QFrame*>())
      if (f->isVisible() && f->property("lineId").isValid() && f->property("lineId").toLongLong() == lineId) return f;
    return nullptr;
  }
  void swipe(int64_t lineId) {
    QWidget* r = row(lineId);
    ASSERT_NE(r, nullptr);
    const QPoint from(r->width() - 10, r->height() / 2), to(10, r->height() / 2);
    QTest::mousePress(r, Qt::LeftButton, {}, from);
    QTest::mouseMove(r, to);
    QTest::mouseRelease(r, Qt::LeftButton, {}, to);
    settle();
  }
  // Adds a line through the keys: the weight, then the item key.
  void line(const QString& kg, const char* code) {
    for (QChar c : kg) press(QStringLiteral("key") + c);
    press(QStringLiteral("item") + QString::fromLatin1(code));
  }
  // The top open dialog's button.
  QPushButton* dialogButton(const char* name) {
    const auto open = openOverlays(&root.window());
    return open.isEmpty() ? nullptr : open.back()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // The shown message (the root keeps it shown until the program withdraws it).
  SnackBar* message() {
    for (SnackBar* m : root.window().findChildren<SnackBar*>())
      if (!m->isWithdrawn() && m->isVisible()) return m;
    return nullptr;
  }
  // The offer to undo a removed line lasts a second of real time, which a busy machine can spend
  // on the swipe itself; called before the removal, this keeps the offer open until the test
  // presses Undo or ends it itself.
  QTimer* undoOffer() { return s->findChild<QTimer*>(QStringLiteral("undoOfferTimer")); }
  void holdUndoOffer() {
    QTimer* t = undoOffer();
    if (!t) return;
    t->setInterval(std::chrono::minutes(10));
    if (t->isActive()) t->start();
  }
  QString messageText() { return message() ? message()->text() : QString(); }
};

// The lines as their texts, to compare two drafts.
inline std::vector<std::string> lineTexts(const PurchaseDraft& d) {
  std::vector<std::string> out;
  for (const DraftLine& l : d.lines)
    out.push_back(std::to_string(l.id) + "|" + l.itemId + "|" + l.kg + "|" + l.rate + "|" + l.bags + "|" + l.deduction +
                  "|" + l.bag);
  return out;
}

// Opens a stored bill for editing on the shell's keypad and aims the pad at the edit's screen.
inline void startEdit(Pad& p, const std::string& id) {
  const Bill bill = *p.ledger().state().bill(id);
  editPurchase(shellOf(p.root), p.root.gen(), bill, false);
  ASSERT_TRUE(waitFor([&] {
    KeypadEntryScreen* s = keypadOf(p.root);
    return s && s->draft() && s->draft()->state().billId == id;
  }));
  p.s = keypadOf(p.root);
  Pad::settle();
}

inline void keypadShot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/keypad"));
  saveShot(w, QStringLiteral("keypad/") + name);
}

}  // namespace kestrava::testing
