// The settings form on a real temporary book: the bag-rule checks and worked examples, what Save
// writes (only what changed), the short variant, the home shell's settings button, screenshots.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "../../support/await_task.h"
#include "data/sqlite.h"
#include "logic/backup_cubit.h"
#include "logic/bag_rule_cubit.h"
#include "logic/business_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "logic/shop_settings_store.h"
#include "settings_fixture.h"
#include "ui/settings/accounts_section.h"
#include "ui/settings/backup_section.h"

using namespace kestrava;
using namespace kestrava::settings_test;

namespace {

// Edits through key events, as a user would, so the field's own input handling runs;
// QLineEdit::setText would skip the textEdited signal. Backspace removes the whole selection, so
// an empty `text` leaves the field empty. The ASSERT returns from this helper only: when the field
// is missing the test is marked failed but carries on.
void replaceText(SettingsRoot& r, const char* key, const QString& text) {
  auto* edit = r.find<QLineEdit>(QString::fromLatin1(key));
  ASSERT_NE(edit, nullptr) << key;
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// The label is looked up as the field's name plus "Error", so "bagUnit" reads "bagUnitError". A
// hidden label and a missing one both give an empty text, which the tests read as no error; a
// misspelt key therefore looks like a valid field.
QString errorOf(SettingsRoot& r, const char* key) {
  auto* label = r.find<QLabel>(QString::fromLatin1(key) + QStringLiteral("Error"));
  return label && label->isVisibleTo(&r.window()) ? label->text() : QString();
}

// The stored shop settings row, straight from the book.
struct Stored {
  std::string name, phone, place;
  double small, perUnit, threshold, unit;
  std::string rounding;
  int64_t updatedAt;
};

// Reads by SQL instead of through the store or a cubit, so a check sees what is really in the
// table and not a value held in memory. A table without a row makes rows.at(0) throw.
Stored stored(SettingsRoot& r) {
  auto rows = test::wait(r.gen().database().customSelect(
      "SELECT business_name, phone, place, bag_small, bag_per_unit, bag_threshold, bag_unit, line_rounding, "
      "updated_at FROM shop_settings"));
  const auto& row = rows.at(0);
  auto text = [&](const char* c) { return std::get<std::string>(row.at(c)); };
  // A number may come back as a double or as an integer, so both are accepted; a null or a text
  // throws from std::get.
  auto real = [&](const char* c) {
    const SqlValue& v = row.at(c);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return static_cast<double>(std::get<int64_t>(v));
  };
  // Aggregate initialisation goes by position, so this order has to match the fields of Stored.
  // The four doubles sit side by side, and swapping two of them would compile without complaint.
  return {text("business_name"), text("phone"),         text("place"),
          real("bag_small"),     real("bag_per_unit"),  real("bag_threshold"),
          real("bag_unit"),      text("line_rounding"), std::get<int64_t>(row.at("updated_at"))};
}

// Writes as another device would: straight into the row, without the form; then waits until the
// store has re-read the row (`read` tells the new row).
void writeElsewhere(SettingsRoot& r, const std::string& sql, const std::function<bool(const ShopSetting&)>& read) {
  // The statement is captured by value, so the job carries its own copy wherever and whenever it
  // runs.
  auto job = [sql](Connection& c) { c.execute(sql); };
  auto task = r.gen().database().run(std::move(job));
  test::wait(std::move(task));
  ShopSettingsStore& store = r.gen().shopSettings();
  // The finished write does not yet mean that the store has the new row. Without this wait a test
  // could press Save while the store still holds the old values.
  ASSERT_TRUE(waitFor([&] { return read(store.current()); }));
}

// Looks the form up afresh each time. A successful Save closes the form some time after the click,
// so tests poll this with waitFor, while a refused Save is checked directly.
bool formOpen(SettingsRoot& r) { return r.find<settings::BusinessForm>(QStringLiteral("BusinessForm")) != nullptr; }

}  // namespace

TEST(BusinessForm, BagRuleChecksAndWorkedExamples) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  settings::BusinessForm* form = r.openForm();
  // A missing name is refused as well, so it is filled in first; otherwise the last case below
  // could never be saved.
  replaceText(r, "businessName", QStringLiteral("Anand Traders"));
  // The standard rule, as the form opens on a new book.
  EXPECT_EQ(r.find<QLabel>("bagExamples")->text(),
            QString::fromUtf8("25 kg: 0.1 kg bag · 45 kg: 0.2 kg bag · 100 kg: 0.4 kg bag · 130 kg: 0.5 kg bag"));
  // The examples above follow from unit 50, 0.2 per unit, threshold 40 and small bag 0.1. 25 is
  // not above 40, so it gets the small bag; 45 is above it and counts as a full unit, 0.2. 100 is
  // two units, 0.4. 130 is two units and 30 left, which gets a small bag: 0.4 + 0.1 = 0.5.
  EXPECT_EQ(r.find<QLineEdit>("bagUnit")->text(), "50");
  EXPECT_EQ(r.find<QLineEdit>("bagSmall")->text(), "0.1");

  // Four typed texts, then the error expected under each in the same order, where "" means none.
  // `examples` tells whether the rule is usable, which decides both that the worked examples show
  // and that Save goes through.
  struct Case {
    const char* name;
    const char *unit, *perUnit, *threshold, *small;
    const char *unitError, *perUnitError, *thresholdError, *smallError;
    bool examples;
  };
  const char* bad = "Enter a valid number";
  const char* below = "Threshold must be less than the unit weight";
  // The usable rule has to stay last: saving it closes the form, and a case after it would have no
  // fields to type into.
  const Case cases[] = {
      // 0 is a weight not above the threshold, so the threshold says so too.
      {"unit zero", "0", "0.2", "40", "0.1", bad, "", below, "", false},
      {"threshold equals unit", "50", "0.2", "50", "0.1", "", "", below, "", false},
      {"unreadable unit: only the unit says so", "abc", "0.2", "40", "0.1", bad, "", "", "", false},
      {"minus sign", "50", "-1", "40", "0.1", "", bad, "", "", false},
      {"comma", "50", "0.2", "40", "1,5", "", "", "", bad, false},
      {"fourth decimal", "50", "0.1234", "40", "0.1", "", bad, "", "", false},
      {"empty threshold", "50", "0.2", "", "0.1", "", "", bad, "", false},
      {"a usable rule of its own", "40", "0.25", "30", "0", "", "", "", "", true},
  };
  // Each case types all four fields again, so nothing is left over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replaceText(r, "bagUnit", QString::fromLatin1(c.unit));
    replaceText(r, "bagPerUnit", QString::fromLatin1(c.perUnit));
    replaceText(r, "bagThreshold", QString::fromLatin1(c.threshold));
    replaceText(r, "bagSmall", QString::fromLatin1(c.small));
    // Checked before Save is pressed, so the examples have to follow the typing and not the
    // button.
    EXPECT_EQ(r.find<QLabel>("bagExamples")->isVisibleTo(form), c.examples);
    const int64_t before = stored(r).updatedAt;
    r.click("formSave");
    // Lets events queued by the click run before the labels are read. In the last case the form
    // may already be gone by then; errorOf gives an empty text for a missing label, so the four
    // checks hold either way.
    QCoreApplication::processEvents();
    EXPECT_EQ(errorOf(r, "bagUnit"), QString::fromLatin1(c.unitError));
    EXPECT_EQ(errorOf(r, "bagPerUnit"), QString::fromLatin1(c.perUnitError));
    EXPECT_EQ(errorOf(r, "bagThreshold"), QString::fromLatin1(c.thresholdError));
    EXPECT_EQ(errorOf(r, "bagSmall"), QString::fromLatin1(c.smallError));
    if (!c.examples) {
      // Refused: nothing written, the form stays.
      EXPECT_TRUE(formOpen(r));
      EXPECT_EQ(stored(r).updatedAt, before);
    }
  }
  // The last case was saved: 130 kg is 3 units and 10 kg left, below the 30 kg threshold.
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  const Stored s = stored(r);
  // 40, 0.25, 30 and 0 are all exact in binary, so plain equality on doubles is enough here.
  EXPECT_EQ(s.unit, 40);
  EXPECT_EQ(s.perUnit, 0.25);
  EXPECT_EQ(s.threshold, 30);
  EXPECT_EQ(s.small, 0);
  // The running cubit has to hold the saved rule too, not just the table. The values go in the
  // order small bag, per unit, threshold, unit.
  EXPECT_EQ(r.gen().bagRule().state(), (BagRule{0, 0.25, 30, 40}));

  // Reset to standard brings the standard texts and examples back.
  r.openForm();
  // The same weights under the saved rule: 25 is not above 30 and gets the small bag of 0. 45 is
  // one unit and 5 left, 0.25; 100 is two units and 20 left, 0.5; 130 is three units and 10 left,
  // 0.75.
  EXPECT_EQ(r.find<QLabel>("bagExamples")->text(),
            QString::fromUtf8("25 kg: 0 kg bag · 45 kg: 0.25 kg bag · 100 kg: 0.5 kg bag · 130 kg: 0.75 kg bag"));
  r.click("resetBagRule");
  // Only the texts in the form are checked after the reset; no Save follows, so this says nothing
  // about the stored rule.
  EXPECT_EQ(r.find<QLineEdit>("bagThreshold")->text(), "40");
  EXPECT_EQ(r.find<QLineEdit>("bagPerUnit")->text(), "0.2");
  EXPECT_TRUE(r.find<QLabel>("bagExamples")->text().startsWith(QString::fromUtf8("25 kg: 0.1 kg bag")));
}

// The steps share one book and each starts from the row the step before left behind, so they
// cannot be reordered. The name written from elsewhere in the second step, for instance, is still
// the one the Cancel step expects at the end.
TEST(BusinessForm, SaveWritesOnlyWhatChanged) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  test::wait(r.gen().business().save({"Anand Traders", "9876543210", "Thrissur"}));
  const int64_t first = stored(r).updatedAt;
  const std::string rounding = stored(r).rounding;

  // Nothing touched, "50.0" for 50, and a reset of an already standard rule: nothing is written.
  r.openForm();
  replaceText(r, "bagUnit", QStringLiteral("50.0"));
  r.click("resetBagRule");
  // Typed again because the reset has just put the standard text "50" back. At Save the text then
  // differs from the stored number while its value does not, so the comparison has to be by value.
  replaceText(r, "bagUnit", QStringLiteral("50.0"));
  r.click("formSave");
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  EXPECT_EQ(stored(r).updatedAt, first);

  // Another device renames the shop while the form is open here; only the phone is changed here.
  r.openForm();
  // The form was opened with the name "Anand Traders" and unit 50. A Save that wrote back every
  // value it opened with would undo this rename and turn 60 into 50 again, which the checks below
  // would catch.
  writeElsewhere(r,
                 "UPDATE shop_settings SET business_name = 'Anand & Sons', bag_unit = 60, updated_at = 5 "
                 "WHERE true",
                 [](const ShopSetting& s) { return s.businessName == "Anand & Sons"; });
  replaceText(r, "businessPhone", QStringLiteral(" 9000000001 "));
  r.click("formSave");
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  Stored s = stored(r);
  EXPECT_EQ(s.name, "Anand & Sons");
  EXPECT_EQ(s.phone, "9000000001");  // trimmed
  EXPECT_EQ(s.place, "Thrissur");
  EXPECT_EQ(s.unit, 60);  // the rule was not touched here
  EXPECT_EQ(s.rounding, rounding);
  // The cubit is polled, since it may take up the row later than the table shows it.
  EXPECT_TRUE(waitFor([&] { return r.gen().business().state().businessName == "Anand & Sons"; }));

  // The switch alone writes the rounding alone.
  r.openForm();
  writeElsewhere(r, "UPDATE shop_settings SET place = 'Kochi', updated_at = 6 WHERE true",
                 [](const ShopSetting& s) { return s.place == "Kochi"; });
  auto* sw = r.find<QCheckBox>("lineRounding");
  // The switch is on for "floor" and off for "none".
  EXPECT_EQ(sw->isChecked(), rounding == "floor");
  sw->click();
  r.click("formSave");
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  s = stored(r);
  // The expected value is the opposite of what the new book started with, so the test holds for
  // either default: a start at "none" must end at "floor".
  const bool floorNow = rounding != "floor";
  EXPECT_EQ(s.rounding, floorNow ? "floor" : "none");
  EXPECT_EQ(s.place, "Kochi");
  EXPECT_EQ(r.gen().lineRounding().state(), floorNow ? LineRounding::floor : LineRounding::none);

  // Cancel writes nothing.
  const int64_t stamp = stored(r).updatedAt;
  r.openForm();
  replaceText(r, "businessName", QStringLiteral("Someone else"));
  r.click("formCancel");
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  EXPECT_EQ(stored(r).updatedAt, stamp);
  EXPECT_EQ(stored(r).name, "Anand & Sons");
}

TEST(BusinessForm, NameIsRequiredAndFocusedWhenMissing) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  // Qt gives keyboard focus only to a widget in the active window, so without this the focus
  // checks would have nothing to find.
  r.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window()));
  r.openForm();
  EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == r.find<QLineEdit>("businessName"); }));
  r.click("formSave");
  EXPECT_EQ(errorOf(r, "businessName"), "Required");
  EXPECT_TRUE(formOpen(r));
  // Typed and saved from the keyboard.
  QTest::keyClicks(r.find<QLineEdit>("businessName"), QStringLiteral("  Anand Traders "));
  QTest::keyClick(r.find<QLineEdit>("businessName"), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  EXPECT_EQ(stored(r).name, "Anand Traders");
  // With a stored name the field is not focused.
  r.openForm();
  // Gives a focus request queued by the opening form the chance to run; without it the negative
  // check could pass just because it came too early.
  QCoreApplication::processEvents();
  EXPECT_NE(QApplication::focusWidget(), r.find<QLineEdit>("businessName"));
}

TEST(BusinessForm, ShortVariantShowsThePromptAndSavesTheBusinessOnly) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  const Stored before = stored(r);
  // Passing a prompt is what selects the short variant; the other tests open the full form without
  // one.
  r.openForm(r.window().localizations().businessNamePrompt());
  EXPECT_EQ(r.find<QLabel>("businessPrompt")->text(), "Add your business name. It goes at the top of the statement.");
  // These parts must not exist at all: a section that was built and merely hidden would still be
  // found and fail.
  for (const char* absent : {"lineRounding", "bagUnit", "AccountsSection", "BackupSection", "accountSectionSlot"})
    EXPECT_EQ(r.find<QWidget>(QString::fromLatin1(absent)), nullptr) << absent;
  replaceText(r, "businessName", QStringLiteral("Anand Traders"));
  replaceText(r, "businessPlace", QStringLiteral("Thrissur"));
  r.click("formSave");
  ASSERT_TRUE(waitFor([&] { return !formOpen(r); }));
  const Stored after = stored(r);
  EXPECT_EQ(after.name, "Anand Traders");
  EXPECT_EQ(after.place, "Thrissur");
  // The short variant has no fields for the rule or the rounding, so its Save must leave both as
  // they were before the form opened.
  EXPECT_EQ(after.unit, before.unit);
  EXPECT_EQ(after.rounding, before.rounding);
}

TEST(BusinessForm, AccountSectionSlotStaysEmptyUntilGiven) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  settings::BusinessForm* form = r.openForm();
  EXPECT_FALSE(form->accountSectionSlot()->isVisibleTo(form));
  auto* section = new QLabel(QStringLiteral("account"));
  section->setObjectName(QStringLiteral("AccountSection"));
  // The section ends up inside the slot, as the last check shows, so Qt's parent ownership deletes
  // the label and the test does not.
  form->setAccountSection(section);
  EXPECT_TRUE(section->isVisibleTo(form));
  EXPECT_TRUE(form->accountSectionSlot()->isAncestorOf(section));
}

TEST(BusinessForm, OpensFromTheHomeShellSettingsButton) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  Session s;
  s.shopId = QStringLiteral("shop-1");
  r.gen().itemsSetup().done();
  // The shell's button is waited for afterwards, because it need not exist as soon as the new
  // state is published.
  r.gen().auth().publish(AuthState{false, s});
  ASSERT_TRUE(waitFor([&] { return r.find<QWidget>("settingsButton") != nullptr; }));
  r.click("settingsButton");
  EXPECT_TRUE(waitFor([&] { return formOpen(r); }));
}

TEST(BusinessForm, Screenshots) {
  for (const char* lang : {"en", "ml"}) {
    // Each language gets its own window and book, so no account or name carries over from the
    // first round to the second.
    SettingsRoot r(QSize(1280, 900), QString::fromLatin1(lang));
    ASSERT_TRUE(r.ledgerLoaded());
    test::wait(r.gen().business().save({"Anand Traders", "9876543210", "Thrissur"}));
    // One account is added here and two are expected below, because a new book already has one.
    test::wait(r.gen().ledger().addAccount("SBI Current"));
    r.gen().backup().markDone(QDateTime(QDate(2026, 12, 10), QTime(18, 30)));
    settings::BusinessForm* form = r.openForm();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->title(), QString::fromLatin1(lang) == "ml" ? QString::fromUtf8("ക്രമീകരണങ്ങൾ") : "Settings");
    // The form shows what was saved: the name, and both accounts in their section.
    ASSERT_TRUE(waitFor([&] {
      auto* name = r.find<QLineEdit>(QStringLiteral("businessName"));
      return name && name->text() == QStringLiteral("Anand Traders") && form->accountsSection() &&
             form->accountsSection()->shownAccounts().size() == 2;
    }));
    // Qt posts layout requests as events; they are delivered before the pictures are taken, or a
    // picture could show widgets at their old sizes.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    saveShot(&r.window(), QStringLiteral("settings_form_%1").arg(QString::fromLatin1(lang)));
    // The whole form, sections included, as one picture.
    saveShot(form, QStringLiteral("settings_form_full_%1").arg(QString::fromLatin1(lang)));
    saveShot(form->accountsSection(), QStringLiteral("settings_accounts_%1").arg(QString::fromLatin1(lang)));
    saveShot(form->backupSection(), QStringLiteral("settings_backup_%1").arg(QString::fromLatin1(lang)));
  }
}
