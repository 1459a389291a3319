// Confirmations, the amount dialogs, the number check and the form presentation by window width.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>

#include "domain/rows.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/period_cubit.h"
#include "shell_fixture.h"
#include "ui/app_window.h"
#include "ui/controls/balance_text.h"
#include "ui/controls/date_field.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/round_letter.h"
#include "ui/controls/round_off_line.h"
#include "ui/controls/two_row_chips.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// A shown window for dialogs to open on, in English unless `ml` is true. The theme is built before
// the window is shown. A test opens a question on `window`, then reaches its parts through `find`,
// which looks in the topmost open overlay.
struct DialogHost {
  AppWindow window;
  explicit DialogHost(QSize size = QSize(1280, 720), bool ml = false) {
    theme::buildTheme(*qApp);
    window.setLocalizations(appLocalizations(ml));
    window.resize(size);
    window.show();
  }
  Overlay* top() {
    auto list = openOverlays(&window);
    return list.isEmpty() ? nullptr : list.back();
  }
  // In the topmost open overlay: closed ones linger until their deferred delete.
  template <class T>
  T* find(const char* name) {
    // Answers nullptr both when no overlay is open and when the topmost one has no such child, so
    // a test that uses the result unchecked must already have its dialog open.
    Overlay* o = top();
    return o ? o->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
};

// Empty while the question is still open, filled once its task has finished. Tests reset it with
// `a = {}` before each new question, or the earlier answer would satisfy the next check.
template <class T>
struct DialogAnswer {
  std::optional<T> value;
};

// A QCoro task starts running at the call and goes on after the returned task is dropped. A
// question that needs no dialog has therefore answered by the caller's next line. The task is
// taken by value so that this coroutine keeps it alive; `out` must outlive the answer.
template <class T>
QCoro::Task<> captureAnswer(QCoro::Task<T> task, DialogAnswer<T>* out) {
  out->value = co_await std::move(task);
}

}  // namespace

TEST(Dialogs, WindowSizeTests) {
  EXPECT_TRUE(isPhoneSize({1000, 600}));
  EXPECT_FALSE(isPhoneSize({640, 640}));
  // A default QSize is -1 by -1, so a bare "smaller than" test on a side would wrongly count it as
  // a phone.
  EXPECT_FALSE(isPhoneSize(QSize()));
  EXPECT_TRUE(isWideSize({840, 500}));
  EXPECT_FALSE(isWideSize({839, 900}));
  // Both limits are inclusive and both must hold: 960 by 680 fits, while one pixel less in height
  // or in width does not, however large the other side is.
  EXPECT_TRUE(purchasePanelFitsSize({960, 680}));
  EXPECT_FALSE(purchasePanelFitsSize({960, 679}));
  EXPECT_FALSE(purchasePanelFitsSize({959, 900}));
}

TEST(Dialogs, FormSheetIsADialogFrom840Wide) {
  // The two sides of the limit: 840 is the first width that gets a dialog, 839 the last that gets
  // a bottom sheet.
  for (const int width : {840, 839}) {
    DialogHost h(QSize(width, 700));
    DialogAnswer<QVariant> a;
    auto* form = plainPage(QStringLiteral("form"));
    captureAnswer(showFormSheet(&h.window, form), &a);
    Overlay* o = h.top();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->placement(), width == 840 ? Overlay::Placement::dialog : Overlay::Placement::bottomSheet);
    if (width == 840) {
      EXPECT_LE(o->panel()->width(), 520);
    }
    // The value passed here comes back as the sheet's answer, and at once: the check below runs
    // without any turn of the event loop.
    closeFormSheet(form, 42);
    ASSERT_TRUE(a.value);
    EXPECT_EQ(a.value->toInt(), 42);
  }
}

TEST(Dialogs, ConfirmAnswersAndDismissals) {
  DialogHost h;
  DialogAnswer<bool> a;
  captureAnswer(confirmRoundOff(&h.window, 5000), &a);
  ASSERT_TRUE(a.value);  // no dialog for exactly 50 rupees
  EXPECT_TRUE(*a.value);
  EXPECT_EQ(h.top(), nullptr);

  a = {};
  // Amounts are in paise. One paisa past the limit asks, and the negative sign shows that the size
  // of the round off counts, not its direction.
  captureAnswer(confirmRoundOff(&h.window, -5001), &a);
  ASSERT_NE(h.top(), nullptr);
  EXPECT_EQ(h.find<QLabel>("alertMessage")->text(), QString::fromUtf8("Round off is −₹50.01. Save anyway?"));
  QTest::mouseClick(h.find<QPushButton>("confirmOk"), Qt::LeftButton);
  ASSERT_TRUE(a.value);
  EXPECT_TRUE(*a.value);

  // Escape and a click outside answer false.
  a = {};
  captureAnswer(confirmDelete(&h.window), &a);
  // The key goes to the yes button itself, so the false answer also shows that Escape is not taken
  // as a press of the button it lands on.
  QTest::keyClick(h.find<QPushButton>("confirmOk"), Qt::Key_Escape);
  ASSERT_TRUE(a.value);
  EXPECT_FALSE(*a.value);
  a = {};
  captureAnswer(confirmDelete(&h.window), &a);
  QTest::mouseClick(h.top(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(a.value);
  EXPECT_FALSE(*a.value);
}

TEST(Dialogs, OverStockAndCountedDays) {
  DialogHost h;
  Item item;
  item.nameEn = "Coconut";
  item.nameMl = "തേങ്ങ";
  DialogAnswer<bool> a;
  // An excess of 0.0004 over the stock of 10 passes without a question, while 0.001 below asks.
  // Tiny differences in a floating-point quantity must not stop a sale.
  captureAnswer(confirmOverStock(&h.window, item, 10, 10.0004), &a);
  ASSERT_TRUE(a.value);
  EXPECT_TRUE(*a.value);
  a = {};
  captureAnswer(confirmOverStock(&h.window, item, 10, 10.001), &a);
  ASSERT_FALSE(a.value);
  EXPECT_EQ(h.find<QLabel>("alertMessage")->text(), "Only 10 kg of Coconut in stock. Save anyway?");
  h.top()->dismiss();
  EXPECT_FALSE(*a.value);

  const QDate d1(2026, 3, 5), d2(2026, 3, 6);
  auto counted = [&](const QDate& d) { return d == d1 || d == d2; };
  a = {};
  // A missing date cannot be a counted day, so a list holding nothing else answers yes without a
  // dialog.
  captureAnswer(confirmCounted(&h.window, {std::nullopt}, counted), &a);
  EXPECT_TRUE(a.value && *a.value);
  a = {};
  // Both days are counted and the missing date is passed over. The message names Mar 6, though Mar
  // 5 is the earlier day.
  captureAnswer(confirmCounted(&h.window, {std::nullopt, d2, d1}, counted), &a);
  ASSERT_NE(h.top(), nullptr);
  EXPECT_TRUE(h.find<QLabel>("alertMessage")->text().startsWith("Cash for Mar 6, 2026"));
  h.top()->dismiss();

  // A blocked reason shows only the reason and deletes nothing.
  bool deleted = false;
  bool finished = false;
  // The captures live in the lambda object, not in the coroutine's frame, so the lambda is kept in
  // a named variable that outlasts the wait for the click.
  auto body1 = [&]() -> QCoro::Task<> {
    // `d1` is a counted day as well, yet the reason is what shows: a blocked entry is never asked
    // about its day, and OK merely ends the task.
    co_await confirmAndDelete(
        &h.window, QStringLiteral("In use"),
        [&deleted]() -> QCoro::Task<> {
          deleted = true;
          co_return;
        },
        d1, counted);
    finished = true;
  };
  body1();
  EXPECT_EQ(h.find<QLabel>("alertMessage")->text(), "In use");
  QTest::mouseClick(h.find<QPushButton>("confirmOk"), Qt::LeftButton);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(deleted);
}

TEST(Dialogs, AmountDialog) {
  DialogHost h(QSize(1280, 720), true);
  // Two layers: the outer optional says the dialog has closed, the inner one holds the amount and
  // is empty after Cancel. This keeps a saved 0 apart from no amount.
  DialogAnswer<std::optional<int64_t>> a;
  auto run = [](QCoro::Task<std::optional<int64_t>> t, DialogAnswer<std::optional<int64_t>>* out) -> QCoro::Task<> {
    out->value = co_await std::move(t);
  };
  run(askFinalAmount(&h.window, 12345, 12000), &a);
  auto* field = h.find<QLineEdit>("finalAmount");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "123.45");
  EXPECT_EQ(field->selectedText(), "123.45");
  // The whole starting text is selected, so typing replaces 123.45 instead of adding to it. Three
  // decimals are then refused, as paise allow two.
  QTest::keyClicks(field, "12.345");
  QTest::mouseClick(h.find<QPushButton>("amountSave"), Qt::LeftButton);
  EXPECT_FALSE(a.value);  // stays open with its message
  EXPECT_EQ(h.find<QLabel>("amountError")->text(), QString::fromUtf8("ശരിയായ സംഖ്യ നൽകുക"));
  field->setText("0");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(a.value);
  EXPECT_EQ(**a.value, 0);

  a = {};
  run(askFinalAmount(&h.window, 12345, 12000), &a);
  // Exact does not read the field: text that Save would refuse is ignored and the third argument,
  // 12000, is the answer.
  h.find<QLineEdit>("finalAmount")->setText("rubbish");
  QTest::mouseClick(h.find<QPushButton>("exactButton"), Qt::LeftButton);
  ASSERT_TRUE(a.value);
  EXPECT_EQ(**a.value, 12000);

  a = {};
  run(askFinalAmount(&h.window, 12345, 12000), &a);
  QTest::mouseClick(h.find<QPushButton>("amountCancel"), Qt::LeftButton);
  ASSERT_TRUE(a.value);
  EXPECT_FALSE(a.value->has_value());
}

TEST(Dialogs, NumberValidator) {
  DialogHost h;
  // The validator answers nullopt for accepted text and the message to show otherwise. By default
  // blanks, words and negative numbers are refused, and a comma is taken.
  const auto plain = numberValidator(&h.window);
  EXPECT_EQ(plain("  "), "Required");
  EXPECT_EQ(plain("abc"), "Enter a valid number");
  EXPECT_EQ(plain("-2"), "Enter a valid number");
  EXPECT_EQ(plain("1,5"), std::nullopt);
  // The flags one by one: the second argument lets negatives through, the fourth set to false lets
  // a blank through, and the third refuses more than two decimals.
  EXPECT_EQ(numberValidator(&h.window, true)("-2"), std::nullopt);
  EXPECT_EQ(numberValidator(&h.window, false, false, false)(" "), std::nullopt);
  EXPECT_EQ(numberValidator(&h.window, false, true)("1.234"), "Enter a valid number");
  // The validator keeps the language it was made in.
  h.window.setLocalizations(appLocalizations(true));
  EXPECT_EQ(plain(""), "Required");
}

TEST(Controls, BalanceLetterTagsAndRoundOff) {
  DialogHost h;
  auto* owes = new BalanceText(12345, false, &h.window);
  EXPECT_EQ(owes->wordText(), "Owes you");
  EXPECT_EQ(owes->colour(), theme::green);
  auto* owe = new BalanceText(-12345, false, &h.window);
  // The amount reads the same in both directions; the word beside it tells who owes whom.
  EXPECT_EQ(owe->amountText(), owes->amountText());
  EXPECT_EQ(owe->wordText(), "You owe");
  auto* settled = new BalanceText(0, true, &h.window);
  EXPECT_EQ(settled->amountText(), QString::fromUtf8("—"));
  EXPECT_EQ(settled->wordText(), "Settled");
  h.window.setLocalizations(appLocalizations(true));
  EXPECT_EQ(settled->wordText(), QString::fromUtf8("തീർന്നു"));

  EXPECT_EQ(RoundLetter::letterOf(""), "?");
  // The first letter keeps its vowel sign. Cutting after one QChar would give the bare consonant,
  // a different syllable.
  EXPECT_EQ(RoundLetter::letterOf(QString::fromUtf8("കുമാർ")), QString::fromUtf8("കു"));
  EXPECT_EQ(RoundLetter::letterOf("ravi"), "R");

  auto* line = new RoundOffLine(0, false, theme::TextStyle::labelMedium, &h.window);
  EXPECT_FALSE(line->isVisibleTo(&h.window));
  // The same widget changes its object name with its state, so a lookup by name must use the one
  // for the current values.
  line->setValues(0, true);
  EXPECT_EQ(line->objectName(), "roundOffReset");
  line->setValues(-250, false);
  EXPECT_EQ(line->objectName(), "roundOffLine");
  EXPECT_EQ(line->text(), QString::fromUtf8("റൗണ്ട് ഓഫ് −₹2.50"));

  std::vector<QWidget*> chips;
  // Chips are dealt to the rows in turn: 0, 2 and 4 above, 1 and 3 below. With the stretch that
  // closes each row the counts are 4 and 3.
  for (int i = 0; i < 5; ++i) chips.push_back(new PillChip(QString::number(i)));
  TwoRowChips strip(chips);
  EXPECT_EQ(strip.row(0)->count(), 4);  // c0 c2 c4 and the stretch
  EXPECT_EQ(strip.row(1)->count(), 3);
  EXPECT_EQ(strip.row(0)->itemAt(1)->widget(), chips[2]);

  // The day comes from the pick and the time from the old value, cut to whole seconds:
  // 14:07:33.450 becomes 14:07:33.
  EXPECT_EQ(DateField::pickedAt(QDate(2026, 3, 5), QDateTime(QDate(2026, 1, 1), QTime(14, 7, 33, 450))),
            QDateTime(QDate(2026, 3, 5), QTime(14, 7, 33)));
}

TEST(Theme, MalayalamFallsBackToNoto) {
  ASSERT_TRUE(theme::loadFonts());
  theme::setInterfaceLanguage(false);
  const QFont f = theme::font(theme::TextStyle::bodyMedium);
  EXPECT_EQ(f.families(), QStringList({"Manrope", "Noto Sans Malayalam"}));
  QFont noto(QStringLiteral("Noto Sans Malayalam"));
  QRawFont raw = QRawFont::fromFont(noto, QFontDatabase::Malayalam);
  EXPECT_EQ(raw.familyName(), "Noto Sans Malayalam");
  EXPECT_TRUE(raw.supportsCharacter(QChar(0x0D15)));
  QRawFont manrope = QRawFont::fromFont(QFont(QStringLiteral("Manrope")));
  EXPECT_EQ(manrope.familyName(), "Manrope");
  // Manrope lacks the Malayalam letter that Noto has just been shown to hold, so the second family
  // in the list is what draws it.
  EXPECT_FALSE(manrope.supportsCharacter(QChar(0x0D15)));
  // A Malayalam label lays out with a real width (shaped glyphs, not boxes of the Latin font).
  QLabel ml(QString::fromUtf8("കെസ്ട്രാവ"));
  ml.setFont(f);
  EXPECT_GT(ml.sizeHint().width(), 40);
}

TEST(Messages, LookupAndValueMessages) {
  // Either separator is understood and the region is dropped. An unsupported language throws
  // rather than falling back to English.
  EXPECT_EQ(lookupAppLocalizations("ml_IN")->localeName(), "ml");
  EXPECT_EQ(lookupAppLocalizations("en-GB")->localeName(), "en");
  EXPECT_THROW(lookupAppLocalizations("ta"), std::invalid_argument);
  EXPECT_TRUE(isSupportedLocale("ml_IN"));
  EXPECT_FALSE(isSupportedLocale("fr"));
  EXPECT_EQ(appLocalizations(false).billOfN(2, 3), "Bill 2 of 3");
  EXPECT_EQ(appLocalizations(true).billOfN(2, 3), QString::fromUtf8("ബിൽ 2 / 3"));
  EXPECT_EQ(appLocalizations(false).billRow("7", "Ravi"), QString::fromUtf8("Bill 7 · Ravi"));
  EXPECT_EQ(supportedLocales(), QStringList({"en", "ml"}));
}

TEST(Controls, DateFieldGoneWhilePickingStopsQuietly) {
  DialogHost h;
  QDateTime changed;
  auto* field = new DateField(
      QDateTime(QDate(2026, 3, 1), QTime(9, 0)), [&](const QDateTime& d) { changed = d; }, &h.window);
  field->show();
  field->openPicker();
  Overlay* o = h.top();
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->findChild<QWidget*>(QStringLiteral("datePicker")), nullptr);
  delete field;  // the picker closes unanswered and the field is not touched again
  QCoreApplication::processEvents();
  EXPECT_TRUE(openOverlays(&h.window).isEmpty());
  EXPECT_FALSE(changed.isValid());

  auto* field2 = new DateField(
      QDateTime(QDate(2026, 3, 1), QTime(9, 0)), [&](const QDateTime& d) { changed = d; }, &h.window);
  field2->openPicker();
  // Finishes the overlay with a date directly, standing in for a click in the calendar; the
  // field's callback has run by the next line.
  h.top()->finish(QDate(2026, 3, 5));
  ASSERT_TRUE(changed.isValid());
  EXPECT_EQ(changed.date(), QDate(2026, 3, 5));
  EXPECT_EQ(changed.time().msec(), 0);
  // A day before 2020 is not taken.
  changed = {};
  field2->openPicker();
  // The last day before the limit: the callback is not called, so `changed` keeps the invalid
  // value it was reset to.
  h.top()->finish(QDate(2019, 12, 31));
  EXPECT_FALSE(changed.isValid());
}

TEST(Controls, PeriodBarChipsCaptionAndPickedRange) {
  DialogHost h;
  PeriodCubit period;
  auto* bar = new PeriodBar(period, nullptr, QMargins(20, 0, 20, 0), &h.window);
  bar->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar->findChild<PillChip*>("periodToday")->isSelected());
  // Today names its day.
  ASSERT_TRUE(bar->caption()->isVisibleTo(bar));
  EXPECT_EQ(bar->caption()->text(),
            format::fmtDate(format::FormatContext::of(format::Lang::en), period.state().range()->start));
  QTest::mouseClick(bar->findChild<PillChip*>("periodAll"), Qt::LeftButton);
  EXPECT_EQ(period.state().type, PeriodType::all);
  EXPECT_FALSE(bar->caption()->isVisibleTo(bar));
  QTest::mouseClick(bar->findChild<PillChip*>("periodWeek"), Qt::LeftButton);
  ASSERT_TRUE(bar->caption()->isVisibleTo(bar));
  // Monday to Sunday: the range's exclusive end is shown as the day before.
  const auto range = period.state().range();
  ASSERT_TRUE(range);
  // When the exclusive end is the first of a month, this passes day 0 and counts on
  // `DateTime::local` to roll back to the last day of the month before.
  EXPECT_TRUE(bar->caption()->text().endsWith(
      format::fmtDate(format::FormatContext::of(format::Lang::en),
                      DateTime::local(range->end.year(), range->end.month(), range->end.day() - 1))));
  QTest::mouseClick(bar->findChild<PillChip*>("periodCustom"), Qt::LeftButton);
  Overlay* o = h.top();
  ASSERT_NE(o, nullptr);
  o->findChild<QCalendarWidget*>("rangeFrom")->setSelectedDate(QDate(2026, 3, 1));
  o->findChild<QCalendarWidget*>("rangeTo")->setSelectedDate(QDate(2026, 3, 10));
  QTest::mouseClick(o->findChild<QPushButton*>("rangeSave"), Qt::LeftButton);
  EXPECT_EQ(period.state().type, PeriodType::custom);
  // Both picked days belong to the range, so the caption ends on Mar 10 itself.
  EXPECT_EQ(bar->caption()->text(), QString::fromUtf8("Mar 1, 2026 – Mar 10, 2026"));
  h.window.setLocalizations(appLocalizations(true));
  EXPECT_EQ(bar->findChild<PillChip*>("periodToday")->text(), QString::fromUtf8("ഇന്ന്"));
}
