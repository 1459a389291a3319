// A restore through the real open dialog on a real X screen with a window manager, by keyboard
// alone, in English and Malayalam. The dialog is a window of its own: once it closes, the
// program's window must take the keys again, the question's buttons by Tab and Return with their
// focus ring, and afterwards Ctrl+N and typing. Keys go through the X server (xdotool) to the
// window with the X focus, as a keyboard sends them. Skipped on other platforms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "data/backup_files.h"
#include "logic/ledger_cubit.h"
#include "support/await_task.h"
#include "ui/file_dialogs.h"
#include "ui/focus_ring.h"
#include "ui/forms/form_rules.h"
#include "ui/home_shell.h"
#include "ui/overlay_host.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_fixture.h"
#include "ui/settings/business_form.h"

using namespace kestrava;

namespace {

namespace kt = kestrava::testing;

QWidget* keyWidget() { return QApplication::focusWidget(); }

std::string keyWidgetName() {
  QWidget* w = keyWidget();
  return w ? w->objectName().toStdString() : "<none>";
}

// xdotool with `args`; the event loop turns meanwhile, so the program reads each key as it comes.
bool xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted()) return false;
  if (!kestrava::test::waitFor([&] { return p.state() == QProcess::NotRunning; })) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A key or chord by xdotool's names ("Tab", "ctrl+n").
bool xkey(const QString& key) { return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key}); }

bool xtype(const QString& text) {
  return xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                  QStringLiteral("2"), text});
}

// One Tab (or Shift+Tab) through the X server; true once the focus moved.
bool xtab(bool back = false) {
  QWidget* from = keyWidget();
  if (!xkey(back ? QStringLiteral("shift+Tab") : QStringLiteral("Tab"))) return false;
  return kestrava::test::waitFor([&] { return keyWidget() != from; });
}

bool xtabTo(const QString& name, bool back = false, int limit = 60) {
  for (int i = 0; i < limit; ++i) {
    if (keyWidget() && keyWidget()->objectName() == name) return true;
    if (!xtab(back)) return false;
  }
  return keyWidget() && keyWidget()->objectName() == name;
}

std::string windowsNow(QWidget& window) {
  auto name = [](QObject* o) {
    return o ? (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName())
                   .toStdString()
             : std::string("<none>");
  };
  QProcess p;
  p.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
  p.waitForFinished();
  std::string out = " active " + name(QApplication::activeWindow()) + " focusWindow " +
                    name(QGuiApplication::focusWindow()) + " modal " + name(QApplication::activeModalWidget()) +
                    " popup " + name(QApplication::activePopupWidget()) + " xfocus " +
                    p.readAll().trimmed().toStdString() + " main " + std::to_string(window.winId());
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible()) out += " shown:" + name(w) + "/" + std::to_string(w->winId()) + (w->isActive() ? "*" : "");
  return out;
}

bool ringOnFocus() {
  QWidget* f = keyWidget();
  FocusRing* ring = f ? FocusRing::of(f) : nullptr;
  return ring && ring->isShown() && ring->target() == f;
}

void shootWholeScreen(QWidget* window, const QString& name) {
  const QString dir = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  QCoreApplication::sendPostedEvents();
  window->repaint();
  QCoreApplication::processEvents();
  window->screen()->grabWindow(0).save(dir + QStringLiteral("/screen_") + name + QStringLiteral(".png"));
}

bool hasAccount(kt::Root& root, const std::string& name) {
  for (const Account& a : root.gen().ledger().state().openAccounts())
    if (a.name == name) return true;
  return false;
}

// From the home shell by keyboard: Settings, Restore, the open dialog, the backup's path typed
// and Return; ends with the question up, the focus inside it and the window active.
QWidget* askRestore(kt::Root& root, const QString& backup) {
  AppWindow& window = root.window();
  QWidget* none = nullptr;
  // The keyboard starts at the farmer field, after the header: Shift+Tab goes back to the gear.
  EXPECT_TRUE(xtabTo(QStringLiteral("settingsButton"), true)) << keyWidgetName();
  if (::testing::Test::HasFailure()) return none;
  EXPECT_TRUE(xkey(QStringLiteral("Return")));
  settings::BusinessForm* form = nullptr;
  EXPECT_TRUE(kestrava::test::waitFor([&] {
    form = root.find<settings::BusinessForm>(QStringLiteral("BusinessForm"));
    return form && form->isVisible() && keyWidget() && form->isAncestorOf(keyWidget());
  })) << keyWidgetName();
  if (::testing::Test::HasFailure()) return none;
  EXPECT_TRUE(xtabTo(QStringLiteral("restoreBackup"))) << keyWidgetName();
  if (::testing::Test::HasFailure()) return none;
  EXPECT_TRUE(xkey(QStringLiteral("Return")));
  // The real open dialog, active over the program's window as the window manager shows it.
  QFileDialog* dialog = kt::openDialog();
  EXPECT_NE(dialog, nullptr);
  if (!dialog) return none;
  EXPECT_TRUE(kestrava::test::waitFor([&] {
    return QApplication::activeWindow() == dialog && qobject_cast<QLineEdit*>(keyWidget()) &&
           dialog->isAncestorOf(keyWidget());
  })) << keyWidgetName();
  if (::testing::Test::HasFailure()) return none;
  EXPECT_TRUE(xtype(backup));
  EXPECT_TRUE(kestrava::test::waitFor([&] {
    auto* field = qobject_cast<QLineEdit*>(keyWidget());
    return field && field->text() == backup;
  }));
  EXPECT_TRUE(xkey(QStringLiteral("Return")));
  QWidget* box = nullptr;
  EXPECT_TRUE(kestrava::test::waitFor([&] {
    box = root.find<QWidget>(QStringLiteral("alertDialog"));
    return box && box->isVisible() && keyWidget() && box->isAncestorOf(keyWidget());
  })) << "the focus is on "
      << keyWidgetName();
  EXPECT_TRUE(kestrava::test::waitFor([&] { return QApplication::activeWindow() == &window; }))
      << "the program's window is not active after the open dialog" << windowsNow(window);
  return box;
}

}  // namespace

TEST(RealScreen, RestoreThroughTheOpenDialogByKeyboardThenABill) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X screen";
  // Each answer on a window of its own: the bill the Cancel leaves open keeps Tab in the bill.
  for (const char* language : {"en", "ml"})
    for (const bool restoring : {false, true}) {
      const QString lang = QString::fromLatin1(language);
      SCOPED_TRACE(language);
      // The desktop's own dialogs: no file services are given.
      kt::Root root(QSize(1280, 720), lang);
      kt::passGate(root, lang);
      AppWindow& window = root.window();
      ASSERT_TRUE(kestrava::test::waitFor([&] { return window.findChild<HomeShell*>() != nullptr; }));

      // A real backup of the book as it is, then an account the restore takes away again.
      QTemporaryDir files;
      const QString backup = QDir::toNativeSeparators(files.filePath(QStringLiteral("backup.db")));
      kestrava::test::wait(exportBackup(root.gen().database(), files.path(), forms::toDateTime(forms::now()),
                                        QStringLiteral("backup.db")));
      kestrava::test::wait(root.gen().ledger().addAccount("Later"));
      ASSERT_TRUE(kestrava::test::waitFor([&] { return hasAccount(root, "Later"); }));

      // Cancel: the question starts on Cancel with its ring; afterwards the window takes keys.
      if (!restoring) {
        SCOPED_TRACE("cancel");
        QWidget* box = askRestore(root, backup);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(keyWidgetName(), "confirmCancel");
        EXPECT_TRUE(kestrava::test::waitFor(ringOnFocus)) << "no focus ring on " << keyWidgetName();
        shootWholeScreen(&window, QStringLiteral("restore_question_") + lang);
        ASSERT_TRUE(xkey(QStringLiteral("Return")));
        ASSERT_TRUE(kestrava::test::waitFor([&] {
          QWidget* b = root.find<QWidget>(QStringLiteral("alertDialog"));
          return !b || !b->isVisible();
        }));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return keyWidgetName() == "restoreBackup"; })) << keyWidgetName();
        EXPECT_TRUE(hasAccount(root, "Later"));
        // Escape closes the settings; Ctrl+N starts a bill and the party's name goes into it.
        ASSERT_TRUE(xkey(QStringLiteral("Escape")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return openOverlays(&window).isEmpty(); }));
        ASSERT_TRUE(xkey(QStringLiteral("ctrl+n")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return keyWidgetName() == "farmerField"; })) << keyWidgetName();
        ASSERT_TRUE(xtype(QStringLiteral("Suma")));
        auto* farmer = qobject_cast<QLineEdit*>(keyWidget());
        ASSERT_NE(farmer, nullptr);
        ASSERT_TRUE(kestrava::test::waitFor([&] { return farmer->text() == QLatin1String("Suma"); }))
            << farmer->text().toStdString();
        // The name goes again: the bill below starts empty.
        ASSERT_TRUE(xkey(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(xkey(QStringLiteral("BackSpace")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return farmer->text().isEmpty(); }));
      }

      // Restore: Tab moves the ring to the restore button, Return restores the backup.
      if (restoring) {
        SCOPED_TRACE("restore");
        const int generation = root.app->generationNumber();
        QWidget* box = askRestore(root, backup);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(xtab()) << "Tab does nothing in the question";
        EXPECT_EQ(keyWidgetName(), "confirmOk");
        EXPECT_TRUE(kestrava::test::waitFor(ringOnFocus)) << "no focus ring on " << keyWidgetName();
        shootWholeScreen(&window, QStringLiteral("restore_question_ok_") + lang);
        ASSERT_TRUE(xkey(QStringLiteral("Return")));
        ASSERT_TRUE(kestrava::test::waitFor(
            [&] { return root.app->generationNumber() > generation && !root.app->isReopening(); }));
        // The new generation reads the saved session, which these tests have none of: past the gate
        // as before.
        kt::passGate(root, lang);
        ASSERT_TRUE(kestrava::test::waitFor([&] {
          const LedgerState& L = root.gen().ledger().state();
          return L.loaded() && !L.reportsPending() && window.findChild<HomeShell*>();
        }));
        EXPECT_FALSE(hasAccount(root, "Later")) << "the backup was not restored";
      }

      // A bill by keyboard in the restored book.
      if (restoring) {
        SCOPED_TRACE("bill");
        ASSERT_TRUE(kestrava::test::waitFor([&] { return QApplication::activeWindow() == &window; }));
        ASSERT_TRUE(xkey(QStringLiteral("ctrl+n")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return keyWidgetName() == "farmerField"; })) << keyWidgetName();
        PurchaseEntry* form = kt::visibleForm(root);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(xtype(QStringLiteral("Ravi")));
        ASSERT_TRUE(xkey(QStringLiteral("Return")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return form->draft()->state().partyId.has_value(); }));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return keyWidget() == form->codeBox(); })) << keyWidgetName();
        ASSERT_TRUE(xtype(QStringLiteral("45 cc @40")));
        ASSERT_TRUE(xkey(QStringLiteral("Return")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return form->draft()->state().lines.size() == 1; }));
        ASSERT_TRUE(xkey(QStringLiteral("ctrl+Return")));
        ASSERT_TRUE(kestrava::test::waitFor([&] { return kt::liveBills(root) == 1; }));
      }
      for (Overlay* o : openOverlays(&window)) o->dismiss();
    }
}
