// The side rail's entries keep a label to at most two lines and cut only what does not fit.
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "ui/rail_entry.h"
#include "ui/theme.h"

using namespace kestrava;

namespace {

QStringList linesOf(const QString& text) {
  // The embedded fonts, as the program draws with them (Malayalam needs its own for shaping).
  EXPECT_TRUE(theme::loadFonts());
  RailEntry e;
  e.setFont(theme::font(theme::TextStyle::labelSmall));
  e.resize(80, e.sizeHint().height());
  e.setText(text);
  return e.labelLines();
}

}  // namespace

TEST(RailEntry, LabelsWrapToTwoLinesAndOnlyTheRestIsElided) {
  EXPECT_EQ(linesOf("Stock"), QStringList{"Stock"});
  const QStringList two = linesOf("Party balances");
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two.join(' '), "Party balances");
  const QStringList many = linesOf("A label far too long to be shown in two lines of a narrow rail");
  ASSERT_EQ(many.size(), 2);
  EXPECT_TRUE(many[1].endsWith(QChar(0x2026))) << many[1].toStdString();
  // One word wider than the rail breaks inside the word rather than losing its end.
  const QStringList word = linesOf("Abcdefghijklmnopqrstu");
  ASSERT_EQ(word.size(), 2);
  EXPECT_EQ(word.join(QString()), "Abcdefghijklmnopqrstu");
}

TEST(RailEntry, EveryTabLabelFitsInBothLanguages) {
  for (bool ml : {false, true}) {
    const AppLocalizations& t = appLocalizations(ml);
    for (const QString& label : {t.tabSummary(), t.tabTrades(), t.tabStock(), t.tabParties(), t.tabRates()}) {
      const QStringList lines = linesOf(label);
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_LE(lines.size(), 2);
      EXPECT_FALSE(lines.last().endsWith(QChar(0x2026))) << label.toStdString();
      QString joined = lines.join(QString());
      joined.remove(' ');
      QString whole = label;
      whole.remove(' ');
      EXPECT_EQ(joined, whole);
    }
  }
}
