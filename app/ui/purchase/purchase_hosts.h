#pragma once
// Where the purchase form is shown on windows that are not phone-sized: the inline panel beside
// the summary and trades screens, or the side sheet over the window; the title row they share
// with its "Clear bill" button, and the entry points other screens call.
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <string>

#include <qcoro/qcorotask.h>

#include "domain/rows.h"
#include "domain/purchase_draft.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/purchase/purchase_entry.h"

class QLabel;
class QHBoxLayout;
class QVariantAnimation;

namespace kestrava {

// Set on the full pages pushed over the home shell (a party's page), so a return to the first
// page can close them.
inline constexpr const char* kPushedPageProperty = "pushedPage";

class BookGeneration;
class PurchaseDraftCubit;
class PurchaseEntry;

// The edit holder of the purchase panel while a stored bill is edited, else the new-purchase one.
PurchaseDraftCubit& activeDraft(BookGeneration& gen);

// Whether an edit's draft still writes what the stored bill holds.
bool sameAsStored(const PurchaseDraft& edit, const PurchaseDraft& stored);

// The bin button of the title row: shown for a new bill with something in it.
class ClearBillButton : public QToolButton {
  Q_OBJECT
 public:
  explicit ClearBillButton(PurchaseDraftCubit& draft, QWidget* parent = nullptr);

 signals:
  // The bill was cleared; the button hides with the empty bill.
  void cleared();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QPointer<PurchaseDraftCubit> draft_;
};

// "Bill cleared" for a second, with Undo bringing `previous` back (withdrawn once the draft changes).
void showBillCleared(QWidget* context, PurchaseDraftCubit& draft, const PurchaseDraft& previous);

// The title and its action buttons.
class EntryHeader : public QWidget {
  Q_OBJECT
 public:
  explicit EntryHeader(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const;
  void addAction(QWidget* w);
  void clearActions();

 private:
  QLabel* title_;
  QHBoxLayout* actions_;
};

// Opens the side sheet on the active draft holder; completes when the sheet has closed.
QCoro::Task<> showPurchaseEntry(QWidget* context, BookGeneration& gen, bool focusFarmer = false);

// The inline panel. Its form is made when the panel is first shown and made again for each draft
// holder; opening and closing animate the panel's width.
class PurchasePanel : public QWidget {
  Q_OBJECT
 public:
  explicit PurchasePanel(BookGeneration& gen, QWidget* parent = nullptr);

  // The width of the card; the panel takes 12 more for the gap at its left.
  void setCardWidth(qreal width);
  qreal cardWidth() const { return cardWidth_; }
  // Opening and closing, 0 closed to 1 open.
  qreal openness() const { return v_; }
  bool isOpen() const { return open_; }
  PurchaseEntry* form() const { return form_; }
  EntryHeader* header() const { return header_; }
  void focusFarmer();
  // The panel's stops in the order Tab takes them, for the order of what stands around it.
  QList<QWidget*> tabStops() const;
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void retranslate();
  void sync();
  void buildForm();
  void applyWidth();

  BookGeneration& gen_;
  qreal cardWidth_ = 400;
  qreal v_ = 0;
  bool first_ = true;
  bool open_ = false;
  QWidget* inner_;
  QFrame* card_;
  EntryHeader* header_;
  QPointer<PurchaseEntry> form_;
  QPointer<PurchaseDraftCubit> formDraft_;
  QVariantAnimation* anim_;
};

// A screen's content with the purchase panel at its right where the window has room for it; the
// panel's card is (layout width − 48) ÷ 6 × 3 + 24 wide.
class PurchasePanelHost : public QWidget {
  Q_OBJECT
 public:
  PurchasePanelHost(BookGeneration& gen, QWidget* content, QWidget* parent = nullptr);
  PurchasePanel* panel() const { return panel_; }
  static qreal cardWidthFor(qreal layoutWidth) { return (layoutWidth - 48) / 6 * 3 + 24; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void place();
  PurchasePanel* panel_;
};

// Puts the keyboard focus into the party field of the panel shown inside `scope`, if any.
bool focusPurchasePanel(QWidget* scope);
// Whether the inline panel is open and shown beside `w` (inside the same host).
bool purchasePanelShownBeside(const QWidget* w);
// Back to the home shell: closes the pages and sheets stacked over it in the window of `context`.
void returnToFirstPage(QWidget* context);

// Opens a stored purchase for editing: in the panel beside the caller, else in the side sheet.
QCoro::Task<> editPurchase(QWidget* context, BookGeneration& gen, Bill bill, bool inPanel);
// Starts a purchase for the party; asks before a bill in progress for another party is cleared.
QCoro::Task<> startPurchaseFor(QWidget* context, BookGeneration& gen, std::string partyId);

}  // namespace kestrava
