/*
 * Owns the state holders that work on one book, and settles the order in which they are made and
 * closed. Holders are made on first request through lazy, which records them as they appear;
 * closeAll walks that record backwards, so a holder closes before those it was built on. The link
 * and sync holders are the exception to waiting: the constructor asks for them at once. The shell
 * model exists from the start too, but is connected to the ledger, the draft and the panel only
 * when first asked for.
 */
#include "root/book_generation.h"

#include <QFileInfo>
#include <QGuiApplication>

#include "data/app_database.h"
#include "data/repositories/book_link_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/date_time.h"
#include "domain/rows.h"
#include "logic/auth_cubit.h"
#include "logic/build_sync.h"
#include "logic/backup_cubit.h"
#include "logic/book_link_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/bag_rule_cubit.h"
#include "logic/business_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/period_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/shop_settings_store.h"
#include "logic/printer_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "logic/sync_cubit.h"
#include "ui/home_shell_model.h"
#include "ui/screen_factory.h"

namespace kestrava {

BookGeneration::BookGeneration(int number, AppDatabase& db, Preferences settings, const ScreenFactory& screens,
                               QString systemLanguage, ServerObjects* server, QObject* parent)
    : QObject(parent),
      number_(number),
      db_(db),
      settings_(std::move(settings)),
      screens_(screens),
      systemLanguage_(std::move(systemLanguage)),
      server_(server) {
  shellModel_ = std::make_unique<HomeShellModel>();
  if (server_ && server_->syncApi) {
    // The before-replace copy goes beside the book, in the documents folder.
    const QString folder = QFileInfo(db_.path()).absolutePath();
    // Repository and engine must be set before the bookLink and sync calls below, whose holders
    // are given them once, when made. Without a sync API both stay null and sync remains off.
    linkRepository_ = std::make_shared<BookLinkRepository>(db_, *server_->syncApi, [folder] { return folder; });
    engine_ = std::make_shared<SyncEngine>(db_, *server_->syncApi);
  }
  // Linking and syncing start with the generation.
  bookLink();
  SyncCubit& syncCubit = sync();
  // The cubit is the connection's context object, so Qt drops the handler when the cubit is
  // destroyed and the captured reference is not used after that.
  connect(qApp, &QGuiApplication::applicationStateChanged, &syncCubit, [&syncCubit](Qt::ApplicationState st) {
    if (st == Qt::ApplicationActive) syncCubit.resumed();
  });
}

BookGeneration::~BookGeneration() { closeAll(); }

// The arguments matter only on the call that makes the holder; later calls return the same object
// whatever they pass.
template <class T, class... A>
T& BookGeneration::lazy(std::unique_ptr<T>& slot, A&&... args) {
  if (!slot) {
    slot = std::make_unique<T>(std::forward<A>(args)...);
    // Holders passed as arguments were made before this one, so they stand ahead of it in made_;
    // closeAll relies on that order.
    made_.push_back(slot.get());
  }
  return *slot;
}

ShopSettingsStore& BookGeneration::shopSettings() {
  // Not recorded in made_, because closeAll closes the store separately, after the last holder.
  if (!store_) store_ = std::make_unique<ShopSettingsStore>(db_, settings_);
  return *store_;
}
LedgerCubit& BookGeneration::ledger() { return lazy(ledger_, db_); }
BusinessCubit& BookGeneration::business() { return lazy(business_, shopSettings()); }
BagRuleCubit& BookGeneration::bagRule() { return lazy(bagRule_, shopSettings()); }
LineRoundingCubit& BookGeneration::lineRounding() { return lazy(lineRounding_, shopSettings()); }
PeriodCubit& BookGeneration::period() { return lazy(period_); }
PurchaseDraftCubit& BookGeneration::purchaseDraft() {
  BagRuleCubit& rule = bagRule();
  LineRoundingCubit& rounding = lineRounding();
  return lazy(purchaseDraft_, rule, std::nullopt, &rounding);
}
PurchasePanelCubit& BookGeneration::purchasePanel() {
  BagRuleCubit& rule = bagRule();
  return lazy(purchasePanel_, settings_, rule);
}
LocaleCubit& BookGeneration::locale() { return lazy(locale_, settings_, systemLanguage_); }
ItemsSetupCubit& BookGeneration::itemsSetup() { return lazy(itemsSetup_, settings_); }
BackupCubit& BookGeneration::backup() { return lazy(backup_, settings_); }
RatesPromptCubit& BookGeneration::ratesPrompt() { return lazy(ratesPrompt_, settings_); }
PrinterCubit& BookGeneration::printer() { return lazy(printer_, settings_); }
AuthCubit& BookGeneration::auth() {
  AuthRepository* repository = server_ ? server_->auth.get() : nullptr;
  return lazy(auth_, repository);
}
BookLinkCubit& BookGeneration::bookLink() {
  // The link cubit gets the auth repository only together with a link repository; without a sync
  // API it is given neither, even where the server has auth.
  AuthRepository* auth = server_ && linkRepository_ ? server_->auth.get() : nullptr;
  return lazy(bookLink_, linkRepository_, auth);
}
SyncCubit& BookGeneration::sync() {
  BookLinkCubit& link = bookLink();
  return lazy(sync_, &db_, engine_, &link);
}
HomeShellModel& BookGeneration::shellModel() {
  // Once closed, the model is returned as it stands: wiring it then could make holders that
  // closeAll, which does its work only once, would not reach.
  if (!shellWired_ && !closed_) wireShellModel();
  return *shellModel_;
}

namespace {

// Rates and cash days are reduced to the same local-day key below, so a calendar date can be
// compared with a stored time.
std::string dayKeyOf(const QDate& d) { return dayKey(DateTime::local(d.year(), d.month(), d.day())); }

}  // namespace

void BookGeneration::wireShellModel() {
  shellWired_ = true;
  LedgerCubit& ledger = this->ledger();
  HomeShellModel* model = shellModel_.get();
  auto push = [model, &ledger] {
    // One copy for each push. The two day checks capture it by value, so they keep answering from
    // the same state as the item list until the next push replaces them.
    const LedgerState state = ledger.state();
    std::vector<SetupItem> items;
    items.reserve(state.items().size());
    for (const Item& i : state.items()) {
      items.push_back({QString::fromStdString(i.id), QString::fromStdString(i.nameEn),
                       QString::fromStdString(i.nameMl), QString::fromStdString(i.code.value_or(std::string()))});
    }
    auto ratesMissing = [state](const QDate& day) {
      const std::string key = dayKeyOf(day);
      for (const Item& i : state.items()) {
        // An item without a code never counts as missing a rate. One coded item without a rate on
        // that day is enough for true, and a book without coded items gives false.
        if (!i.code || i.code->empty()) continue;
        bool found = false;
        for (const MarketRate& r : state.rates()) {
          if (r.itemId == i.id && dayKey(r.date.toLocal()) == key) {
            found = true;
            break;
          }
        }
        if (!found) return true;
      }
      return false;
    };
    auto hasCashDay = [state](const QDate& day) {
      const std::string key = dayKeyOf(day);
      for (const CashDay& c : state.cashDays()) {
        if (dayKey(c.date.toLocal()) == key) return true;
      }
      return false;
    };
    // The screens wait for the first reports too, so none shows figures it does not have yet.
    model->setLedger(state.loaded() && state.reportsAvailable(), std::move(items), ratesMissing, hasCashDay);
  };
  connect(&ledger, &StateHolderBase::changed, model, push);
  connect(&ledger, &LedgerCubit::reportsChanged, model, push);
  // The signals tell only of later changes, so the present state is pushed once by hand; the draft
  // and the panel below need the same.
  push();
  // The new-purchase draft and the purchase panel.
  PurchaseDraftCubit& draft = purchaseDraft();
  PurchasePanelCubit& panel = purchasePanel();
  auto pushDraft = [model, &draft] { model->setDraftLines(static_cast<int>(draft.state().lines.size())); };
  auto pushPanel = [model, &panel] {
    const PurchasePanelState& st = panel.state();
    model->setPanel(st.open, st.entryRequests, st.editDraft);
  };
  connect(&draft, &StateHolderBase::changed, model, pushDraft);
  connect(&panel, &StateHolderBase::changed, model, pushPanel);
  pushDraft();
  pushPanel();
  // The model keeps these callbacks and may call them after the panel has been closed or
  // destroyed. The guarded pointer becomes null on destruction, and in both cases the call does
  // nothing.
  QPointer<PurchasePanelCubit> panelGuard(&panel);
  model->onSetPanelOpen = [panelGuard](bool open) {
    if (panelGuard && !panelGuard->isClosed()) panelGuard->setOpen(open);
  };
  model->onEndEdit = [panelGuard] {
    if (panelGuard && !panelGuard->isClosed()) panelGuard->endEdit();
  };
  QPointer<LedgerCubit> guard(&ledger);
  // The captured guard lives in the stored function and not in the coroutine's own frame, so it is
  // read only before the co_await suspends. The id is taken by value, which does put it in the
  // frame. A closed or destroyed ledger answers false.
  model->deleteItem = [guard](QString id) -> QCoro::Task<bool> {
    if (!guard || guard->isClosed()) co_return false;
    co_return co_await guard->deleteItem(id.toStdString());
  };
}

void BookGeneration::closeAll() {
  if (closed_) return;
  // Set before the loop, so a call that comes back here while holders are closing, or the
  // destructor after an explicit closeAll, returns at once.
  closed_ = true;
  // Newest first: sync closes before the link cubit it was given, and the purchase draft before
  // its bag rule and line rounding.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (!(*it)->isClosed()) (*it)->close();
  }
  // The store goes after the holders that read it.
  if (store_ && !store_->isClosed()) store_->close();
}

}  // namespace kestrava
