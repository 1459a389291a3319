#pragma once
// The purchase form of windows that are not phone-sized: the party with its option list, the
// bill date, the code box, the item chips, one editor per line, and the footer with Save. It
// edits whichever draft holder its host gives it and reads the book from the ledger holder.
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/rows.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/purchase/farmer_popup.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestrava {

class BookGeneration;
class CodeBox;
class CodeHelp;
class EntryFooter;
class FlowLayout;
class LedgerCubit;
class LineEditor;
class PillChip;
class PurchaseDraftCubit;
struct PurchaseDraft;

struct PurchaseEntryOptions {
  std::function<void()> onDone;  // after a stored bill being edited was saved
  bool focusFarmer = false;      // focus the party field once shown
  bool wide = false;             // panel layout
};

class PurchaseEntry : public QWidget {
  Q_OBJECT
 public:
  PurchaseEntry(BookGeneration& gen, PurchaseDraftCubit& draft, PurchaseEntryOptions options,
                QWidget* parent = nullptr);
  ~PurchaseEntry() override;

  void focusFarmer();
  PurchaseDraftCubit* draft() const { return draft_; }
  bool saving() const { return saving_; }
  bool showErrors() const { return showErrors_; }

  // The save sequence; does nothing while a save runs.
  QCoro::Task<> save();
  void startSave();
  // Ctrl+Enter and Meta+Enter save, and the bill-date key opens the date, while the focus is
  // inside `scope` (the form itself, or the title row its host puts above it).
  void addFormKeys(QWidget* scope);
  // The key that opens the bill date; the date chip names it in its tooltip.
  static QKeySequence dateKey();
  // Lets the trader pick the bill date; the focus comes back to where it was.
  void pickDate();
  // Adds what the code box holds, whole or not at all.
  void addCodes();

  CodeBox* codeBox() const { return code_; }
  EntryFooter* footer() const { return footer_; }
  LineEditor* editorOf(int64_t lineId) const;
  QFrame* farmerPopup() const { return popup_; }
  // Redraws from the current draft and ledger (the form does it on every change).
  void refresh();
  // Redraws only what follows the code box's text.
  void refreshCode();
  // The keyboard's stops in the order of the bill: party, code box with its help and Add, the
  // item chips, each line's fields and remove button, then the footer.
  QList<QWidget*> tabStops() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  // The builders of the form's parts, in the order they stand.
  QWidget* buildHead();
  QHBoxLayout* buildPartyRow();
  QWidget* buildFarmerBox();
  QWidget* buildPartyBox();
  void buildCodeBox(QVBoxLayout* col);
  QScrollArea* buildLines();
  EntryFooter* buildFooter();
  // Redraws on changes of the book and the draft, and keeps the focused field in view.
  void followChanges(PurchaseDraftCubit& draft);

  bool live() const;
  void retranslate();
  void refreshParty();
  void refreshDate();
  void refreshChips();
  void refreshLines();
  void farmerEdited();
  QCoro::Task<> pickFarmer(FarmerOption option);
  QCoro::Task<> pickFarmerImpl(FarmerOption option);
  void addItem(const Item& item);
  QCoro::Task<> typeTotal();
  QCoro::Task<> choosePaidWith();
  void toggleFull();
  LineEditor* makeEditor(int64_t lineId);
  void revealFocused(QWidget* w);
  void saveByKey();
  // After the frame, when the focus has left the bill (a control it stood on went away, a sheet
  // closed): back to `before` if still there, else to the code box.
  void keepFocusIn(QPointer<QWidget> before);

  BookGeneration& gen_;
  LedgerCubit& ledger_;
  QPointer<PurchaseDraftCubit> draft_;
  PurchaseEntryOptions opts_;
  bool showErrors_ = false;
  bool saving_ = false;
  bool addingParty_ = false;
  bool dirty_ = true;
  bool pickingDate_ = false;
  // The last save emptied the draft and nothing changed since.
  bool quietEmptySave_ = false;
  QString chipsKey_;

  QScrollArea* scroll_;
  QLabel* farmerLabel_;
  QLineEdit* farmerField_;
  QLabel* walkInHint_;
  QWidget* farmerBox_;
  QWidget* partyBox_;
  QLabel* partyLabel_;
  QLineEdit* partyField_;
  QToolButton* clearParty_;
  PillChip* dateChip_;
  QLabel* codeLabel_;
  CodeBox* code_;
  CodeHelp* help_;
  QPushButton* add_;
  QLabel* codeErrors_;
  QWidget* preview_;
  FlowLayout* previewFlow_;
  std::vector<PillChip*> previewChips_;
  QVBoxLayout* chipsBox_;
  QWidget* chips_ = nullptr;
  QLabel* noLines_;
  QVBoxLayout* linesBox_;
  std::map<int64_t, LineEditor*> editors_;
  EntryFooter* footer_;
  FarmerPopup* popup_;
};

}  // namespace kestrava
