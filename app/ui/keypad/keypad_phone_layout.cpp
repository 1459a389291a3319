/*
 * Arranges the shared keypad controls into one column for a narrow screen and keeps the crowded
 * footer readable. A refresh reaches refreshOwnPanel once the shared parts have their new texts;
 * it writes the summary, notes the full round-off text, then fits the round-off line and the
 * footer chips. A change of width runs the same two fits without a refresh, one through the event
 * filter and one through the footer row's resize event. Both fits start from sizes saved at
 * construction, so repeated shrinking does not add up.
 */
#include "ui/keypad/keypad_phone_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/keypad_key.h"
#include "ui/controls/round_off_line.h"
#include "ui/controls/widget_format.h"
#include "ui/keypad/fit_label.h"
#include "ui/keypad/keypad_geometry.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/theme.h"

namespace kestrava {

// The footer row of the phone layout: the totals on the left, and on the right the paid chip, the
// account chip and Save, kept within the row's width less 104 by shrinking their type as needed.
class KeypadFooterRow : public QWidget {
 public:
  // Each pair on the right names the widget to measure and the widget whose font sets its width.
  // They differ for the account chip, whose text sits in an inner chip.
  KeypadFooterRow(QLayout* left, std::vector<std::pair<QWidget*, QWidget*>> right) {
    setObjectName(QStringLiteral("keypadFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left, 1);
    right_ = new QWidget;
    right_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    right_->setObjectName(QStringLiteral("keypadFooterRight"));
    auto* box = new QHBoxLayout(right_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    for (auto [w, fontOwner] : right) {
      box->addWidget(w);
      const QFont f = fontOwner->font();
      // The size is saved before any shrinking, as the base for each later fit. A font set in
      // pixels reports no point size (-1), so QFontInfo supplies the resolved one.
      parts_.push_back({w, fontOwner, f.pointSizeF() > 0 ? f.pointSizeF() : QFontInfo(f).pointSizeF()});
    }
    row->addWidget(right_);
  }
  // Shrinks the type in steps until the visible parts fit. At a width of 360 the room is 256;
  // parts needing 320 give a scale of 256 / 320 = 0.8 for the next pass. Each step cuts at least 3
  // percent, so a near fit still makes progress, and the scale stops at 0.4.
  void fit() {
    const int room = std::max(40, width() - 104);
    right_->setMaximumWidth(room);
    double scale = 1.0;
    for (int i = 0; i < 8; ++i) {
      for (const Part& p : parts_) {
        QFont f = p.fontOwner->font();
        f.setPointSizeF(p.basePt * scale);
        p.fontOwner->setFont(f);
      }
      const int need = natural();
      if (need <= room || scale <= 0.4) break;
      // Padding does not shrink with the type, so step again until it fits.
      scale = std::max(0.4, scale * std::min(0.97, static_cast<double>(room) / need));
    }
    right_->setProperty("scale", scale);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // A new font can change the row's height, so only a change of width starts another fit.
    if (e->size().width() != e->oldSize().width()) fit();
  }

 private:
  struct Part {
    QWidget* w;
    QWidget* fontOwner;
    double basePt;
  };
  // Widths of the parts that show, plus the gaps between them: 80, 60 and 100 need 240 + 2 * 6 =
  // 252. The 6 must match the spacing set on the box in the constructor.
  int natural() const {
    int w = 0, n = 0;
    for (const Part& p : parts_) {
      // isHidden rather than !isVisible, so that parts still count before the window itself is
      // shown.
      if (p.w->isHidden()) continue;
      w += p.w->sizeHint().width();
      ++n;
    }
    return w + std::max(0, n - 1) * 6;
  }
  QWidget* right_;
  std::vector<Part> parts_;
};

KeypadPhoneLayout::KeypadPhoneLayout(KeypadEntryInput& input, QWidget* parent)
    : KeypadLayout(input, theme::TextStyle::headlineSmall, /*accountIcon=*/false, parent) {
  summary_ = new FitLabel;
  summary_->setObjectName(QStringLiteral("keypadSummary"));
  theme::apply(summary_, theme::TextStyle::bodySmall, theme::muted);
  total_->setObjectName(QStringLiteral("keypadTotal"));
  save_->setMinimumHeight(40);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(editBar_);
  auto* farmerBar = new QHBoxLayout;
  farmerBar->setContentsMargins(12, 6, 8, 6);
  farmerBar->addWidget(farmerRow_, 1);
  farmerBar->addWidget(dateButton_);
  farmerBar->addWidget(newSale_);
  col->addLayout(farmerBar);
  col->addWidget(hints_);
  auto* undoWrap = new QHBoxLayout;
  undoWrap->setContentsMargins(12, 0, 12, 4);
  undoWrap->addWidget(undoBar_);
  col->addLayout(undoWrap);
  // The lines take all the spare height, which keeps the panel at the bottom edge.
  col->addWidget(lines_, 1);

  // The bottom panel.
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("keypadPanel"));
  panel->setStyleSheet(
      QStringLiteral("#keypadPanel { background: white; border-top-left-radius: 20px; "
                     "border-top-right-radius: 20px; }"));
  auto* pc = new QVBoxLayout(panel);
  pc->setContentsMargins(12, 8, 12, 8);
  pc->setSpacing(6);
  pc->addWidget(displayRow_);
  pc->addWidget(editingRow_);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(summary_);
  left->addWidget(roundOff_);
  left->addWidget(total_);
  total_->installEventFilter(this);
  // The summary is cut, never widening the totals' side into the chips.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A round-off shrinks, then is cut, rather than holding the chips' side open.
  roundOff_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  roundOff_->installEventFilter(this);
  // The full-size font, kept because fitRoundOff puts smaller ones on the widget itself.
  roundOffFont_ = roundOff_->font();
  footerRow_ =
      new KeypadFooterRow(left, {{paidChip_, paidChip_}, {accountChip_, accountChip_->chip()}, {save_, save_}});
  pc->addWidget(footerRow_);

  // The keypad, 204 high: a digit block of 5 parts and a key block of 4, so that item names and
  // the bag word (long in Malayalam) keep a readable type; single digits need less.
  auto* pad = new QWidget;
  pad->setFixedHeight(204);
  auto* pr = new QHBoxLayout(pad);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(4);
  auto* digits = new QGridLayout;
  digits->setSpacing(4);
  // Fills row by row: key 7 goes to row 2, column 1. digitKeys_ must hold at least 12 keys in
  // reading order.
  for (int i = 0; i < 12; ++i) digits->addWidget(digitKeys_[static_cast<size_t>(i)], i / 3, i % 3);
  pr->addLayout(digits, 5);
  auto* keys = new QVBoxLayout;
  keys->setSpacing(4);
  auto* topHost = new QWidget;
  auto* top = new QHBoxLayout(topHost);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(4);
  // The bag key holds a word; backspace and ₹ are a glyph each.
  for (KeypadKey* k : {backKey_, rupee_, bag_}) top->addWidget(k, k == bag_ ? 2 : 1);
  // One of four rows with three gaps of 4 between them: (204 - 12) / 4 = 48. The grid below gets
  // 204 - 48 - 4 = 152, which is three more rows of 48 and two gaps, so both blocks line up.
  topHost->setFixedHeight((204 - 12) / 4);
  keys->addWidget(topHost);
  keys->addWidget(grid_, 1);
  pr->addLayout(keys, 4);
  pc->addWidget(pad);
  col->addWidget(panel);
}

KeypadLayout::GridShape KeypadPhoneLayout::gridShape() const {
  // 3 rows in pages two columns wide, 4 apart.
  return {3, 2, 4, &keypadGridColumns, &keypadGridIndex};
}

// Only the selected line is styled, through its object name, so the id is not needed here.
QString KeypadPhoneLayout::lineStyle(bool selected, int64_t) const {
  return selected ? QStringLiteral("QFrame#selectedLine { background: #F0F1F3; border-left: 3px solid #1A1A1A; }")
                  : QString();
}

void KeypadPhoneLayout::refreshOwnPanel(const PurchaseDraft& D, PaidMode, const QString& owed, bool) {
  summary_->setText(format::kg(fmtOf(this), D.totalKg()) + (owed.isEmpty() ? QString() : QStringLiteral(" · ") + owed));
  // Taken before the fit, which may put a cut text on the widget; later fits on resize work from
  // this copy.
  roundOffText_ = roundOff_->text();
  fitRoundOff();
  // Last, because the chips' texts and visibility decide how much room they need.
  footerRow_->fit();
}

// Tries the full size, then 95, 90, 85 and 80 percent, and stops at the first that fits. With a
// room of 100, a text 115 wide fits at about 85 percent; one 130 wide is still about 104 at 80
// percent and is cut with an ellipsis.
void KeypadPhoneLayout::fitRoundOff() {
  if (roundOffText_.isEmpty()) return;
  const int room = roundOff_->contentsRect().width();
  QFont f = roundOffFont_;
  // The small tolerance keeps the 0.8 step in, since repeated subtraction of 0.05 may land just
  // below it.
  for (double s = 1.0; s >= 0.8 - 1e-9; s -= 0.05) {
    f.setPointSizeF(roundOffFont_.pointSizeF() * s);
    if (QFontMetrics(f).horizontalAdvance(roundOffText_) <= room) break;
  }
  roundOff_->setFont(f);
  const QFontMetrics fm(f);
  const bool fits = fm.horizontalAdvance(roundOffText_) <= room;
  roundOff_->setText(fits ? roundOffText_ : fm.elidedText(roundOffText_, Qt::ElideRight, std::max(0, room)));
  // The tooltip gives the whole text when it is cut, and is cleared once it fits again.
  roundOff_->setToolTip(fits ? QString() : roundOffText_);
}

bool KeypadPhoneLayout::eventFilter(QObject* o, QEvent* e) {
  if (o == total_ && e->type() == QEvent::MouseButtonRelease) input_.toggleRounding();
  // The fit itself changes text and font, which can alter the height; acting on width alone keeps
  // it from setting itself off again. The type is tested first, so the casts hold.
  if (o == roundOff_ && e->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(e)->size().width() != static_cast<QResizeEvent*>(e)->oldSize().width())
    fitRoundOff();
  return KeypadLayout::eventFilter(o, e);
}

}  // namespace kestrava
