/*
 * Fills the set of functions through which screens are made and forms and dialogs opened. The page
 * entries return a new widget for the caller to place, while the opening entries are coroutines
 * that end when the flow they await ends. Each entry is handed its BookGeneration at the call, so
 * the set itself is tied to none.
 */
#include "ui/screen_factory.h"

#include <QPointer>
#include <QVBoxLayout>

#include "logic/build_sync.h"
#include "ui/account/account_section.h"
#include "ui/account/login_form.h"
#include "ui/book_generation.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/forms/item_form.h"
#include "ui/forms/party_form.h"
#include "ui/forms/rate_form.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/forms/trade_form.h"
#include "ui/keypad/keypad_entry_screen.h"
#include "ui/overlay_host.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/screens/dashboard_screen.h"
#include "ui/screens/parties_screen.h"
#include "ui/screens/rates_screen.h"
#include "ui/screens/stock_screen.h"
#include "ui/screens/trades_screen.h"
#include "ui/settings/business_form.h"
#include "ui/sync/ask_replace.h"
#include "ui/sync/book_link_line.h"
#include "ui/sync/sync_line.h"

namespace kestrava {

QWidget* plainPage(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  w->setProperty("page", true);
  // Has the background drawn from the style sheet, on a widget that paints nothing of its own.
  w->setAttribute(Qt::WA_StyledBackground);
  w->setMinimumSize(120, 80);
  return w;
}

ScreenFactory ScreenFactory::defaults() {
  ScreenFactory f;
  f.dashboard = [](BookGeneration& gen) -> QWidget* { return new screens::DashboardScreen(gen); };
  // The trades screen comes inside a panel host, so the widget returned here is the host and not
  // the screen.
  f.trades = [](BookGeneration& gen) -> QWidget* { return new PurchasePanelHost(gen, new screens::TradesScreen(gen)); };
  f.stock = [](BookGeneration& gen) -> QWidget* { return new screens::StockScreen(gen); };
  f.parties = [](BookGeneration& gen) -> QWidget* { return new screens::PartiesScreen(gen); };
  f.rates = [](BookGeneration& gen) -> QWidget* { return new screens::RatesScreen(gen); };
  f.keypad = [](BookGeneration& g, QObject* edit) -> QWidget* { return makeKeypadEntryScreen(g, edit); };
  f.dayBookButton = [](BookGeneration& gen) -> QWidget* { return screens::makeDayBookButton(gen); };
  f.exchangeButton = [](BookGeneration& gen) -> QWidget* { return screens::makeExchangeButton(gen); };
  f.itemForm = [](BookGeneration& g) { return new forms::ItemForm(g); };
  f.setupItemForm = [](BookGeneration& g) { return new forms::ItemForm(g, std::nullopt, /*codeRequired=*/true); };
  f.partyForm = [](BookGeneration& g) { return new forms::PartyForm(g); };
  f.rateForm = [](BookGeneration& g) { return new forms::RateForm(g); };
  f.businessForm = [](BookGeneration& g) {
    auto* form = new settings::BusinessForm(g);
    // The section comes from the generation's own set at the time of the call, not from the one
    // being filled here. An entry replaced there is therefore used, and an empty one leaves the
    // form without the section.
    if (g.screens().accountSection) form->setAccountSection(g.screens().accountSection(g));
    return form;
  };
  // The coroutine keeps references and pointers as they are, so the generation has to outlive the
  // awaited flow. The lambda captures nothing, since captures would live in the function object
  // and not in the coroutine.
  f.showPurchaseEntry = [](QWidget* context, BookGeneration& gen, bool focusFarmer) -> QCoro::Task<> {
    // Without the namespace, the name would find the member of ScreenFactory that is called the
    // same.
    co_await kestrava::showPurchaseEntry(context, gen, focusFarmer);
  };
  f.showNewSale = [](QWidget* context, BookGeneration& gen) -> QCoro::Task<> {
    co_await forms::showNewSale(context, gen);
  };
  f.showTodaysRates = [](QWidget* context, BookGeneration& g, bool rates) -> QCoro::Task<> {
    co_await forms::showTodaysRates(context, g, rates);
  };
  f.showLogin = [](QWidget* context, BookGeneration& gen) -> QCoro::Task<bool> {
    ServerObjects* server = gen.server();
    // Without server objects there is nothing to log in with: the answer is false and no form
    // opens. The check also has to come before auth is reached through the pointer.
    if (!server) co_return false;
    co_return co_await kestrava::showLogin(context, *server->auth);
  };
  f.askReplace = [](QWidget* context, BookGeneration& gen) -> QCoro::Task<> {
    co_await kestrava::askReplace(context, gen.bookLink(), gen.app());
  };
  f.accountSection = [](BookGeneration& g) -> QWidget* {
    auto* s = new AccountSection(g);
    s->setSyncLines(new BookLinkLine(g), new SyncLine(g));
    return s;
  };
  // The set is returned by value, so a caller can replace single entries without changing what the
  // next call gives.
  return f;
}

}  // namespace kestrava
