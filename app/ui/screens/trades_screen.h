#pragma once
// The bills of the report period, newest first under day headers, with chips that narrow the
// list to one kind. Bills of one party and kind can be gathered into a selection whose count
// and total replace the chips; a back request (Esc) or leaving the tab clears it.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/rows.h"
#include "ui/screens/trades_rows.h"

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace kestrava {

class BookGeneration;
class PillChip;

class TradesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TradesScreen(BookGeneration& gen, QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  trades::RowModel* model() const { return model_; }
  const std::vector<std::string>& selection() const { return selection_; }
  std::optional<TradeKind> kindFilter() const { return filter_; }

  // The row at `row`: a tap, and a long-press (the actions sheet, or a toggle in selection mode).
  void tap(int row);
  void longPress(int row);
  // Selects or unselects the bill by the selection rule.
  void toggle(const std::string& billId);
  void clearSelection();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void rebuild();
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
  // The rows listed now, to tell a new list from the same one shown again.
  std::shared_ptr<const std::vector<trades::RowStub>> stubs_;
  std::vector<int> lines_;
};

// A line row's edit: a purchase in the purchase entry, a sale line in the trade form.
QCoro::Task<> editTradeLine(QWidget* context, BookGeneration& gen, std::string lineId);
// A line row's long-press sheet: Select (when `onSelect`), Edit and Delete. A delete the book
// refuses is shown, not dropped.
QCoro::Task<> lineActions(QWidget* context, BookGeneration& gen, std::string lineId, std::function<void()> onSelect);

}  // namespace kestrava
