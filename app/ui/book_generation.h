#pragma once
// One book generation as the screens meet it: its holders (logic/book_holders.h), the screens set
// of the run, what the home shell reads of the holders, and the application's actions. The root
// makes one per opened book and hands it to every screen at construction.
#include <memory>

#include "logic/book_holders.h"

namespace kestrava {

class AppActions;
class DayClock;
class HomeShellModel;
struct ScreenFactory;

class BookGeneration : public BookHolders {
  Q_OBJECT
 public:
  BookGeneration(int number, AppDatabase& db, Preferences settings, const ScreenFactory& screens, AppActions& app,
                 DayClock& day, QString systemLanguage = QString(), ServerObjects* server = nullptr,
                 QObject* parent = nullptr);
  ~BookGeneration() override;

  const ScreenFactory& screens() const { return screens_; }
  AppActions& app() const { return app_; }
  // The shop's local day, which moves on at midnight: whatever shows "today" watches it.
  DayClock& day() const { return day_; }
  // What the home shell and the items page read of the ledger and purchase holders.
  HomeShellModel& shellModel();

 private:
  void wireShellModel();

  const ScreenFactory& screens_;
  AppActions& app_;
  DayClock& day_;
  bool shellWired_ = false;
  std::unique_ptr<HomeShellModel> shellModel_;
};

}  // namespace kestrava
