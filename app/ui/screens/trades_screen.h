#pragma once
// The bills of the report period, newest first under day headers, with chips that narrow the
// list to one kind. Bills of one party and kind can be gathered into a selection whose count
// and total replace the chips; a back request (Esc) or leaving the tab clears it.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/report_period.h"
#include "domain/rows.h"
#include "logic/ledger_state.h"
#include "ui/screens/screen_kit.h"
#include "ui/screens/trades_rows.h"

class QLabel;
class QListView;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kestrava {

class BookGeneration;
class PillChip;

namespace screens {

class TradesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TradesScreen(BookGeneration& gen, QWidget* parent = nullptr);
  ~TradesScreen() override;

  QListView* list() const { return list_; }
  trades::RowModel* model() const { return model_; }
  const std::vector<std::string>& selection() const { return selection_; }
  std::optional<TradeKind> kindFilter() const { return filter_; }
  // A list of up to `atOnce` bills is made in one go. A longer one shows its newest bills at once
  // and makes the older ones in steps between events, so the screen opens and answers keys
  // meanwhile: `orderChunk` bills ordered or `makeStep` bills made into rows per step, the rows
  // reaching the list in blocks of `appendBlock` (every insert lays the list out again).
  struct Steps {
    size_t atOnce = 3000;
    size_t orderChunk = 20000;
    size_t makeStep = 3000;
    size_t appendBlock = 60000;
    // On a book of at least this many lines and payments the bills are picked and ordered, and the
    // book's per-bill tables made, on a thread of their own; the rows listed stay meanwhile.
    size_t listElsewhereFrom = 20000;
  };
  // Makes the list again with other steps (tests make them small).
  void setSteps(Steps steps);
  // Whether the older rows of a long list are still being made.
  // Whether the rows of the list are still being made (or its bills picked on another thread).
  bool filling() const { return build_ != nullptr || waiting_ != nullptr; }

  // The row at `row`: a tap, and a long-press (the actions sheet, or a toggle in selection mode).
  void tap(int row);
  void longPress(int row);
  // Selects or unselects the bill by the selection rule.
  void toggle(const std::string& billId);
  void clearSelection();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  struct Build;
  void rebuild();
  // Rebuilds now when shown, else when next shown.
  void refresh();
  void buildStep();
  // Lists the bills of b.ready (ordered) and b.rest (not yet): all at once, or the newest now
  // and the rest in steps.
  void startBuild(std::unique_ptr<Build> b);
  bool listsElsewhere(const LedgerState& s) const;
  // Picks and orders the waiting list's bills, and makes its state's per-bill tables, on another
  // thread, then lists them; one job at a time.
  QCoro::Task<> makeList();
  void showBar();
  void makeRows(Build& b, size_t n);
  trades::RowModel::Maker rowMaker(std::shared_ptr<const LedgerState> state,
                                   std::shared_ptr<const std::vector<trades::RowStub>> stubs);
  void showRows(std::shared_ptr<const LedgerState> state, std::shared_ptr<const std::vector<trades::RowStub>> stubs,
                std::vector<int> lines);
  void placeCurrent(const std::vector<trades::RowStub>& stubs, size_t from, size_t to);
  void setFilter(std::optional<TradeKind> kind);
  QCoro::Task<> actions(int row);

  BookGeneration& gen_;
  std::optional<TradeKind> filter_;
  std::vector<std::string> selection_;
  std::vector<std::string> expanded_;
  QStackedWidget* bar_;
  std::vector<PillChip*> chips_;
  QToolButton* cancelPick_;
  QLabel* pickedTotal_;
  QListView* list_;
  trades::RowModel* model_;
  QWidget* empty_;
  QWidget* hint_;
  // What the list was made from, to tell a new list from the same one shown again.
  std::shared_ptr<const LedgerState> listedState_;
  std::optional<DateRange> listedRange_;
  std::optional<TradeKind> listedFilter_;
  std::vector<std::string> listedExpanded_;
  bool listedAny_ = false;
  // The rows in the list now and the snapshot they point into.
  std::shared_ptr<const LedgerState> shownState_;
  std::shared_ptr<const std::vector<trades::RowStub>> stubs_;
  LetGo letGo_;
  // The keyboard's place while the list changes, kept until its entry is listed again.
  std::optional<trades::KeptRow> kept_;
  // The older rows of a long list, made in steps.
  std::unique_ptr<Build> build_;
  QTimer* buildTimer_;
  // A list waiting for its bills from another thread, and whether a job is picking them.
  std::unique_ptr<Build> waiting_;
  bool makingList_ = false;
  Steps steps_;
  bool stale_ = false;  // the book or the period changed while the screen was hidden
};

// A line row's edit: a purchase in the purchase entry, a sale line in the trade form.
QCoro::Task<> editTradeLine(QWidget* context, BookGeneration& gen, std::string lineId);
// A line row's long-press sheet: Select (when `onSelect`), Edit and Delete. A delete the book
// refuses is shown, not dropped.
QCoro::Task<> lineActions(QWidget* context, BookGeneration& gen, std::string lineId, std::function<void()> onSelect);

}  // namespace screens
}  // namespace kestrava
