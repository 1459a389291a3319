#pragma once
// The summary tab: the period's figures, what parties owe and are owed, the backup reminder and
// the item-wise, exchanges and losses cards; beside the inline purchase panel where it fits.
#include <QPointer>

#include <deque>
#include <memory>
#include <optional>

#include "domain/report_period.h"
#include "logic/ledger_state.h"

#include "ui/purchase/purchase_hosts.h"
#include "ui/screens/screen_kit.h"

namespace kestrava {

class PillChip;

namespace screens {

class DashboardScreen : public RebuildingPage {
  Q_OBJECT
 public:
  DashboardScreen(BookGeneration& gen, bool active, QWidget* parent = nullptr);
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
  // The figures of one period of one ledger snapshot, derived once: a rebuild for the window's
  // size, the language or the backup reminder, or a return to a period already shown on the
  // same snapshot, reads them again instead of summing the book anew.
  struct Figures {
    LedgerState state;
    std::optional<DateRange> range;
    PeriodSummary summary;
    std::vector<StockLoss> losses;
    Paise receivable = 0, payable = 0;
    const CostBook* book = nullptr;  // the reports they were made from
  };
  const Figures& figuresFor(const LedgerState& state, const std::optional<DateRange>& range);
  void dropFigures();

  struct Page;
  Page pageNow();
  struct Shown;

  void placePanel();

  QPointer<PurchasePanel> panel_;
  QPointer<QWidget> slot_;
  std::deque<Figures> figures_;
  std::unique_ptr<Shown> shown_;  // what the last build made
};

// The header's chips and the dashboard's chips on narrow windows.
PillChip* makeDayBookButton(BookGeneration& gen);
PillChip* makeExchangeButton(BookGeneration& gen);

// The day book as a full page over the window; completes when it is closed.
QCoro::Task<> showDayBook(QWidget* context, BookGeneration& gen);

}  // namespace screens
}  // namespace kestrava
