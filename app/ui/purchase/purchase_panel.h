#pragma once
// The inline purchase panel beside the summary and trades screens.
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "ui/purchase/purchase_entry.h"

class QVariantAnimation;

namespace kestrava {

class BookGeneration;
class PurchaseDraftCubit;
class EntryHeader;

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

}  // namespace kestrava
