// The settings sheet opened from the home shell after a language switch shows the keyboard focus
// on its first control, in either language, whichever way the switch and the opening went.
#include <gtest/gtest.h>

#include <QTest>

#include "../purchase/purchase_fixture.h"
#include "logic/business_cubit.h"
#include "ui/focus_ring.h"
#include "ui/settings/business_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Empty when the focus is on `first` and shows there: the ring round a button, the field's own
// focused border (it has the focus in the active window) for a text field.
std::string ringOn(QWidget* first) {
  QWidget* f = focused();
  if (f != first) return "the focus is on " + nameOf(f) + ", not " + nameOf(first);
  if (!first->window()->isActiveWindow()) return "the window is not active";
  if (!FocusRing::wantsRing(first)) return {};
  FocusRing* ring = FocusRing::of(first);
  if (!ring || !ring->isShown() || ring->target() != first) return "no ring round " + nameOf(first);
  return {};
}

}  // namespace

TEST(SettingsRing, TheSheetOpensWithTheFocusShownOnItsFirstControlAfterALanguageSwitch) {
  for (const bool named : {false, true}) {
    for (const bool byMouse : {false, true}) {
      for (const QString& from : {QStringLiteral("en"), QStringLiteral("ml")}) {
        SCOPED_TRACE(std::string(named ? "named" : "no name") + (byMouse ? " mouse" : " keys") + " from " +
                     from.toStdString());
        Root root(QSize(1280, 720));
        passGate(root, from);
        if (named) {
          BusinessInfo info = root.gen().business().state();
          info.businessName = "Anand Traders";
          test::wait(root.gen().business().save(info));
          ASSERT_TRUE(waitFor([&] { return !root.gen().business().state().businessName.empty(); }));
        }
        auto* chip = root.find<QWidget>(QStringLiteral("languageChip"));
        auto* gear = root.find<QWidget>(QStringLiteral("settingsButton"));
        ASSERT_TRUE(chip && gear);
        if (byMouse) {
          QTest::mouseClick(chip, Qt::LeftButton);
        } else {
          chip->setFocus(Qt::TabFocusReason);
          walk::press(Qt::Key_Return);
        }
        ASSERT_TRUE(waitFor([&] { return root.gen().locale().state().locale != from; }));
        walk::settle();
        if (byMouse) {
          QTest::mouseClick(gear, Qt::LeftButton);
        } else {
          walk::press(Qt::Key_Tab);
          ASSERT_EQ(focused(), gear) << nameOf(focused());
          walk::press(Qt::Key_Return);
        }
        settings::BusinessForm* form = nullptr;
        ASSERT_TRUE(waitFor([&] {
          form = root.find<settings::BusinessForm>(QStringLiteral("BusinessForm"));
          return form && form->isVisible();
        }));
        walk::settle();
        QWidget* first = named ? form->findChild<QWidget*>(QStringLiteral("languageChip"))
                               : form->findChild<QLineEdit*>(QStringLiteral("businessName"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ringOn(first), "");
        const QString lang = from == QLatin1String("en") ? QStringLiteral("ml") : QStringLiteral("en");
        if (!byMouse)
          saveShot(&root.window(), QStringLiteral("settings_ring/") + (named ? "named_" : "unnamed_") + lang);
      }
    }
  }
}
