// Snack bars: one at a time, gone after their time, an action that runs once, a handle that can
// take the bar back, and keyboard focus left where it was.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/wait_for.h"
#include "ui/app_window.h"
#include "ui/overlay_host.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

// Gives each test a real, active window whose page holds one focused line edit. The tests pass
// that field to `showSnack` as the widget the message comes from, and it doubles as the focus that
// a bar must leave alone.
struct Window {
  AppWindow w;
  QLineEdit* field;
  Window() {
    theme::buildTheme(*qApp);
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    field = new QLineEdit;
    field->setObjectName(QStringLiteral("typing"));
    l->addWidget(field);
    w.setPage(page);
    w.resize(800, 600);
    w.show();
    w.activateWindow();
    // Qt reports no focus widget while none of the application's windows is active, so activation
    // is waited for before the field takes the focus.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    field->setFocus();
  }
};

}  // namespace

TEST(SnackHost, ShowsAtTheBottomAndGoesAfterItsTime) {
  Window win;
  // The 150 ms have to outlast the checks down to the first wait, which all need the bar still up.
  SnackHandle h = showSnack(win.field, QStringLiteral("Saved ₹10"), std::nullopt, 150ms, QStringLiteral("savedSnack"));
  ASSERT_TRUE(h.isShown());
  SnackBar* bar = win.w.findChild<SnackBar*>(QStringLiteral("savedSnack"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, currentSnack(&win.w));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("snackText"))->text(), QStringLiteral("Saved ₹10"));
  EXPECT_EQ(bar->actionButton(), nullptr);
  // Bottom of the window, centred, not wider than the window.
  EXPECT_LE(bar->geometry().bottom(), win.w.height());
  // In the 600 high window the bar's top must lie below 300, and its centre within 2 pixels of x =
  // 400.
  EXPECT_GT(bar->geometry().top(), win.w.height() / 2);
  EXPECT_NEAR(bar->geometry().center().x(), win.w.width() / 2, 2);
  // Never takes the focus of the field being typed in.
  EXPECT_EQ(QApplication::focusWidget(), win.field);
  EXPECT_TRUE(kestrava::test::waitFor([&] { return !h.isShown(); }));
  EXPECT_EQ(currentSnack(&win.w), nullptr);
  // The bar object may outlive the moment its handle stops counting as shown, so its removal from
  // the window is waited for separately.
  EXPECT_TRUE(kestrava::test::waitFor([&] { return win.w.findChild<SnackBar*>() == nullptr; }));
}

TEST(SnackHost, ActionRunsOnceAndTakesTheBarAway) {
  Window win;
  int runs = 0;
  // Five seconds is far longer than the test takes, so it is the click that removes the bar, not
  // the time-out.
  SnackHandle h = showSnack(win.field, QStringLiteral("Saved"),
                            SnackAction{QStringLiteral("Undo"), [&] { ++runs; }, QStringLiteral("undoSnack")}, 5s);
  auto* undo = win.w.findChild<QPushButton*>(QStringLiteral("undoSnack"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
  EXPECT_EQ(undo->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(h.isShown());
  // A second press of the same bar (a queued click) does nothing.
  if (SnackBar* bar = win.w.findChild<SnackBar*>()) bar->press();
  // Holds whether the bar was still there to be pressed again or had already been deleted.
  EXPECT_EQ(runs, 1);
}

TEST(SnackHost, ANewMessageReplacesTheOldOneAndItsAction) {
  Window win;
  int undone = 0;
  SnackHandle first =
      showSnack(win.field, QStringLiteral("Saved ₹5"), SnackAction{QStringLiteral("Undo"), [&] { ++undone; }}, 5s);
  // The window's own message line is a separate widget from the bars, so the next bar has two
  // earlier messages to displace.
  win.w.showSnack(QStringLiteral("plain window message"));
  SnackHandle second = showSnack(win.field, QStringLiteral("Line removed"));
  EXPECT_FALSE(first.isShown());
  EXPECT_TRUE(second.isShown());
  EXPECT_FALSE(win.w.snack()->isVisible());
  EXPECT_EQ(currentSnack(&win.w), second.bar());
  // The old handle can no longer reach anything.
  first.withdraw();
  EXPECT_TRUE(second.isShown());
  // Objects given to `deleteLater` stay children until this event is delivered; flushing it here
  // keeps a replaced bar out of the count.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(win.w.findChildren<SnackBar*>().size(), 1);
  // Being replaced drops the Undo action without running it.
  EXPECT_EQ(undone, 0);
}

TEST(SnackHost, WithdrawnBeforeItsTimeAndWithTheWindowsSize) {
  Window win;
  SnackHandle h = showSnack(win.field, QStringLiteral("Bill cleared"), SnackAction{QStringLiteral("Undo"), [] {}}, 5s);
  // Narrower and taller than the first 800x600: a bar still centred on x = 400 would pass the
  // right edge at 500 if it were more than about 200 wide.
  win.w.resize(500, 640);
  QCoreApplication::processEvents();
  SnackBar* bar = h.bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_LE(bar->geometry().right(), win.w.width());
  EXPECT_LE(bar->geometry().bottom(), win.w.height());
  h.withdraw();
  EXPECT_FALSE(h.isShown());
  EXPECT_EQ(currentSnack(&win.w), nullptr);
  hideCurrentSnack(&win.w);  // nothing shown: nothing happens
}

TEST(SnackHost, StaysAboveADialogOpenedAfterIt) {
  Window win;
  SnackHandle h = showSnack(win.field, QStringLiteral("Saved"), std::nullopt, 5s);
  auto* box = new QLabel(QStringLiteral("dialog"));
  Overlay* o = Overlay::show(win.field, box, Overlay::Placement::dialog);
  QCoreApplication::processEvents();
  const auto kids = win.w.children();
  // A bar that was not a direct child of the window would give index -1 and fail here too.
  EXPECT_GT(kids.indexOf(h.bar()), kids.indexOf(o));  // later children paint on top
  o->dismiss();
}

TEST(SnackHost, ABarWhoseWindowGoesIsGoneToo) {
  // Declared outside the block so that the handle outlives the window and its bar.
  SnackHandle h;
  {
    Window win;
    h = showSnack(win.field, QStringLiteral("Saved"), std::nullopt, 5s);
    EXPECT_TRUE(h.isShown());
  }
  EXPECT_FALSE(h.isShown());
  // Withdrawing through a handle whose bar is already destroyed must do nothing.
  h.withdraw();
}
