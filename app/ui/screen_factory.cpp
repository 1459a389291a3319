#include "ui/screen_factory.h"

#include <QPointer>
#include <QVBoxLayout>

#include "logic/build_sync.h"
#include "ui/account/login_sheet.h"
#include "root/book_generation.h"
#include "ui/dialogs.h"
#include "ui/forms/book_forms.h"
#include "ui/overlay_host.h"
#include "ui/purchase/purchase_hosts.h"
#include "ui/settings/business_form.h"
#include "ui/sync/ask_replace.h"
#include "ui/sync/book_link_line.h"
#include "ui/sync/sync_line.h"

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
  // Until their screens exist, the summary and trades tabs are plain pages beside the purchase panel.
  f.dashboard = [](BookGeneration& gen, bool) -> QWidget* {
    return new PurchasePanelHost(gen, plainPage(QStringLiteral("DashboardScreen")));
  };
  f.trades = [](BookGeneration& gen, bool) -> QWidget* {
    return new PurchasePanelHost(gen, plainPage(QStringLiteral("TradesScreen")));
  };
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
  f.itemForm = [](BookGeneration& g) { return new forms::ItemForm(g); };
  f.setupItemForm = [](BookGeneration& g) { return new forms::ItemForm(g, std::nullopt, /*codeRequired=*/true); };
  f.partyForm = [](BookGeneration& g) { return new forms::PartyForm(g); };
  f.rateForm = [](BookGeneration& g) { return new forms::RateForm(g); };
  f.businessForm = [](BookGeneration& g) { return new settings::BusinessForm(g); };
  f.showPurchaseEntry = [](QWidget* context, BookGeneration& gen, bool focusFarmer) -> QCoro::Task<> {
    co_await kestrava::showPurchaseEntry(context, gen, focusFarmer);
  };
  f.showNewSale = [](QWidget* context, BookGeneration&) -> QCoro::Task<> {
    co_await openForm(context, plainPage(QStringLiteral("TradeFormSale")));
  };
  f.showTodaysRates = [](QWidget* context, BookGeneration& g, bool rates) -> QCoro::Task<> {
    co_await forms::showTodaysRates(context, g, rates);
  };
  f.showLogin = [](QWidget* context, BookGeneration& gen) -> QCoro::Task<bool> {
    ServerObjects* server = gen.server();
    if (!server) co_return false;
    co_return co_await kestrava::showLogin(context, *server->auth);
  };
  f.askReplace = [](QWidget* context, BookGeneration& gen) -> QCoro::Task<> {
    co_await kestrava::askReplace(context, gen.bookLink());
  };
  // Until the account section exists: its page with the link and sync lines.
  f.accountSection = [](BookGeneration& gen) -> QWidget* {
    QWidget* w = plainPage(QStringLiteral("AccountSection"));
    auto* col = new QVBoxLayout(w);
    col->addWidget(new BookLinkLine(gen));
    col->addWidget(new SyncLine(gen));
    col->addStretch();
    return w;
  };
  return f;
}

}  // namespace kestrava
