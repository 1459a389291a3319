#pragma once
// The phone screen on which a purchase bill is typed: the bill above an on-screen keypad. The
// screen keeps only the number being typed and where the keypad is aimed; the bill itself is the
// draft of the holder it is given.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/purchase_draft.h"
#include "base/id_index.h"
#include "base/row_list.h"
#include "domain/rows.h"

class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QGridLayout;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace kestrava {

class AccountChip;
class AmountText;
class FitLabel;
class BookGeneration;
class KeypadKey;
class LedgerCubit;
class PillChip;
class PurchaseDraftCubit;
class RoundOffLine;
struct FarmerOption;

enum class PaidMode { full, later, part };
PaidMode paidModeOf(const PurchaseDraft& d);

// Where the item of index i of n coded items sits on the phone grid: 3 rows and
// 2·max(1, ⌈n/6⌉) columns, pages of six filled two columns wide, row by row.
int keypadGridColumns(int n);
int keypadGridIndex(int column, int row);

// The tablet grid: 2 rows and 3·max(1, ⌈n/6⌉) columns, pages of six filled three columns wide.
int tabletGridColumns(int n);
int tabletGridIndex(int column, int row);

// Where the tablet layout puts its three parts in an area of the given size, and its key height.
struct TabletMetrics {
  bool landscape = false;
  double k = 0;  // key height
  int band = 0;  // height of the side and keys panels
  QRect bill, side, keys;
};
TabletMetrics tabletMetrics(QSize area);

// Items with a code, most purchased first, ties by id.
std::vector<Item> keypadItems(const RowList<Item>& items, const IdIndex<int64_t>& counts);

class KeypadEntryScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Box { kg, bag, rate };

  KeypadEntryScreen(BookGeneration& gen, PurchaseDraftCubit& draft, bool tablet = false, QWidget* parent = nullptr);
  ~KeypadEntryScreen() override;

  // The key handlers, as the on-screen keys and the keyboard call them.
  void key(const QString& label);
  void backspace(bool held);
  void addItem(const std::string& itemId);
  void rupeeKey();
  void bagKey();
  void pickBox(int64_t lineId, Box box);
  void selectLine(int64_t lineId);
  void toggleOpen(int64_t lineId);
  void leaveBox();
  void removeLine(int64_t lineId);
  void undoRemove();
  void cyclePaid();
  void toggleRounding();
  void exact();
  void tapFigure();
  // The tablet's Clr key: empties whatever the keys type into.
  void clearTyped();
  QCoro::Task<> save();
  QCoro::Task<> pickFarmer();
  // The line form of one line, on this screen's draft holder.
  QCoro::Task<> openLineForm(int64_t lineId);
  // The keyboard's digits, ".", Backspace and Enter (Save), as the keypad's keys; false for any
  // other key.
  static bool isKeypadKey(const QKeyEvent& e);
  bool typeKey(const QKeyEvent& e);

  const QString& typed() const { return typed_; }
  const QString& typedTotal() const { return typedTotal_; }
  bool typingTotal() const { return typingTotal_; }
  bool paidBox() const { return paidBox_; }
  bool showErrors() const { return showErrors_; }
  bool saving() const { return saving_; }
  std::optional<int64_t> selected() const { return selected_; }
  std::optional<Box> box() const { return box_; }
  int rejects() const { return rejects_; }
  bool undoRemoveShown() const;
  bool tablet() const { return tablet_; }
  PurchaseDraftCubit* draft() const { return draft_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  enum class Target { total, paid, box, typed };
  bool live() const;
  const PurchaseDraft& d() const;
  bool paying() const;
  const DraftLine* selectedLine() const;
  const DraftLine* boxLine() const;
  Target target() const;
  void reject();
  void click() {}
  void typeTotal(const QString& t);
  void setBoxText(const QString& t);
  QString boxText() const;
  void clearBill();
  void onDraftChanged();
  void refresh();
  void refreshBars();
  void refreshLines();
  void refreshPanel();
  void refreshGrid();
  void fitFarmerRow();
  void fitRoundOff();
  QString roundOffText_;
  QFont roundOffFont_;
  QString farmerText_;
  void build();
  void buildPhone();
  void buildTablet();
  void layoutTablet();
  QCoro::Task<> saveImpl();
  QCoro::Task<> pickFarmerImpl();
  QCoro::Task<> choosePaidWith();

  BookGeneration& gen_;
  LedgerCubit& ledger_;
  QPointer<PurchaseDraftCubit> draft_;
  bool tablet_;

  QString typed_;
  bool paidBox_ = false;
  bool typingTotal_ = false;
  QString typedTotal_;
  std::optional<int64_t> selected_;
  bool showErrors_ = false;
  bool saving_ = false;
  std::optional<Box> box_;
  bool fresh_ = false;
  std::optional<int64_t> open_;
  std::optional<PurchaseDraft> undoDraft_;
  uint64_t changes_ = 0;       // draft changes seen
  std::optional<uint64_t> afterRemoval_;  // the change count the last removal produced
  QTimer* undoTimer_;
  QVariantAnimation* shake_ = nullptr;
  int rejects_ = 0;
  bool addingParty_ = false;
  uint64_t picks_ = 0;  // farmer answers applied or started
  const void* lastLines_ = nullptr;
  std::vector<DraftLine> lastLineList_;
  QString gridKey_;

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
  QLabel* summary_;
  RoundOffLine* roundOff_;
  AmountText* total_;
  PillChip* paidChip_;
  AccountChip* accountChip_;
  QPushButton* save_;
  QWidget* footerRow_ = nullptr;  // phone layout only
  // Keypad.
  std::vector<KeypadKey*> digitKeys_;
  KeypadKey* backKey_;
  KeypadKey* rupee_;
  KeypadKey* bag_;
  QScrollArea* grid_;
  QLabel* newLineBadge_;
  // Tablet only.
  QWidget* billColumn_ = nullptr;
  QWidget* editGap_ = nullptr;
  QFrame* sidePanel_ = nullptr;
  QWidget* keysPanel_ = nullptr;
  QLabel* netLabel_ = nullptr;
  QLabel* netValue_ = nullptr;
  QFrame* totalBox_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QWidget* accountGap_ = nullptr;
  QWidget* keyRows_ = nullptr;
  KeypadKey* clearKey_ = nullptr;
};

// The screen for the home tab: on the edit holder when one is given, else on the new-purchase one.
QWidget* makeKeypadEntryScreen(BookGeneration& gen, QObject* editDraft);

}  // namespace kestrava
