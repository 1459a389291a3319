#pragma once
// The rows of the trades screen and the party page: one painted list row per bill line, purchase
// bill, payment or day header, kept in a list model so the list grows with the book without a
// widget per row.
#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/rows.h"
#include "l10n/format.h"

namespace kestrava {

class AppLocalizations;
class LedgerState;

namespace trades {

inline const QColor kPurchase{0xB4, 0x53, 0x09};
inline const QColor kSale{0x15, 0x80, 0x3D};
inline const QColor kGrey{0x7C, 0x81, 0x8B};
inline const QColor kInk{0x1A, 0x1A, 0x1A};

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
// The row of a purchase bill, with its lines below it when expanded.
RowData billTile(const QWidget* w, const LedgerState& s, const Bill& bill, const std::vector<std::string>* selection,
                 bool expanded);
// "Pending ₹5" / "Extra ₹5" / empty.
QString pendingText(const AppLocalizations& t, int64_t pending);

class RowModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  enum Role { kindRole = Qt::UserRole + 1, keyRole, billRole, lineRole };
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Replaces the rows; a list of the same length and kinds is updated in place.
  void setRows(std::vector<RowData> rows);
  const RowData& at(int i) const { return rows_.at(static_cast<size_t>(i)); }
  const std::vector<RowData>& rows() const { return rows_; }

 private:
  std::vector<RowData> rows_;
};

class RowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace trades
}  // namespace kestrava
