#pragma once
// A seeded book at home, and a reader of the interface texts left in English on a Malayalam screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>

#include <set>

#include "../screens/screens_fixture.h"
#include "logic/purchase_panel_cubit.h"

namespace kestrava::testing {

inline void seedBook(ScreensBook& b) {
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 40);
  const std::string on = b.addItem("Onion", "ഉള്ളി", "ON", 30);
  const std::string farmer = b.addParty("Ramesh Kumar");
  const std::string buyer = b.addParty("Sunrise Traders");
  b.addBank("SBI");
  const DateTime day = DateTime::local(2026, 3, 5, 9);
  b.bill(TradeKind::purchase, day, farmer, tm, 120, 2000, 100000);
  b.bill(TradeKind::sale, day, buyer, on, 30, 3500, 105000);
  b.rate(tm, day, 2400);
  b.settle();
}

// The words of the book itself (party, account and item names, codes), the other language's name
// on the language chip and the day periods of Malayalam times ("2:05 PM" in the locale's own data):
// Latin words that may stand on a Malayalam screen.
inline std::set<QString> bookWords(ScreensBook& b) {
  std::set<QString> out{QStringLiteral("English"), QStringLiteral("AM"), QStringLiteral("PM")};
  static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
  auto add = [&](const std::string& s) {
    for (const auto& m : word.globalMatch(QString::fromStdString(s))) out.insert(m.captured());
  };
  const LedgerState& st = b.state();
  for (const auto& p : st.parties()) add(p.name);
  for (const auto& a : st.accounts()) add(a.name);
  for (const auto& i : st.items()) {
    add(i.nameEn);
    if (i.code) add(*i.code);
  }
  return out;
}

// Every shown text under `scope` (labels, buttons, field hints, tooltips, combo boxes) with a Latin
// word that is not a word of the book, as "name: text".
inline QStringList englishLeft(QWidget* scope, const std::set<QString>& allowed) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  QStringList left;
  QList<QWidget*> all = scope->findChildren<QWidget*>();
  all.prepend(scope);
  for (QWidget* w : all) {
    if (!w->isVisibleTo(scope->window())) continue;
    QStringList texts{w->toolTip()};
    if (auto* l = qobject_cast<QLabel*>(w))
      texts << l->text();
    else if (auto* btn = qobject_cast<QAbstractButton*>(w))
      texts << btn->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      texts << e->placeholderText();
    else if (auto* c = qobject_cast<QComboBox*>(w))
      texts << c->currentText();
    for (QString text : texts) {
      text.remove(tag);
      for (const auto& m : word.globalMatch(text)) {
        // A shortcut is named as its keycap reads ("Ctrl+D"), in either language.
        if (m.captured() == QLatin1String("Ctrl")) continue;
        if (!allowed.count(m.captured())) {
          const QString name =
              w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
          left << name + QStringLiteral(": ") + text;
          break;
        }
      }
    }
  }
  left.removeDuplicates();
  return left;
}

// <build>/screenshots/language/<name>.png
inline void languageShot(QWidget* w, const QString& name) {
  EXPECT_TRUE(saveShot(w, QStringLiteral("language/") + name));
}

// The book's window once posted rebuilds have run.
inline void languageShot(ScreensBook& b, const QString& name) {
  b.settle();
  languageShot(b.window(), name);
}

inline void closeOverlays(ScreensBook& b) {
  for (Overlay* o : openOverlays(b.window())) o->dismiss();
  b.closed();
  b.settle();
}

}  // namespace kestrava::testing
