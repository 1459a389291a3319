// The keys of the phone keypad keep a readable type in both languages at the smallest window:
// Malayalam item names and the bag word are long, and a key shrinks its text to fit.
// Pictures: <build>/screenshots/keypad/key_type_<lang>_360x600.png.
#include <map>

#include "keypad_fixture.h"
#include "ui/controls/keypad_key.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The smallest type a key may draw its text in, and how far under the English key's type the
// Malayalam one may go.
constexpr double kReadablePt = 8.0;
constexpr double kShareOfEnglish = 0.8;

struct KeyType {
  QString text;
  double pt = 0;
};

// Every shown key with a text, by name, as it is drawn; each line of its text must fit the key.
std::map<QString, KeyType> keysAsDrawn(Pad& p, const std::string& lang) {
  Pad::settle();
  std::map<QString, KeyType> out;
  for (KeypadKey* k : p.s->findChildren<KeypadKey*>()) {
    if (!k->isVisible() || k->text().isEmpty()) continue;
    const QFont f = k->shownFont();
    const QFontMetrics fm(f);
    const QStringList lines = k->text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
      EXPECT_LE(fm.horizontalAdvance(line), k->width())
          << lang << " " << k->objectName().toStdString() << ": \"" << line.toStdString() << "\" wider than its key";
    EXPECT_LE(fm.height() * lines.size(), k->height()) << lang << " " << k->objectName().toStdString();
    out[k->objectName()] = {k->text(), f.pointSizeF()};
  }
  return out;
}

}  // namespace

TEST(KeypadKeyType, MalayalamKeysKeepAReadableTypeBesideTheEnglishOnesAtTheSmallestWindow) {
  std::map<QString, KeyType> english;
  for (const char* lang : {"en", "ml"}) {
    Pad p(QSize(360, 600), QString::fromLatin1(lang));
    const auto keys = keysAsDrawn(p, lang);
    // The digits, ₹, the bag key and an item key for each seeded item.
    ASSERT_GE(keys.size(), 18u) << lang;
    for (const char* name : {"keyBag", "itemCC", "itemDA", "itemBP", "itemRA", "itemGA"})
      ASSERT_TRUE(keys.count(QString::fromLatin1(name))) << lang << " " << name;
    for (const auto& [name, key] : keys) {
      const std::string what = std::string(lang) + " " + name.toStdString() + " \"" + key.text.toStdString() + "\"";
      EXPECT_GE(key.pt, kReadablePt) << what;
      if (std::string(lang) == "ml") {
        ASSERT_TRUE(english.count(name)) << what;
        EXPECT_GE(key.pt, english[name].pt * kShareOfEnglish) << what << " against English " << english[name].pt;
      }
    }
    if (std::string(lang) == "en") english = keys;
    keypadShot(&p.root.window(), QStringLiteral("key_type_%1_360x600").arg(QString::fromLatin1(lang)));
  }
}
