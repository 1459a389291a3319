// The sale form by keyboard alone, at 1280 × 720 and at the smallest window: at every stop that
// draws the focus ring (the total, the account chip, "Pending" among them) the form's rows are
// scrolled so the ring lies whole in their viewport and in every strip around the control.
#include <gtest/gtest.h>

#include <set>

#include "../forms/forms_fixture.h"
#include "../keyboard_walk.h"
#include "../ring_checks.h"
#include "ui/forms/form_field.h"
#include "ui/forms/trade_form.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

TEST(TradeFormRing, EveryStopOfTheSaleFormShowsItsRingWhole) {
  for (const QSize size : {QSize(1280, 720), QSize(360, 600)}) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
      SCOPED_TRACE(lang.toStdString() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      FormsBook b(size, lang);
      const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 100);
      const std::string ravi = b.addParty("Ravi");
      auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
      ASSERT_NE(f, nullptr);
      ChoiceField* item = f->itemField();
      for (int i = 0; i < item->combo()->count(); ++i)
        if (item->combo()->itemData(i).toString().toStdString() == onion) item->combo()->setCurrentIndex(i);
      b.type(QStringLiteral("quantity"), QStringLiteral("10"));
      b.type(QStringLiteral("rate"), QStringLiteral("100"));
      // ₹995 of ₹1,000: the account chip and the round-off choice show.
      b.type(QStringLiteral("paid"), QStringLiteral("995"));
      ASSERT_TRUE(waitFor([&] {
        QWidget* c = f->findChild<QWidget*>(QStringLiteral("restPending"));
        return c && c->isVisible();
      }));
      Overlay* o = Overlay::of(f);
      ASSERT_NE(o, nullptr);
      QWidget* panel = o->panel();
      walk::keepActive(panel);
      QWidget* first = walk::focused();
      ASSERT_NE(first, nullptr);
      std::set<std::string> ringed;
      for (int i = 0; i < 60; ++i) {
        QWidget* now = walk::tab(panel);
        ASSERT_NE(now, nullptr);
        if (FocusRing::wantsRing(now)) {
          EXPECT_TRUE(waitFor([] { return ringNotWhole().empty(); })) << ringNotWhole();
          ringed.insert(walk::nameOf(now));
          if (now->objectName() == QLatin1String("totalButton"))
            b.shot(QStringLiteral("trades/ring_total_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()));
        }
        if (now == first) break;
      }
      for (const char* want : {"totalButton", "accountChip", "restPending"})
        EXPECT_TRUE(ringed.count(want)) << want << " not met with its ring";
    }
  }
}
