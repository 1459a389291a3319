/*
 * Makes the holders of one book on demand and closes them in a safe order. Each accessor goes
 * through lazy, which fills its slot once and notes the new holder in made_; the accessors of
 * holders that depend on others fetch those first. closeAll walks made_ backwards, so a holder is
 * closed before the ones it was built on, and the settings store, kept outside that list, goes
 * last.
 */
#include "logic/book_holders.h"

#include <QFileInfo>

#include "data/app_database.h"
#include "data/repositories/book_link_repository.h"
#include "data/sync/sync_engine.h"
#include "logic/auth_cubit.h"
#include "logic/backup_cubit.h"
#include "logic/bag_rule_cubit.h"
#include "logic/book_link_cubit.h"
#include "logic/build_sync.h"
#include "logic/business_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/period_cubit.h"
#include "logic/printer_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "logic/shop_settings_store.h"
#include "logic/sync_cubit.h"

namespace kestrava {

BookHolders::BookHolders(int number, AppDatabase& db, Preferences settings, QString systemLanguage,
                         ServerObjects* server, QObject* parent)
    : QObject(parent),
      number_(number),
      db_(db),
      settings_(std::move(settings)),
      systemLanguage_(std::move(systemLanguage)),
      server_(server) {
  connect(&db_, &AppDatabase::damageFound, this, &BookHolders::bookDamageFound);
  // Without a sync endpoint the repository and the engine stay null, and the link and sync holders
  // made below are handed those null pointers.
  if (server_ && server_->syncApi) {
    // The before-replace copy goes beside the book, in the documents folder.
    const QString folder = QFileInfo(db_.path()).absolutePath();
    linkRepository_ = std::make_shared<BookLinkRepository>(db_, *server_->syncApi, [folder] { return folder; });
    engine_ = std::make_shared<SyncEngine>(db_, *server_->syncApi);
  }
  // Linking and syncing start with the generation.
  bookLink();
  sync();
}

// Members are destroyed only after this body, so each holder is closed while the others still
// exist.
BookHolders::~BookHolders() { closeAll(); }

QString BookHolders::bookPath() const { return db_.path(); }
bool BookHolders::bookDamaged() const { return db_.isDamaged(); }
bool BookHolders::bookDamagedAtOpening() const { return db_.damagedAtOpening(); }

template <class T, class... A>
T& BookHolders::lazy(std::unique_ptr<T>& slot, A&&... args) {
  // The arguments count only at the first call; later calls return the holder already made,
  // whatever they pass.
  if (!slot) {
    slot = std::make_unique<T>(std::forward<A>(args)...);
    made_.push_back(slot.get());
  }
  return *slot;
}

ShopSettingsStore& BookHolders::shopSettings() {
  if (!store_) store_ = std::make_unique<ShopSettingsStore>(db_, settings_);
  return *store_;
}
LedgerCubit& BookHolders::ledger() { return lazy(ledger_, db_); }
BusinessCubit& BookHolders::business() { return lazy(business_, shopSettings()); }
BagRuleCubit& BookHolders::bagRule() { return lazy(bagRule_, shopSettings()); }
LineRoundingCubit& BookHolders::lineRounding() { return lazy(lineRounding_, shopSettings()); }
PeriodCubit& BookHolders::period() { return lazy(period_); }
PurchaseDraftCubit& BookHolders::purchaseDraft() {
  // Separate statements fix the order in made_: rule, rounding, then draft. Closing runs the other
  // way, so the draft never outlives an open rule or rounding holder.
  BagRuleCubit& rule = bagRule();
  LineRoundingCubit& rounding = lineRounding();
  return lazy(purchaseDraft_, rule, std::nullopt, &rounding);
}
PurchasePanelCubit& BookHolders::purchasePanel() {
  BagRuleCubit& rule = bagRule();
  return lazy(purchasePanel_, settings_, rule);
}
LocaleCubit& BookHolders::locale() { return lazy(locale_, settings_, systemLanguage_); }
ItemsSetupCubit& BookHolders::itemsSetup() { return lazy(itemsSetup_, settings_); }
BackupCubit& BookHolders::backup() { return lazy(backup_, settings_); }
RatesPromptCubit& BookHolders::ratesPrompt() { return lazy(ratesPrompt_, settings_); }
PrinterCubit& BookHolders::printer() { return lazy(printer_, settings_); }
AuthCubit& BookHolders::auth() {
  AuthRepository* repository = server_ ? server_->auth.get() : nullptr;
  return lazy(auth_, repository);
}
BookLinkCubit& BookHolders::bookLink() {
  // The auth repository is passed only together with a link repository.
  AuthRepository* auth = server_ && linkRepository_ ? server_->auth.get() : nullptr;
  return lazy(bookLink_, linkRepository_, auth);
}
SyncCubit& BookHolders::sync() {
  // Made before the sync holder that keeps its address, so it is closed after it.
  BookLinkCubit& link = bookLink();
  return lazy(sync_, &db_, engine_, &link);
}

void BookHolders::closeAll() {
  if (closed_) return;
  // Set before the loop, so a call that comes back in while a holder closes returns at once, as
  // does the destructor's call after an explicit one.
  closed_ = true;
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (!(*it)->isClosed()) (*it)->close();
  }
  // The store goes after the holders that read it.
  if (store_ && !store_->isClosed()) store_->close();
}

}  // namespace kestrava
