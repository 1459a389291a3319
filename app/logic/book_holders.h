#pragma once
// The holders of one book generation: the database of the current book and the shared objects
// above every screen, in their fixed order. Holders are made at first use, except the shop-book
// link and sync holders, which start with the generation. Deleting it closes them all. The
// screens' BookGeneration (in ui) adds what they read besides.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "logic/preferences.h"

namespace kestrava {

class AppDatabase;
class ShopSettingsStore;
class LedgerCubit;
class BusinessCubit;
class BagRuleCubit;
class LineRoundingCubit;
class PeriodCubit;
class PurchaseDraftCubit;
class PurchasePanelCubit;
class LocaleCubit;
class ItemsSetupCubit;
class BackupCubit;
class RatesPromptCubit;
class PrinterCubit;
class AuthCubit;
class BookLinkCubit;
class BookLinkRepository;
class SyncEngine;
class SyncCubit;
class StateHolderBase;
struct ServerObjects;

class BookHolders : public QObject {
  Q_OBJECT
 public:
  // `server`: the whole run's server objects, or null (no sign-in: nobody is signed in).
  BookHolders(int number, AppDatabase& db, Preferences settings, QString systemLanguage = QString(),
              ServerObjects* server = nullptr, QObject* parent = nullptr);
  ~BookHolders() override;

  int number() const { return number_; }
  AppDatabase& database() const { return db_; }
  // The book's file, and what its database object found of damage (the gate's page on it).
  QString bookPath() const;
  bool bookDamaged() const;
  bool bookDamagedAtOpening() const;
  const Preferences& settings() const { return settings_; }
  ServerObjects* server() const { return server_; }

  ShopSettingsStore& shopSettings();
  LedgerCubit& ledger();
  LocaleCubit& locale();
  ItemsSetupCubit& itemsSetup();
  BusinessCubit& business();
  BackupCubit& backup();
  BagRuleCubit& bagRule();
  LineRoundingCubit& lineRounding();
  PeriodCubit& period();
  // The holder of new purchases.
  PurchaseDraftCubit& purchaseDraft();
  PurchasePanelCubit& purchasePanel();
  RatesPromptCubit& ratesPrompt();
  PrinterCubit& printer();
  AuthCubit& auth();
  BookLinkCubit& bookLink();
  SyncCubit& sync();

  // Closes every holder made so far, newest first. Idempotent.
  void closeAll();

 signals:
  // A statement met damage in the open book (once); nothing more is written to it.
  void bookDamageFound();

 protected:
  bool closed() const { return closed_; }

 private:
  template <class T, class... A>
  T& lazy(std::unique_ptr<T>& slot, A&&... args);

  int number_;
  AppDatabase& db_;
  Preferences settings_;
  QString systemLanguage_;
  ServerObjects* server_;
  bool closed_ = false;
  // Made in this order; closed in the reverse one.
  std::vector<StateHolderBase*> made_;
  std::unique_ptr<ShopSettingsStore> store_;
  std::unique_ptr<LedgerCubit> ledger_;
  std::unique_ptr<LocaleCubit> locale_;
  std::unique_ptr<ItemsSetupCubit> itemsSetup_;
  std::unique_ptr<BusinessCubit> business_;
  std::unique_ptr<BackupCubit> backup_;
  std::unique_ptr<BagRuleCubit> bagRule_;
  std::unique_ptr<LineRoundingCubit> lineRounding_;
  std::unique_ptr<PeriodCubit> period_;
  std::unique_ptr<PurchaseDraftCubit> purchaseDraft_;
  std::unique_ptr<PurchasePanelCubit> purchasePanel_;
  std::unique_ptr<RatesPromptCubit> ratesPrompt_;
  std::unique_ptr<PrinterCubit> printer_;
  std::unique_ptr<AuthCubit> auth_;
  // The link repository and the engine of this book; shared with a check or run still under way.
  std::shared_ptr<BookLinkRepository> linkRepository_;
  std::shared_ptr<SyncEngine> engine_;
  std::unique_ptr<BookLinkCubit> bookLink_;
  std::unique_ptr<SyncCubit> sync_;
};

}  // namespace kestrava
