// Pictures of the keypad screen in both languages, at a phone size and in the tablet layout:
// empty, with lines, with the party sheet open and with the line form open.
#include <QLineEdit>

#include "keypad_fixture.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

void shots(Pad& p, const QString& prefix) {
  keypadShot(&p.root.window(), prefix + QStringLiteral("_empty"));
  // A party with a place, three lines, one open with its field boxes, a part payment.
  PartiesInsert opt;
  opt.place = std::string("Kodur");
  const std::string id = test::wait(p.ledger().addParty(PartiesCompanion::insert("Ravi", opt)));
  ASSERT_TRUE(waitFor([&] { return p.ledger().state().party(id) != nullptr; }));
  p.holder().setParty(id);
  p.line(QStringLiteral("22.5"), "CC");
  p.press({"key3", "key8", "keyRupee"});
  p.line(QStringLiteral("10"), "DA");
  p.press({"key4", "key2", "key0", "keyRupee"});
  p.line(QStringLiteral("5"), "BP");
  p.press({"paidChip", "paidChip", "key5", "key0", "key0"});
  const int64_t open = p.draft().lines[1].id;
  p.press(QStringLiteral("lineToggle%1").arg(open));
  p.press(QStringLiteral("boxbag%1").arg(open));
  Pad::settle();
  keypadShot(&p.root.window(), prefix + QStringLiteral("_lines"));
  p.press("leaveBox");
  QLineEdit* search = p.openPartySheet(QStringLiteral("Ra"));
  ASSERT_NE(search, nullptr);
  Pad::settle();
  keypadShot(&p.root.window(), prefix + QStringLiteral("_party"));
  ASSERT_TRUE(p.closeSheetAndOpenLineForm(search, p.draft().lines[0].id));
  keypadShot(&p.root.window(), prefix + QStringLiteral("_line_form"));
}

}  // namespace

TEST(KeypadPictures, PhoneInBothLanguages) {
  for (const char* lang : {"en", "ml"}) {
    Pad p(QSize(400, 800), QString::fromLatin1(lang));
    shots(p, QStringLiteral("phone_") + QString::fromLatin1(lang));
  }
  Pad p(QSize(1000, 600));
  shots(p, QStringLiteral("phone_landscape_en"));
}

TEST(KeypadPictures, TabletInBothLanguages) {
  for (const char* lang : {"en", "ml"}) {
    Pad p(QSize(1200, 800), QString::fromLatin1(lang), false);
    auto* t = new KeypadEntryScreen(p.root.gen(), p.root.gen().purchaseDraft(), /*tablet=*/true, &p.root.window());
    t->setGeometry(0, 0, 1200, 800);
    t->show();
    t->raise();
    p.s = t;
    Pad::settle();
    shots(p, QStringLiteral("tablet_") + QString::fromLatin1(lang));
  }
}
