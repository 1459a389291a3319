#pragma once
// The rates tab: every market rate, newest first, with its change against the item's previous
// rate; chips narrow it to one item. The rows are a model and a painting delegate, since the list
// grows with the book.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>
#include <string>

#include "domain/rows.h"
#include "logic/ledger_state.h"
#include "ui/screens/screen_kit.h"

namespace kestrava::screens {

struct RateRow {
  MarketRate rate;
  std::optional<Paise> change;  // none: no previous rate of the item
};

// Rates of `itemId` (all without one), date latest first, each with its change.
std::vector<RateRow> rateRows(const LedgerState& state, const std::optional<std::string>& itemId);

class RatesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { subtitleRole = Qt::UserRole + 1, rateTextRole, changeRole, idRole };
  using QAbstractListModel::QAbstractListModel;
  using Text = std::function<QString(const MarketRate&)>;
  // The title and subtitle of a row are written only once it is asked for (in sight).
  void setRows(std::vector<RateRow> rows, QString unit, Text title, Text subtitle);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const RateRow& row(int i) const { return rows_[size_t(i)]; }

 private:
  std::vector<RateRow> rows_;
  QString unit_;
  Text title_, subtitle_;
  mutable std::vector<std::optional<std::pair<QString, QString>>> texts_;
};

class RateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class RatesScreen : public RebuildingPage {
  Q_OBJECT
 public:
  explicit RatesScreen(BookGeneration& gen, QWidget* parent = nullptr);
  std::optional<std::string> filter() const { return filter_; }
  RatesModel* model() const { return model_; }
  QListView* view() const { return view_; }
  // Asks, then deletes the rate of the row.
  void deleteRow(int row);

 protected:
  void build(QVBoxLayout* column) override;
  // Nothing to do while the items, the rates, the filter and the day are those of the last
  // build: a saved bill leaves the page as it is.
  bool refreshInPlace() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Shown {
    RowList<Item> items;
    RowList<MarketRate> rates;
    std::optional<std::string> filter;
    int64_t day = 0;  // dateKey of the day the today card was made for
  };
  std::optional<Shown> shown_;
  std::optional<std::string> filter_;
  RatesModel* model_;
  QListView* view_ = nullptr;
  QPoint pressAt_;
};

}  // namespace kestrava::screens
