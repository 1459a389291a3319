#pragma once
// What the keypad screen keeps beside the bill: the number being typed, where the keys aim (a
// line's box, the paid amount, the total) and the offer to undo a removal; and the handlers of
// the keys and buttons, which change it and the draft. The bill itself is the draft of the holder
// it is given. Both layouts of the screen draw from one of these and call it.
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/purchase_draft.h"

class QTimer;
class QWidget;

namespace kestrava {

class BookGeneration;
class DayClock;
class LedgerCubit;
class PurchaseDraftCubit;

enum class PaidMode { full, later, part };
PaidMode paidModeOf(const PurchaseDraft& d);

class KeypadEntryInput : public QObject {
  Q_OBJECT
 public:
  enum class Box { kg, bag, rate };

  // Sheets, questions and messages open over `screen`, which owns this.
  KeypadEntryInput(BookGeneration& gen, PurchaseDraftCubit& draft, QWidget& screen);
  ~KeypadEntryInput() override;

  // The keys.
  void key(const QString& label);
  void backspace(bool held);
  void addItem(const std::string& itemId);
  void rupeeKey();
  void bagKey();
  // The tablet's Clr key: empties whatever the keys type into.
  void clearTyped();
  // An item code typed on the keyboard, a letter at a time: once the letters name a code that no
  // longer code starts with, its item is picked as by its key; a letter no code goes on with is
  // refused.
  void codeLetter(QChar letter);
  // Ends the letters typed so far: with `pick`, the item of exactly that code (refused when none
  // has it); without, they are dropped. False when no letters were waiting.
  bool endCode(bool pick);
  // Takes back the last letter typed; false when none was waiting.
  bool codeBackspace();
  const QString& typedCode() const { return typedCode_; }
  // The lines.
  void pickBox(int64_t lineId, Box box);
  void selectLine(int64_t lineId);
  void toggleOpen(int64_t lineId);
  void leaveBox();
  void removeLine(int64_t lineId);
  void undoRemove();
  // A rate hint of the party's last purchase, for the selected line of that item.
  void useRateHint(const std::string& itemId, int64_t rate);
  // The footer.
  void cyclePaid();
  void toggleRounding();
  void exact();
  void tapFigure();
  void toggleKeepPending();
  QCoro::Task<> choosePaidWith();
  QCoro::Task<> save();
  QCoro::Task<> pickFarmer();
  // The line form of one line, on this draft holder.
  QCoro::Task<> openLineForm(int64_t lineId);
  // The bill date, and the other screens the bars lead to.
  void pickDate();
  void cancelEdit();
  void newSale();
  void showTodaysRates();

  bool live() const;
  const PurchaseDraft& d() const;
  PurchaseDraftCubit* draft() const;
  LedgerCubit& ledger() const { return ledger_; }
  DayClock& day() const;
  const QString& typed() const { return typed_; }
  const QString& typedTotal() const { return typedTotal_; }
  bool typingTotal() const { return typingTotal_; }
  bool paidBox() const { return paidBox_; }
  // Typing a part payment: the keys go to the paid amount.
  bool paying() const;
  bool showErrors() const { return showErrors_; }
  bool saving() const { return saving_; }
  std::optional<int64_t> selected() const { return selected_; }
  std::optional<Box> box() const { return box_; }
  // The line whose fields are shown.
  std::optional<int64_t> openLine() const { return open_; }
  const DraftLine* selectedLine() const;
  // The selected line while the keys type into one of its boxes.
  const DraftLine* boxLine() const;
  int rejects() const { return rejects_; }
  bool undoRemoveShown() const;

 signals:
  // Something shown changed: the layout draws again.
  void changed();
  // The offer to undo a removal ran out.
  void undoOfferEnded();
  // A key that does nothing here.
  void rejected();

 private:
  enum class Target { total, paid, box, typed };
  Target target() const;
  void reject();
  void click() {}
  void typeTotal(const QString& t);
  void setBoxText(const QString& t);
  QString boxText() const;
  void clearBill();
  void onDraftChanged();
  QCoro::Task<> saveImpl();
  QCoro::Task<> pickFarmerImpl();

  BookGeneration& gen_;
  LedgerCubit& ledger_;
  QPointer<PurchaseDraftCubit> draft_;
  QWidget& screen_;

  QString typed_;
  QString typedCode_;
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
  uint64_t changes_ = 0;                  // draft changes seen
  std::optional<uint64_t> afterRemoval_;  // the change count the last removal produced
  QTimer* undoTimer_;
  int rejects_ = 0;
  bool addingParty_ = false;
  uint64_t picks_ = 0;  // farmer answers applied or started
  std::vector<DraftLine> lastLineList_;
};

}  // namespace kestrava
