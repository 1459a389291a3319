// The sale and payment forms by keyboard alone, at 1280 × 720 and at the smallest window: at every
// stop that draws the focus ring (the sale's total, the account chips, "Pending" among them) the
// form's rows are scrolled so the ring lies whole in their viewport and in every strip around the
// control.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "../forms/forms_fixture.h"
#include "../keyboard_walk.h"
#include "../ring_checks.h"
#include "ui/forms/form_field.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/trade_form.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Opens the form filled so that every stop named in `wanted` shows; null when that failed.
using RingedFormOpener = std::function<QWidget*(FormsBook&)>;

QWidget* openRingedSale(FormsBook& b) {
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 100);
  const std::string ravi = b.addParty("Ravi");
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
  if (!f) return nullptr;
  ChoiceField* item = f->itemField();
  for (int i = 0; i < item->combo()->count(); ++i)
    if (item->combo()->itemData(i).toString().toStdString() == onion) item->combo()->setCurrentIndex(i);
  b.type(QStringLiteral("quantity"), QStringLiteral("10"));
  b.type(QStringLiteral("rate"), QStringLiteral("100"));
  // ₹995 of ₹1,000: the account chip and the round-off choice show.
  b.type(QStringLiteral("paid"), QStringLiteral("995"));
  if (!waitFor([&] {
        QWidget* c = f->findChild<QWidget*>(QStringLiteral("restPending"));
        return c && c->isVisible();
      }))
    return nullptr;
  return f;
}

QWidget* openRingedPayment(FormsBook& b) {
  const std::string ravi = b.addParty("Ravi", -20000);
  b.addBank("SBI");
  auto* f = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(ravi), -20000));
  if (!f) return nullptr;
  b.type(QStringLiteral("amount"), QStringLiteral("700"));
  return f;
}

}  // namespace

TEST(TradeFormRing, EveryStopOfTheSaleAndPaymentFormsShowsItsRingWhole) {
  struct Form {
    const char* name;
    RingedFormOpener open;
    std::vector<const char*> wanted;
  };
  const std::vector<Form> forms = {{"sale", openRingedSale, {"totalButton", "accountChip", "restPending"}},
                                   {"payment", openRingedPayment, {"accountChip"}}};
  for (const Form& form : forms) {
    for (const QSize size : {QSize(1280, 720), QSize(360, 600)}) {
      for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
        const QString tag =
            QStringLiteral("%1_%2_%3x%4").arg(QLatin1String(form.name), lang).arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        FormsBook b(size, lang);
        QWidget* f = form.open(b);
        ASSERT_NE(f, nullptr);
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
            if (now->objectName() == QLatin1String(form.wanted.front())) b.shot(QStringLiteral("trades/ring_") + tag);
          }
          if (now == first) break;
        }
        for (const char* want : form.wanted) EXPECT_TRUE(ringed.count(want)) << want << " not met with its ring";
      }
    }
  }
}
