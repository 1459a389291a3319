// The paid-with sheet leaves the trader's cursor where it is: a new ledger state (a sync, a write
// elsewhere) neither moves the focus to the empty last amount nor loses what is being typed; the
// last amount takes the focus only when its row is first shown empty. A renamed account still
// shows at once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "purchase_fixture.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;

TEST(PaidWithFocus, ANewLedgerStateLeavesTheCursorWhereItIs) {
  Root root(QSize(1280, 720));
  passGate(root);
  LedgerCubit& ledger = root.gen().ledger();
  const std::string sbi = test::wait(ledger.addAccount("SBI"));
  const std::string coop = test::wait(ledger.addAccount("Co-op"));
  ASSERT_TRUE(waitFor([&] { return ledger.state().openAccounts().size() == 3; }));
  std::optional<QCoro::Task<std::optional<std::vector<PaidWithRow>>>> task;
  task.emplace(showPaidWith(&root.window(), ledger, 100000, {{kCashAccount, ""}, {sbi, ""}}));
  PaidWithForm* form = nullptr;
  ASSERT_TRUE(waitFor([&] { return (form = root.window().findChild<PaidWithForm*>()) && form->isVisible(); }));
  auto field = [&](int i) { return form->findChild<QLineEdit*>(QStringLiteral("payAmount%1").arg(i)); };

  // Shown empty, the last amount is ready for typing.
  ASSERT_TRUE(waitFor([&] { return root.window().focusWidget() == field(1); }));
  QTest::keyClicks(field(1), QStringLiteral("250"));
  // Another account's row: its amount takes the focus.
  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("addSplit")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return field(2) && root.window().focusWidget() == field(2); }));
  // Back in the first amount, the cursor after "2".
  field(1)->setFocus(Qt::MouseFocusReason);
  field(1)->setCursorPosition(1);

  struct Change {
    const char* what;
    std::function<void()> write;
  };
  const Change changes[] = {
      {"a party added elsewhere", [&] { test::wait(ledger.addParty(PartiesCompanion::insert("Ravi"))); }},
      {"an account renamed elsewhere",
       [&] {
         Account renamed = *ledger.state().account(coop);
         renamed.name = "Co-op Bank";
         test::wait(ledger.updateAccount(renamed));
       }},
  };
  int states = 0;
  QObject::connect(&ledger, &StateHolderBase::changed, form, [&] { ++states; });
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const int before = states;
    c.write();
    ASSERT_TRUE(waitFor([&] { return states > before; }));
    QTest::qWait(20);
    QCoreApplication::processEvents();
    QWidget* focus = root.window().focusWidget();
    EXPECT_EQ(focus, field(1)) << (focus ? focus->objectName().toStdString() : "<none>");
    ASSERT_TRUE(field(1));
    EXPECT_EQ(field(1)->text(), QStringLiteral("250"));
    EXPECT_EQ(field(1)->cursorPosition(), 1);
    EXPECT_EQ(field(2)->text(), QString());
  }
  // The rename shows in the third row's list.
  auto* box = form->findChild<QComboBox*>(QStringLiteral("payAccount2"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->currentText(), QStringLiteral("Co-op Bank"));
  // Typing goes on where the cursor was.
  QTest::keyClicks(root.window().focusWidget(), QStringLiteral("0"));
  EXPECT_EQ(field(1)->text(), QStringLiteral("2050"));
  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("paidWithCancel")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
}
