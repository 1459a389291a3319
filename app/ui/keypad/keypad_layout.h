#pragma once
// The parts of the keypad screen that both layouts show, and their refresh from the screen's
// input and the ledger: the edit bar, the farmer row with the date and Sale, the rate hints, the
// undo offer, the lines, the readout, the totals and paid chips, Save, the keys and the item grid.
// Each layout places them and adds its own parts; what only one layout shows lives in its class.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "domain/purchase_draft.h"
#include "ui/keypad/keypad_entry_input.h"
#include "ui/theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace kestrava {

class AccountChip;
class AmountText;
class FitLabel;
class KeypadKey;
class PillChip;
class RoundOffLine;

class KeypadLayout : public QWidget {
  Q_OBJECT
 public:
  // Draws again from the input and the ledger.
  void refresh();
  // Lets Tab reach the controls made once; the screen calls it after taking Tab from the rest.
  void markStops();

 protected:
  // The item grid's shape: its rows, the columns of a page, the gap between keys, and where the
  // item of an index sits.
  struct GridShape {
    int rows, pageWidth, gap;
    int (*columns)(int items);
    int (*index)(int column, int row);
  };

  // The total in `totalStyle`; the account chip with its icon or without.
  KeypadLayout(KeypadEntryInput& input, theme::TextStyle totalStyle, bool accountIcon, QWidget* parent);

  virtual GridShape gridShape() const = 0;
  virtual QString lineStyle(bool selected, int64_t lineId) const = 0;
  // What the layout shows of its own in the bars and the panel, after the shared parts.
  virtual void refreshOwnBars(const PurchaseDraft&, bool /*otherDay*/) {}
  virtual void refreshOwnPanel(const PurchaseDraft& D, PaidMode mode, const QString& owed, bool keysMakeALine) = 0;

  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

  KeypadEntryInput& input_;

  // Bars.
  QWidget* editBar_;
  FitLabel* editText_;
  QPushButton* cancelEdit_;
  QPushButton* farmerRow_;
  QToolButton* dateButton_;
  QToolButton* newSale_;
  QScrollArea* hints_;
  QWidget* undoBar_;
  QLabel* undoText_;
  QPushButton* undoButton_;
  // Lines.
  QScrollArea* lines_;
  QVBoxLayout* linesBox_;
  QLabel* noLines_;
  // Panel.
  QWidget* displayRow_;
  QHBoxLayout* displayLead_;
  FitLabel* figure_;
  QLabel* unit_;
  QWidget* editingRow_;
  QLabel* boxValue_;
  FitLabel* editingTag_;
  QPushButton* leaveBox_;
  RoundOffLine* roundOff_;
  AmountText* total_;
  PillChip* paidChip_;
  AccountChip* accountChip_;
  QPushButton* save_;
  // Keys.
  std::vector<KeypadKey*> digitKeys_;
  KeypadKey* backKey_;
  KeypadKey* rupee_;
  KeypadKey* bag_;
  QScrollArea* grid_;

 private:
  void buildBars();
  void buildLines();
  void buildReadout();
  void buildTotals(theme::TextStyle totalStyle, bool accountIcon);
  void buildKeys();
  void refreshBars();
  void refreshLines();
  void refreshPanel();
  void refreshGrid();
  void fitFarmerRow();
  void shake();
  // The focus chain through the controls in reading order, once remade rows are shown.
  void orderStops();
  void orderStopsSoon();
  // What the focused control is, to find its remade twin by after a refresh.
  QString focusKey() const;
  // The focused control's key; a control about to be remade hands the focus to the screen
  // meanwhile, so that hiding it does not send the focus out of the screen.
  QString parkFocus();
  void refocus(const QString& key);

  QString farmerText_;
  QString gridKey_;
  QList<QWidget*> fixedStops_;
  QVariantAnimation* shake_;
};

}  // namespace kestrava
