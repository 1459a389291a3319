// The settings sheet by keyboard alone, on a fresh book and again after a bank was added from it:
// one round of Tab reaches every control of the sheet, in reading order, and at every stop the
// focused control is inside the sheet and shown whole (not scrolled away, not under its edge).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <set>

#include "../keyboard_walk.h"
#include "account_fixture.h"
#include "logic/ledger_cubit.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Every control of the sheet Tab should reach now: shown, enabled, taking Tab focus.
std::vector<QWidget*> controlsOf(QWidget* panel) {
  std::vector<QWidget*> out;
  for (QWidget* w : panel->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(panel->window()) && !w->focusProxy())
      out.push_back(w);
  }
  return out;
}

// Tabs once round the sheet from the focused control; answers the stops in order. The round
// turns back to the top once, from Save, the sheet's last control.
std::vector<QWidget*> walkRound(QWidget* panel) {
  std::vector<QWidget*> stops{walk::focused()};
  bool turned = false;
  for (int i = 0; i < 80; ++i) {
    QWidget* before = stops.back();
    QWidget* now = walk::tab(panel);
    if (!now || !walk::strayFocus(panel).empty()) {
      ADD_FAILURE() << "the walk left the sheet after " << walk::nameOf(before);
      break;
    }
    if (now == stops.front()) return stops;
    // Read top to bottom, left to right: each stop after the one before it, judged where both
    // stand now (the rows may have scrolled in between).
    if (!walk::readsAfter(before, now, panel)) {
      EXPECT_FALSE(turned) << walk::nameOf(now) << " comes before " << walk::nameOf(before) << " on the sheet";
      EXPECT_EQ(walk::nameOf(before), "formSave") << "the walk turns back to the top from " << walk::nameOf(before);
      turned = true;
    }
    if (std::find(stops.begin(), stops.end(), now) != stops.end()) {
      ADD_FAILURE() << walk::nameOf(now) << " met twice before the walk came round";
      return stops;
    }
    stops.push_back(now);
  }
  ADD_FAILURE() << "the walk did not come round";
  return stops;
}

void expectEveryControlMet(QWidget* panel, const std::vector<QWidget*>& stops) {
  const std::set<QWidget*> met(stops.begin(), stops.end());
  for (QWidget* w : controlsOf(panel)) EXPECT_TRUE(met.count(w)) << walk::nameOf(w) << " is never reached by Tab";
}

}  // namespace

TEST(SettingsWalk, OneTabRoundReachesEveryControlInReadingOrderBeforeAndAfterABankIsAdded) {
  for (const QSize size : {QSize(1280, 720), QSize(360, 600)}) {
    for (const char* language : {"en", "ml"}) {
      const QString lang = QString::fromLatin1(language);
      SCOPED_TRACE(lang.toStdString() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      StandIn s;
      ASSERT_TRUE(s.started);
      AccountRoot root(s.build(patientTimeouts()), lang, size);
      ASSERT_TRUE(root.openSettings());
      ASSERT_TRUE(root.waitShown("signIn"));
      Overlay* o = Overlay::of(root.find(QStringLiteral("BusinessForm")));
      ASSERT_NE(o, nullptr);
      QWidget* panel = o->panel();
      // A fresh book has no name yet: the name field holds the focus.
      ASSERT_TRUE(root.waitFocus(QStringLiteral("businessName")) ||
                  (root.window().focusWidget() && root.window().focusWidget()->parentWidget() &&
                   root.window().focusWidget()->parentWidget()->objectName() == QLatin1String("businessName")));
      walk::keepActive(panel);
      const std::vector<QWidget*> fresh = walkRound(panel);
      expectEveryControlMet(panel, fresh);
      std::set<std::string> names;
      for (QWidget* w : fresh) names.insert(walk::nameOf(w));
      for (const char* want : {"addAccount", "exportBackup", "restoreBackup", "signIn", "formCancel", "formSave"})
        EXPECT_TRUE(names.count(want)) << want << " not on the walk";

      // "Add bank account" by keyboard; the new bank's row joins the walk.
      ASSERT_TRUE(walk::tabTo(panel, QStringLiteral("addAccount")));
      walk::press(Qt::Key_Space);
      ASSERT_TRUE(waitFor([&] { return root.find(QStringLiteral("accountNameOverlay")) != nullptr; }));
      QTest::keyClicks(walk::focused(), QStringLiteral("State Bank"));
      walk::press(Qt::Key_Return);
      ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().openAccounts().size() == 2; }));
      ASSERT_TRUE(root.waitGone(QStringLiteral("accountNameOverlay")));
      ASSERT_TRUE(waitFor([&] { return walk::focused() && panel->isAncestorOf(walk::focused()); }))
          << walk::nameOf(walk::focused());
      // On round to the top, then one whole round from there.
      for (int i = 0; i < 80 && walk::focused() != fresh.front(); ++i) ASSERT_TRUE(walk::tab(panel));
      ASSERT_EQ(walk::focused(), fresh.front());
      const std::vector<QWidget*> banked = walkRound(panel);
      expectEveryControlMet(panel, banked);
      EXPECT_GT(banked.size(), fresh.size()) << "the bank's row is not on the walk";
    }
  }
}
