#pragma once
// A real temporary book at home with the fixed form clock, seeded through the ledger, and helpers
// to reach the book screens of the home shell and read their figures.
#include <QLabel>
#include <QListView>

#include <set>

#include "../forms/forms_fixture.h"
// The stand-in's fixture holds the one printer of a QString for the checks' messages.
#include "data/ledger_store.h"
#include "l10n/app_localizations.h"
#include "logic/backup_cubit.h"
#include "logic/period_cubit.h"
#include "support/qstring_printer.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/stat_tile.h"
#include "ui/dialogs.h"
#include "ui/home_shell.h"
#include "ui/purchase/clear_bill_button.h"
#include "ui/purchase/entry_header.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/screens/dashboard_screen.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/rates_screen.h"
#include "ui/screens/screen_kit.h"
#include "ui/screens/stock_screen.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }
QT_END_NAMESPACE

namespace kestrava::testing {

inline const std::string kCash = kCashAccountId;

struct ScreensBook : FormsBook {
  explicit ScreensBook(QSize size = QSize(1280, 720), const QString& lang = QStringLiteral("en"))
      : FormsBook(size, lang) {}

  HomeShell* shell() { return root.window().findChild<HomeShell*>(); }
  // Lets posted rebuilds and layout requests run.
  void settle() {
    // The ledger's reports come from their own thread after each new state.
    waitFor([&] { return !ledger().state().reportsPending(); });
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    QTest::qWait(10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void resize(QSize s) {
    root.window().resize(s);
    settle();
  }
  // The screen of a tab of the home shell, made current and built.
  template <typename S>
  S* tab(int index) {
    shell()->setCurrentTab(index);
    S* s = nullptr;
    EXPECT_TRUE(waitFor([&] {
      for (S* c : root.window().findChildren<S*>())
        if (c->isVisible()) s = c;
      return s != nullptr;
    }));
    settle();
    return s;
  }
  screens::DashboardScreen* dashboard() {
    if (isPhoneSize(root.window().size())) shell()->setSummary(true);
    return tab<screens::DashboardScreen>(0);
  }
  screens::StockScreen* stock() { return tab<screens::StockScreen>(2); }
  screens::RatesScreen* rates() { return tab<screens::RatesScreen>(4); }

  // A visible widget of this name (the home header and a screen may both hold one).
  template <typename T = QWidget>
  T* shown(const QString& name) {
    const auto open = openOverlays(window());
    QWidget* scope = open.isEmpty() ? static_cast<QWidget*>(&root.window()) : open.back();
    for (T* w : scope->findChildren<T*>(name))
      if (w->isVisibleTo(window())) return w;
    return nullptr;
  }

  std::string bill(TradeKind kind, const DateTime& day, std::optional<std::string> party, const std::string& item,
                   double kg, int64_t rate, int64_t paidCash = 0) {
    BillsInsert opt;
    opt.partyId = party;
    std::vector<AccountAmount> paid;
    if (paidCash > 0) paid.push_back({kCash, paidCash});
    const size_t before = state().bills().size();
    const std::string id = test::wait(
        ledger().addBill(BillsCompanion::insert(kind, day, opt), {TradesCompanion::insert("", item, kg, rate)}, paid));
    EXPECT_TRUE(waitFor([&] { return state().bills().size() == before + 1; }));
    return id;
  }
  void loss(const std::string& item, const DateTime& day, double kg) {
    const size_t before = state().losses().size();
    test::wait(ledger().addLoss(item, day, kg));
    EXPECT_TRUE(waitFor([&] { return state().losses().size() == before + 1; }));
  }
  void transfer(const std::string& from, const std::string& to, const DateTime& day, int64_t amount) {
    const size_t before = state().transfers().size();
    test::wait(ledger().addTransfer(TransfersCompanion::insert(from, to, day, amount)));
    EXPECT_TRUE(waitFor([&] { return state().transfers().size() == before + 1; }));
  }
  void rate(const std::string& item, const DateTime& day, int64_t paise) {
    const size_t before = state().rates().size();
    test::wait(ledger().addRate(RatesCompanion::insert(item, day, paise)));
    EXPECT_TRUE(waitFor([&] { return state().rates().size() == before + 1; }));
  }
  void expense(const DateTime& day, const std::string& account, int64_t amount) {
    const size_t before = state().expenses().size();
    test::wait(ledger().addExpense(ExpensesCompanion::insert(day, account, amount)));
    EXPECT_TRUE(waitFor([&] { return state().expenses().size() == before + 1; }));
  }
};

// The amount and colour of a stat tile.
inline int64_t tileAmount(QWidget* tile) {
  auto* a = tile ? tile->findChild<AmountText*>() : nullptr;
  return a ? a->amount() : INT64_MIN;
}
inline QColor colourOf(const QWidget* w) { return w ? w->palette().color(QPalette::WindowText) : QColor(); }
inline QString labelText(QWidget* scope, const QString& name) {
  auto* l = scope ? scope->findChild<QLabel*>(name) : nullptr;
  return l ? l->text() : QStringLiteral("<none>");
}
// Top-left of a widget in window coordinates.
inline QPoint at(QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); }

}  // namespace kestrava::testing
