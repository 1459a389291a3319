// The keypad screen on a real book at phone size: key sequences, the item grid, saving with Undo,
// and pictures in both languages.
#include <gtest/gtest.h>

#include "../purchase/purchase_fixture.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/keypad/keypad_entry_screen.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Searches the whole window tree and gives null when no keypad is there, so each test asserts the
// result before using it.
KeypadEntryScreen* screenOf(Root& root) {
  auto* s = root.window().findChild<KeypadEntryScreen*>();
  return s;
}

// Finds the key by object name below the screen and clicks it with the mouse. The assertion ends
// only this helper: a missing key marks the test failed, but the caller carries on with its next
// step.
void tapKey(KeypadEntryScreen* s, const QString& name) {
  auto* k = s->findChild<QAbstractButton*>(name);
  ASSERT_NE(k, nullptr) << name.toStdString();
  QTest::mouseClick(k, Qt::LeftButton);
}

}  // namespace

TEST(KeypadEntry, KeySequencesGiveTypedText) {
  Root root(QSize(400, 800));
  passGate(root);
  KeypadEntryScreen* s = screenOf(root);
  ASSERT_NE(s, nullptr);
  struct Case {
    std::vector<const char*> keys;
    const char* typed;
    int rejects;
  };
  // Each case lists the keys, the text left, and how many keys were refused. For 1 . 2 3 4 5 the
  // weight holds three decimals, so the last 5 is refused and "1.234" stays; of six nines the
  // sixth is refused.
  const std::vector<Case> cases{
      {{"key00"}, "0", 0},
      {{"key0", "key0"}, "0", 1},
      {{"key5", "key00"}, "500", 0},
      {{"key."}, "0.", 0},
      {{"key.", "key."}, "0.", 1},
      {{"key1", "key.", "key2", "key3", "key4", "key5"}, "1.234", 1},
      {{"key9", "key9", "key9", "key9", "key9", "key9"}, "99999", 1},
  };
  for (const Case& c : cases) {
    QTest::mouseClick(s->findChild<QAbstractButton*>(QStringLiteral("keyBackspace")), Qt::LeftButton);
    while (!s->typed().isEmpty()) s->backspace(false);
    // The count runs on across cases, so it is read after the clearing above, and only this case's
    // keys make up the difference.
    const int before = s->rejects();
    for (const char* k : c.keys) tapKey(s, QString::fromLatin1(k));
    EXPECT_EQ(s->typed(), QString::fromLatin1(c.typed));
    EXPECT_EQ(s->rejects() - before, c.rejects);
  }
}

TEST(KeypadEntry, ItemLineRateAndPhysicalKeys) {
  Root root(QSize(400, 800));
  passGate(root);
  KeypadEntryScreen* s = screenOf(root);
  ASSERT_NE(s, nullptr);
  // An item key with nothing typed is refused.
  const int r0 = s->rejects();
  tapKey(s, QStringLiteral("itemCC"));
  EXPECT_EQ(s->rejects(), r0 + 1);
  s->setFocus();
  QTest::keyClicks(s, QStringLiteral("12."));
  EXPECT_EQ(s->typed(), QStringLiteral("12."));
  tapKey(s, QStringLiteral("itemCC"));
  ASSERT_EQ(s->draft()->state().lines.size(), 1u);
  // The trailing dot of "12." is dropped when the item key turns the entry into a line.
  EXPECT_EQ(s->draft()->state().lines[0].kg, "12");
  QTest::keyClicks(s, QStringLiteral("35"));
  tapKey(s, QStringLiteral("keyRupee"));
  EXPECT_EQ(s->draft()->state().lines[0].rate, "35");
  // 35.125 types as a weight but is refused as a rate.
  QTest::keyClicks(s, QStringLiteral("35.125"));
  const int r1 = s->rejects();
  tapKey(s, QStringLiteral("keyRupee"));
  EXPECT_EQ(s->rejects(), r1 + 1);
  // The refused rate left its text in place, so one Backspace takes "35.125" to "35.12".
  QTest::keyClick(s, Qt::Key_Backspace);
  EXPECT_EQ(s->typed(), QStringLiteral("35.12"));
}

TEST(KeypadEntry, SavedWithUndoThatDeletesTheBill) {
  Root root(QSize(400, 800));
  passGate(root);
  KeypadEntryScreen* s = screenOf(root);
  ASSERT_NE(s, nullptr);
  saveShot(&root.window(), QStringLiteral("keypad_empty_en"));
  for (const char* k : {"key1", "key0", "itemCC", "key4", "key0", "keyRupee"}) tapKey(s, QString::fromLatin1(k));
  QCoreApplication::processEvents();
  saveShot(&root.window(), QStringLiteral("keypad_lines_en"));
  BookReader book(bookPath(root));
  // 10 kg less the bag rule's tare, at 40.
  const QString expected = appLocalizations(false).savedAmount(format::money(s->draft()->state().total()));
  // The expected message is built before this press because saving empties the draft, and with it
  // the total.
  tapKey(s, QStringLiteral("keypadSave"));
  ASSERT_TRUE(waitFor([&] { return currentSnack(s) != nullptr; }));
  EXPECT_EQ(currentSnack(s)->text(), expected);
  EXPECT_TRUE(expected.startsWith(QStringLiteral("Saved \u20B9")));
  // Undo marks the bill through deleted_at, so the counts here look only at rows where that is
  // null.
  EXPECT_EQ(book.count("SELECT COUNT(*) FROM bills WHERE deleted_at IS NULL"), 1);
  EXPECT_TRUE(s->draft()->state().lines.empty());
  currentSnack(s)->press();
  ASSERT_TRUE(waitFor([&] { return book.count("SELECT COUNT(*) FROM bills WHERE deleted_at IS NULL") == 0; }));
  // Undo also brings the line back into the draft, which is waited for separately from the change
  // in the book.
  ASSERT_TRUE(waitFor([&] { return s->draft()->state().lines.size() == 1; }));
}

// Checks only that the screen and its keys are found; the pictures are saved without being
// compared.
TEST(KeypadEntry, MalayalamPictures) {
  Root root(QSize(400, 800));
  passGate(root, QStringLiteral("ml"));
  KeypadEntryScreen* s = screenOf(root);
  ASSERT_NE(s, nullptr);
  saveShot(&root.window(), QStringLiteral("keypad_empty_ml"));
  for (const char* k : {"key1", "key0", "itemCC"}) tapKey(s, QString::fromLatin1(k));
  QCoreApplication::processEvents();
  saveShot(&root.window(), QStringLiteral("keypad_lines_ml"));
}
