#pragma once
// The summary tab: the period's figures, what parties owe and are owed, the backup reminder and
// the item-wise, exchanges and losses cards; beside the inline purchase panel where it fits.
#include <QPointer>

#include <memory>

#include "logic/dashboard_figures.h"
#include "logic/ledger_state.h"

#include "ui/purchase/purchase_panel.h"
#include "ui/screens/screen_kit.h"

namespace kestrava {

class PillChip;

namespace screens {

class DashboardScreen : public RebuildingPage {
  Q_OBJECT
 public:
  explicit DashboardScreen(BookGeneration& gen, QWidget* parent = nullptr);
  ~DashboardScreen() override;
  PurchasePanel* panel() const { return panel_; }

 protected:
  void build(QVBoxLayout* column) override;
  bool refreshInPlace() override;
  QString arrangementKey() const override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void letGoOfStaleSnapshots() override;

 private:
  struct Page;
  Page pageNow();
  struct Shown;

  void placePanel();

  QPointer<PurchasePanel> panel_;
  QPointer<QWidget> slot_;
  FiguresCache figures_;
  std::unique_ptr<Shown> shown_;  // what the last build made
};

// The header's chips and the dashboard's chips on narrow windows.
PillChip* makeDayBookButton(BookGeneration& gen);
PillChip* makeExchangeButton(BookGeneration& gen);

// The day book as a full page over the window; completes when it is closed.
QCoro::Task<> showDayBook(QWidget* context, BookGeneration& gen);

}  // namespace screens
}  // namespace kestrava
