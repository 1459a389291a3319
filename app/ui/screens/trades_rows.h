#pragma once
// The rows of the trades screen and the party page: one painted list row per bill line, purchase
// bill, payment or day header, kept in a list model so the list grows with the book without a
// widget per row.
#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/rows.h"
#include "domain/trades_list.h"
#include "l10n/format.h"

namespace kestrava {

class AppLocalizations;
class LedgerState;

namespace trades {

// Glyphs of the icon font that the rows use.
enum RowGlyph : char16_t {
  incoming = 0xf1e3,
  outgoing = 0xf1e1,
  picked = 0xe86c,
  unpicked = 0xe836,
  flag = 0xe153,
  expandMore = 0xe5cf,
  expandLess = 0xe5ce,
};

struct RowData {
  enum Kind { header, line, bill, payment, opening };
  Kind kind = line;
  std::string billId;
  std::string lineId;
  std::string paymentId;
  QString key;  // a header's identity ("day" + day key)
  QString title;
  QStringList subtitle;
  // Per subtitle line, a text at the row's right end shown whole (an expanded line's amount).
  QStringList subtitleEnd;
  QString trailing;
  QColor trailingColour;
  QString trailing2;
  char16_t glyph = 0;
  QString letter;  // drawn in place of the glyph (a party's first letter)
  QColor glyphColour;
  bool expandable = false;
  bool expanded = false;
  bool operator==(const RowData&) const = default;
};

// "2:05 PM · note", or none.
std::optional<QString> timeAndNote(const format::FormatContext& ctx, const Bill& bill);

struct TileOptions {
  bool showParty = false;
  bool showTime = false;
  // The selection while it is not empty.
  const std::vector<std::string>* selection = nullptr;
  std::optional<int64_t> balance;
};

// The row of one line; none when its bill is gone.
std::optional<RowData> tradeTile(const QWidget* w, const LedgerState& s, const Trade& line, const TileOptions& o);
// The same for a line whose bill is at hand (looking a bill up by id walks the whole book).
RowData tradeTile(const QWidget* w, const LedgerState& s, const Bill& bill, const Trade& line, const TileOptions& o);
// The row of a purchase bill, with its lines below it when expanded.
RowData billTile(const QWidget* w, const LedgerState& s, const Bill& bill, const std::vector<std::string>* selection,
                 bool expanded);
// "Pending ₹5" / "Extra ₹5" / empty.
QString pendingText(const AppLocalizations& t, int64_t pending);

// The rows of a list, either all made at once or made when first shown: a long list gives only
// each row's height class (a header, or the number of its subtitle lines) up front, so laying
// the list out never formats a row that is not painted.
class RowModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  enum Role { kindRole = Qt::UserRole + 1, keyRole, billRole, lineRole };
  static constexpr int kHeaderLines = trades::kHeaderLines;
  using Maker = std::function<RowData(size_t)>;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Replaces the rows; an equal list changes nothing.
  void setRows(std::vector<RowData> rows);
  // Replaces the rows by `lines.size()` rows that `make` builds on first use; `lines` holds each
  // row's subtitle line count, or kHeaderLines for a day header.
  void setLazyRows(std::vector<int> lines, Maker make);
  // Adds lazy rows at the end, made by the current maker.
  void appendLazyRows(std::vector<int> lines);
  // The lazy rows' line counts, as setLazyRows and appendLazyRows gave them.
  const std::vector<int>& lazyLines() const { return lines_; }
  // Rebuilds every lazy row in place, for a list of the same rows (a new selection): the view
  // keeps its current row and its scroll position.
  void refreshLazyRows(Maker make);
  const RowData& at(int i) const;
  // The row's subtitle line count (kHeaderLines for a header), without building it.
  int linesAt(int i) const;
  // Every row, built (for checks).
  std::vector<RowData> rows() const;

 private:
  mutable std::vector<RowData> rows_;  // eager rows
  std::vector<int> lines_;             // lazy rows: height classes
  Maker make_;
  mutable std::vector<std::unique_ptr<RowData>> made_;
};

// The keyboard's row while a list is made anew. An edit writes a bill's lines under new ids, so
// the row is known by its entry (its line, or its payment) and else by its place in its bill:
// `nth` of the bill's rows stand before it.
struct KeptRow {
  std::string billId;
  std::string entryId;
  int nth = 0;
};

// The kept row of the model's row `row`.
KeptRow keptRowAt(const RowModel& model, int row);

// Where the kept row stands among rows [from, to): the row of its entry, else the one in its place
// among its bill's rows (the bill's last when it has fewer now); none when neither is there.
// `isEntry(i)` tells that row i is the kept entry, `inBill(i)` that it is a row of its bill.
template <class IsEntry, class InBill>
std::optional<size_t> keptRowPlace(const KeptRow& kept, size_t from, size_t to, IsEntry isEntry, InBill inBill) {
  std::optional<size_t> place;
  int nth = 0;
  for (size_t i = from; i < to; ++i) {
    if (isEntry(i)) return i;
    if (!inBill(i)) {
      if (place) break;  // the bill's rows are over
      continue;
    }
    if (nth++ <= kept.nth) place = i;
  }
  return place;
}

// A list that scrolls past its last row by at least `endSpace`, and by as far as the floating
// buttons over it reach up from its bottom, so that they never cover its last rows: also when the
// rows alone would not need to scroll.
class ListView : public QListView {
  Q_OBJECT
 public:
  // Rows take the list's width (their painter asks for none of its own): no sideways scrolling.
  explicit ListView(int endSpace, QWidget* parent = nullptr) : QListView(parent), endSpace_(endSpace) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The room after the last row: the end space, or more where floating buttons reach higher.
  int endRoom() const;

 protected:
  void updateGeometries() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // The floating buttons placed over the list by the pages around it, shown or not.
  std::vector<QWidget*> floatingButtons() const;
  int endSpace_;
  std::set<const QObject*> watched_;
};

class RowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // One text of a row as painted: where, and as shown (cut with "…" when it had no room).
  struct Piece {
    enum Part { title, trailing, trailing2, subtitle, subtitleEnd };
    Part part;
    QString text;
    QRect rect;
  };
  // The texts of a non-header row painted in `rect`.
  static std::vector<Piece> pieces(const RowData& r, const QRect& rect);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Font heights are measured again at the next use (the interface language changed).
  void invalidate() { titleHeight_ = -1; }

 private:
  mutable int titleHeight_ = -1;
  mutable int subHeight_ = 0;
};

}  // namespace trades
}  // namespace kestrava
