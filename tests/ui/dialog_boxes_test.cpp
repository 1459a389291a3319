// The question boxes and the party page's title buttons in the program's window, in both languages
// at a wide and a phone size: texts and buttons inside the box's margins, the buttons on one line
// at its end in their order, the keyboard starting where each question says and kept among its
// buttons. Pictures: <build>/screenshots/dialog_boxes/*.png.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "screens/screens_fixture.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/screens/party_screen.h"

namespace kestrava::testing {
namespace {

template <class T>
QCoro::Task<> keepAnswer(QCoro::Task<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}

QRect inBox(QWidget* box, QWidget* w) { return QRect(w->mapTo(box, QPoint(0, 0)), w->size()); }

// The box keeps 24 px round its parts and 16 below them, `first` at the top; `buttons` stand on
// one line after `text`, none wider than its label asks, left to right in that order, the last at
// the box's end.
void expectBoxLaidOut(QWidget* box, QWidget* first, QWidget* text, const std::vector<QPushButton*>& buttons) {
  const QRect inner = box->rect().marginsRemoved(QMargins(24, 24, 24, 16));
  EXPECT_TRUE(inner.contains(inBox(box, text))) << text->objectName().toStdString();
  EXPECT_EQ(inBox(box, first).top(), inner.top());
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(buttons[i]->objectName().toStdString());
    const QRect r = inBox(box, buttons[i]);
    EXPECT_TRUE(buttons[i]->isVisible());
    EXPECT_TRUE(inner.contains(r));
    EXPECT_LE(r.width(), buttons[i]->sizeHint().width());
    EXPECT_GT(r.top(), inBox(box, text).bottom());
    if (i > 0) {
      EXPECT_GT(r.left(), inBox(box, buttons[i - 1]).right());
      EXPECT_EQ(r.center().y(), inBox(box, buttons[i - 1]).center().y());
    }
  }
  EXPECT_EQ(inBox(box, buttons.back()).right(), inner.right());
}

QWidget* focused(ScreensBook& b) { return b.window()->focusWidget(); }

void tab(ScreensBook& b, bool back = false) {
  QTest::keyClick(focused(b), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
}

struct Setting {
  const char* lang;
  QSize size;
};
const Setting kSettings[] = {
    {"en", QSize(1280, 720)}, {"ml", QSize(1280, 720)}, {"en", QSize(400, 800)}, {"ml", QSize(400, 800)}};

QString tagOf(const Setting& s) {
  return QStringLiteral("%1_%2x%3").arg(QLatin1String(s.lang)).arg(s.size.width()).arg(s.size.height());
}

TEST(DialogBoxes, QuestionsLaidOutInTheirBoxAndAnsweredByKeyboard) {
  for (const Setting& setting : kSettings) {
    const QString tag = tagOf(setting);
    SCOPED_TRACE(tag.toStdString());
    ScreensBook b(setting.size, QLatin1String(setting.lang));
    const AppLocalizations& t = appLocalizations(QLatin1String(setting.lang) == QLatin1String("ml"));
    QWidget* shell = b.shell();
    ASSERT_NE(shell, nullptr);

    // A question whose yes cannot be taken back starts on Cancel; Tab keeps to the two buttons.
    std::optional<bool> yes;
    keepAnswer(confirmAction(shell, t.replaceBook(), t.replaceBookQuestion(), t.notNow(), true), &yes);
    auto* alert = b.shown<QWidget>(QStringLiteral("alertDialog"));
    ASSERT_NE(alert, nullptr);
    b.settle();
    auto* cancel = alert->findChild<QPushButton*>(QStringLiteral("confirmCancel"));
    auto* ok = alert->findChild<QPushButton*>(QStringLiteral("confirmOk"));
    ASSERT_TRUE(cancel && ok);
    EXPECT_EQ(cancel->text(), t.notNow());
    auto* message = alert->findChild<QLabel*>(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    expectBoxLaidOut(alert, message, message, {cancel, ok});
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("dialog_boxes/question_") + tag));
    EXPECT_EQ(focused(b), cancel);
    tab(b);
    EXPECT_EQ(focused(b), ok);
    tab(b);
    EXPECT_EQ(focused(b), cancel);
    tab(b, true);
    EXPECT_EQ(focused(b), ok);
    QTest::keyClick(ok, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return yes.has_value(); }));
    EXPECT_TRUE(*yes);
    ASSERT_TRUE(waitFor([&] { return openOverlays(b.window()).isEmpty(); }));

    // An entry that cannot be deleted says why, with one button that has the keyboard.
    bool over = false;
    auto blocked = [](QWidget* c, QString why, bool* done) -> QCoro::Task<> {
      co_await confirmAndDelete(c, why, {});
      *done = true;
    };
    blocked(shell, t.billInProgress(QStringLiteral("Ravi")), &over);
    alert = b.shown<QWidget>(QStringLiteral("alertDialog"));
    ASSERT_NE(alert, nullptr);
    b.settle();
    ok = alert->findChild<QPushButton*>(QStringLiteral("confirmOk"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), t.ok());
    message = alert->findChild<QLabel*>(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    expectBoxLaidOut(alert, message, message, {ok});
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("dialog_boxes/blocked_") + tag));
    QTest::keyClick(focused(b), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return over; }));

    // The amount: a letter is refused in the box and loses nothing; Exact, Cancel, Save in turn.
    std::optional<std::optional<int64_t>> amount;
    keepAnswer(askFinalAmount(shell, 12345, 12000), &amount);
    auto* box = b.shown<QWidget>(QStringLiteral("amountDialog"));
    ASSERT_NE(box, nullptr);
    b.settle();
    auto* field = box->findChild<QLineEdit*>(QStringLiteral("finalAmount"));
    auto* exact = box->findChild<QPushButton*>(QStringLiteral("exactButton"));
    auto* amountCancel = box->findChild<QPushButton*>(QStringLiteral("amountCancel"));
    auto* save = box->findChild<QPushButton*>(QStringLiteral("amountSave"));
    ASSERT_TRUE(field && exact && amountCancel && save);
    EXPECT_EQ(focused(b), field);
    QTest::keyClicks(field, QStringLiteral("12a"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* error = box->findChild<QLabel*>(QStringLiteral("amountError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), t.enterValidNumber());
    EXPECT_FALSE(amount.has_value());
    EXPECT_EQ(field->text(), QStringLiteral("12a"));
    b.settle();
    QLabel* caption = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>())
      if (l->text() == t.finalAmount()) caption = l;
    ASSERT_NE(caption, nullptr);
    expectBoxLaidOut(box, caption, field, {exact, amountCancel, save});
    EXPECT_TRUE(inBox(box, error).bottom() < inBox(box, save).top());
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("dialog_boxes/amount_error_") + tag));
    for (QWidget* next :
         {static_cast<QWidget*>(exact), static_cast<QWidget*>(amountCancel), static_cast<QWidget*>(save)}) {
      tab(b);
      EXPECT_EQ(focused(b), next);
    }
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("130"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return amount.has_value(); }));
    ASSERT_TRUE(amount->has_value());
    EXPECT_EQ(**amount, 13000);
  }
}

TEST(DialogBoxes, PartyTitleButtonsWalkedByTab) {
  for (const Setting& setting : kSettings) {
    const QString tag = tagOf(setting);
    SCOPED_TRACE(tag.toStdString());
    ScreensBook b(setting.size, QLatin1String(setting.lang));
    const std::string ravi = b.addParty("Ravi Kumar");
    screens::PartyScreen* page = screens::openPartyPage(b.window(), b.gen(), ravi);
    ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
    b.settle();
    std::vector<QToolButton*> buttons;
    for (const char* key : {"partyBack", "shareStatement", "editParty", "deleteParty"}) {
      auto* w = page->findChild<QToolButton*>(QLatin1String(key));
      ASSERT_NE(w, nullptr) << key;
      EXPECT_TRUE(w->isVisible()) << key;
      buttons.push_back(w);
    }
    // One size and one line, inside the page.
    for (QToolButton* w : buttons) {
      EXPECT_EQ(w->size(), buttons.front()->size()) << w->objectName().toStdString();
      EXPECT_EQ(inBox(page, w).center().y(), inBox(page, buttons.front()).center().y());
      EXPECT_TRUE(page->rect().contains(inBox(page, w)));
    }
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("dialog_boxes/party_title_") + tag));
    buttons.front()->setFocus(Qt::TabFocusReason);
    for (size_t i = 1; i < buttons.size(); ++i) {
      tab(b);
      EXPECT_EQ(focused(b), buttons[i]) << i;
    }
    tab(b, true);
    EXPECT_EQ(focused(b), buttons[buttons.size() - 2]);
    // Space on the back button closes the page.
    buttons.front()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons.front(), Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return b.window()->findChild<screens::PartyScreen*>() == nullptr; }));
  }
}

}  // namespace
}  // namespace kestrava::testing
