#include "ui/screen_factory.h"

#include <QPointer>
#include <QVBoxLayout>

#include "logic/build_sync.h"
#include "ui/account/login_sheet.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"

namespace kestrava {

QWidget* plainPage(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  w->setProperty("page", true);
  w->setAttribute(Qt::WA_StyledBackground);
  w->setMinimumSize(120, 80);
  return w;
}

static ScreenFactory::Page page(const char* name) {
  return [name](BookGeneration&) { return plainPage(QString::fromLatin1(name)); };
}

static QCoro::Task<> openForm(QWidget* context, QWidget* form) { co_await showFormSheet(context, form); }

ScreenFactory ScreenFactory::defaults() {
  ScreenFactory f;
  f.dashboard = [](BookGeneration&, bool) { return plainPage(QStringLiteral("DashboardScreen")); };
  f.trades = [](BookGeneration&, bool) { return plainPage(QStringLiteral("TradesScreen")); };
  f.stock = page("StockScreen");
  f.parties = page("PartiesScreen");
  f.rates = page("RatesScreen");
  f.keypad = [](BookGeneration&, QObject*) { return plainPage(QStringLiteral("KeypadEntryScreen")); };
  f.dayBookButton = [](BookGeneration&) {
    auto* w = plainPage(QStringLiteral("dayBookButton"));
    w->setFixedSize(40, 40);
    return w;
  };
  f.exchangeButton = [](BookGeneration&) {
    auto* w = plainPage(QStringLiteral("exchangeButton"));
    w->setFixedSize(40, 40);
    return w;
  };
  f.itemForm = page("ItemForm");
  f.setupItemForm = page("ItemFormSetup");
  f.partyForm = page("PartyForm");
  f.rateForm = page("RateForm");
  f.businessForm = page("BusinessForm");
  f.showPurchaseEntry = [](QWidget* context, BookGeneration&, bool focusFarmer) -> QCoro::Task<> {
    QWidget* sheet = plainPage(QStringLiteral("PurchaseEntry"));
    sheet->setProperty("focusFarmer", focusFarmer);
    Overlay* o = Overlay::show(context, sheet, Overlay::Placement::sideSheet, 520);
    o->setObjectName(QStringLiteral("purchaseSideSheet"));
    co_await Overlay::answer(o);
  };
  f.showNewSale = [](QWidget* context, BookGeneration&) -> QCoro::Task<> {
    co_await openForm(context, plainPage(QStringLiteral("TradeFormSale")));
  };
  f.showTodaysRates = [](QWidget* context, BookGeneration&, bool rates) -> QCoro::Task<> {
    QWidget* form = plainPage(QStringLiteral("TodaysRatesForm"));
    form->setProperty("rates", rates);
    co_await openForm(context, form);
  };
  f.showLogin = [](QWidget* context, BookGeneration& gen) -> QCoro::Task<bool> {
    ServerObjects* server = gen.server();
    if (!server) co_return false;
    co_return co_await kestrava::showLogin(context, *server->auth);
  };
  f.askReplace = [](QWidget*, BookGeneration&) -> QCoro::Task<> { co_return; };
  f.accountSection = page("AccountSection");
  return f;
}

}  // namespace kestrava
