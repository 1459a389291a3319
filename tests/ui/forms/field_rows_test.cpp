// Messages under fields that stand side by side, through the real home shell at 1280 × 720 in both
// languages: a message takes its own room under its field and moves nothing beside it — the
// exchange form's From and To, the sale form's quantity and rate — nor grows the date field.
// Pictures: <build>/screenshots/forms/field_rows_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

#include <functional>
#include <map>

#include "forms_fixture.h"
// The stand-in's fixture holds the one printer of a QString for the checks' messages.
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"
#include "ui/controls/date_field.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/trade_form.h"
#include "ui/home_shell.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Where a part stands inside the form's rows (the dialog may be placed anew as it grows).
QRect inRows(QWidget* w) {
  QWidget* rows = w;
  while (rows && rows->objectName() != QLatin1String("formRows")) rows = rows->parentWidget();
  if (!rows) return {};
  return QRect(w->mapTo(rows, QPoint(0, 0)), w->size());
}

std::string shown(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The parts a trader sees of the field keyed `key`: its label, its box and what is typed in it.
std::map<std::string, QRect> partsOf(FormsBook& b, const QString& key) {
  std::map<std::string, QRect> out;
  if (auto* label = b.find<QLabel>(key + QStringLiteral("Label"))) out["label"] = inRows(label);
  if (auto* combo = b.find<QComboBox>(key)) out["box"] = inRows(combo);
  if (auto* edit = b.find<QLineEdit>(key)) {
    out["box"] = inRows(edit->parentWidget());
    out["text"] = inRows(edit);
  }
  return out;
}

// The sale's item, so that only the field under test is refused.
void pickFirstItem(FormsBook& b) {
  auto* item = b.find<QComboBox>(QStringLiteral("item"));
  ASSERT_NE(item, nullptr);
  item->setCurrentIndex(0);
}

struct Side {
  const char* opener;                     // the home shell's control that opens the form
  const char* erring;                     // the field that gets the message
  std::function<void(FormsBook&)> input;  // what the trader types before Save
  QString (*message)(const AppLocalizations&);
  std::vector<const char*> beside;  // fields in the same row
  const char* shot;
};

}  // namespace

TEST(FieldRows, AMessageUnderOneFieldMovesNoFieldBesideItNorGrowsTheDate) {
  const Side sides[] = {
      {"exchangeButton",
       "toAccount",
       [](FormsBook& b) {
         // To the same account as From.
         auto* to = b.find<QComboBox>(QStringLiteral("toAccount"));
         to->setCurrentIndex(b.find<QComboBox>(QStringLiteral("fromAccount"))->currentIndex());
         b.type(QStringLiteral("amount"), QStringLiteral("500"));
       },
       [](const AppLocalizations& t) { return t.pickTwoAccounts(); },
       {"fromAccount", "toAccount"},
       "exchange"},
      {"newSaleChip",
       "quantity",
       [](FormsBook& b) {
         pickFirstItem(b);
         b.type(QStringLiteral("quantity"), QStringLiteral("12..5"));
         b.type(QStringLiteral("rate"), QStringLiteral("40"));
       },
       [](const AppLocalizations& t) { return t.enterValidNumber(); },
       {"quantity", "rate"},
       "sale_quantity"},
      {"newSaleChip",
       "rate",
       [](FormsBook& b) {
         pickFirstItem(b);
         b.type(QStringLiteral("quantity"), QStringLiteral("12.5"));
         b.type(QStringLiteral("rate"), QStringLiteral("4x"));
       },
       [](const AppLocalizations& t) { return t.digitsOnly(); },
       {"quantity", "rate"},
       "sale_rate"},
  };
  QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/forms"));
  for (const char* lang : {"en", "ml"}) {
    for (const Side& s : sides) {
      const std::string tag = std::string(lang) + "_" + s.shot;
      SCOPED_TRACE(tag);
      FormsBook b(QSize(1280, 720), QString::fromLatin1(lang));
      b.addBank("SBI");
      auto* opener = b.root.window().findChild<QAbstractButton*>(QString::fromLatin1(s.opener));
      ASSERT_NE(opener, nullptr);
      ASSERT_TRUE(waitFor([&] { return opener->isVisible(); }));
      QTest::mouseClick(opener, Qt::LeftButton);
      FormShell* form = nullptr;
      ASSERT_TRUE(waitFor([&] {
        const auto open = openOverlays(b.window());
        form = open.isEmpty() ? nullptr : open.back()->findChild<FormShell*>();
        return form && form->isVisible();
      }));
      s.input(b);
      b.shot(QStringLiteral("forms/field_rows_before_") + QString::fromStdString(tag));
      std::map<std::string, std::map<std::string, QRect>> before;
      for (const char* key : s.beside) before[key] = partsOf(b, QString::fromLatin1(key));
      auto* date = b.find<DateField>(QStringLiteral("dateField"));
      ASSERT_NE(date, nullptr);
      const QSize dateBefore = date->size();
      const int dateTop = inRows(date).top();

      b.clickSave();
      const QString message = s.message(l10nOf(form));
      ASSERT_TRUE(waitFor([&] { return b.error(QString::fromLatin1(s.erring)) == message; }))
          << "under " << s.erring << ": " << b.error(QString::fromLatin1(s.erring)).toStdString();
      // The layout requests the message posted reach the sheet.
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      b.shot(QStringLiteral("forms/field_rows_") + QString::fromStdString(tag));

      for (const char* key : s.beside) {
        const auto after = partsOf(b, QString::fromLatin1(key));
        ASSERT_EQ(after.size(), before[key].size()) << key;
        for (const auto& [part, r] : before[key]) {
          EXPECT_EQ(after.at(part), r) << key << "'s " << part << " moved from " << shown(r) << " to "
                                       << shown(after.at(part));
        }
      }
      // The message stands under its own field and covers no other control.
      auto* error = b.find<QLabel>(QString::fromLatin1(s.erring) + QStringLiteral("Error"));
      ASSERT_NE(error, nullptr);
      const QRect er = inRows(error);
      EXPECT_GE(er.top(), before[s.erring].at("box").bottom()) << shown(er);
      std::vector<QWidget*> others{date};
      for (QLineEdit* e : form->findChildren<QLineEdit*>()) others.push_back(e->parentWidget());
      for (QComboBox* c : form->findChildren<QComboBox*>()) others.push_back(c);
      for (QWidget* w : others) {
        if (!w->isVisible()) continue;
        EXPECT_FALSE(inRows(w).intersects(er)) << "the message at " << shown(er) << " covers "
                                               << w->objectName().toStdString() << " at " << shown(inRows(w));
      }
      EXPECT_EQ(date->size(), dateBefore) << "the date field grew";
      if (dateTop < er.top()) {
        EXPECT_EQ(inRows(date).top(), dateTop) << "the date field above moved";
      }
      escape();
      ASSERT_TRUE(b.closed());
    }
  }
}
