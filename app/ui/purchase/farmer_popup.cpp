/*
 * Watches a line edit and keeps a list of party choices below it in step with the typed text. Each
 * edit recomputes options_, resets the highlight and rebuilds the rows; keys reach the list
 * through an event filter on the field, so typing continues while the list is open. Enter or a tap
 * emits picked(), and closing the list after that is left to the receiver through dismiss().
 */
#include "ui/purchase/farmer_popup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "logic/ledger_cubit.h"
#include "ui/layout_tools.h"

namespace kestrava {

// The popup is a child of over, not a window of its own. The field must be a descendant of over,
// because showRows() maps its position into that parent.
FarmerPopup::FarmerPopup(QLineEdit* field, LedgerCubit& ledger, QWidget* over)
    : QFrame(over), field_(field), ledger_(ledger) {
  setObjectName(QStringLiteral("farmerOptions"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("QFrame#farmerOptions { background: white; border: 1px solid #ECEDF0; "
                     "border-radius: 12px; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 6, 0, 6);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("farmerOptionsScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto* rowsHost = new QWidget;
  rowsHost->setObjectName(QStringLiteral("farmerOptionRows"));
  rowsHost->setStyleSheet(QStringLiteral("QWidget#farmerOptionRows { background: white; }"));
  rows_ = new QVBoxLayout(rowsHost);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  scroll_->setWidget(rowsHost);
  col->addWidget(scroll_);
  hide();
  field_->installEventFilter(this);
  // Text set by code does not emit textEdited, so filling in a chosen name does not reopen the
  // list.
  connect(field_, &QLineEdit::textEdited, this, &FarmerPopup::updateOptions);
}

// Unlike hideRows(), this also empties options_, so a later Enter has nothing to pick.
void FarmerPopup::dismiss() {
  options_.clear();
  hideRows();
}

void FarmerPopup::updateOptions() {
  const QString q = field_->text().trimmed();
  if (q.isEmpty()) {
    dismiss();
    return;
  }
  options_ = farmerOptions(ledger_.state().parties(), q);
  highlight_ = 0;
  showRows();
}

void FarmerPopup::showRows() {
  for (FarmerOptionRow* r : optionRows_) discardWidget(r);
  optionRows_.clear();
  for (size_t i = 0; i < options_.size(); ++i) {
    auto* row = new FarmerOptionRow(options_[i], static_cast<int>(i) == highlight_, this);
    // Each row holds its own copy, independent of options_, which the next keystroke replaces.
    const FarmerOption option = options_[i];
    connect(row, &FarmerOptionRow::tapped, this, [this, option] { emit picked(option); });
    rows_->addWidget(row);
    // A row still hidden would count for nothing in the size hint read below.
    row->show();
    optionRows_.push_back(row);
  }
  const QPoint at = field_->mapTo(parentWidget(), QPoint(0, field_->height() + 4));
  setFixedWidth(field_->width());
  // At most 320 high; the rows scroll beyond that.
  const int rowsHeight = scroll_->widget()->sizeHint().height();
  // The 12 is the layout's 6 above and 6 below: rows of 200 give a height of 212, rows of 400 are
  // held to 320.
  setFixedHeight(std::min(320, rowsHeight + 12));
  move(at);
  show();
  raise();
}

void FarmerPopup::hideRows() {
  hide();
  for (FarmerOptionRow* r : optionRows_) discardWidget(r);
  optionRows_.clear();
}

void FarmerPopup::moveHighlight(int by) {
  if (options_.empty()) return;
  const int n = static_cast<int>(options_.size());
  // Stops at both ends instead of wrapping: with 5 options, Down on index 4 stays there.
  highlight_ = std::clamp(highlight_ + by, 0, n - 1);
  for (int i = 0; i < static_cast<int>(optionRows_.size()); ++i) optionRows_[i]->setHighlighted(i == highlight_);
  if (highlight_ < static_cast<int>(optionRows_.size())) scroll_->ensureWidgetVisible(optionRows_[highlight_], 0, 0);
}

bool FarmerPopup::eventFilter(QObject* o, QEvent* e) {
  if (o == field_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
    if (isVisible() && k->key() == Qt::Key_Down) {
      moveHighlight(1);
      return true;
    }
    if (isVisible() && k->key() == Qt::Key_Up) {
      moveHighlight(-1);
      return true;
    }
    // Esc hides the rows but keeps options_, so Enter still picks the highlighted option.
    if (isVisible() && k->key() == Qt::Key_Escape) {
      hideRows();
      return true;
    }
    // Plain Enter is consumed even with nothing to pick, so the field does not see it; with Ctrl,
    // Alt or Meta it passes through.
    if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      // The field is checked too, because code can clear it without textEdited, leaving options_
      // from the earlier search.
      if (!options_.empty() && !field_->text().trimmed().isEmpty())
        emit picked(
            options_[static_cast<size_t>(std::clamp<int>(highlight_, 0, static_cast<int>(options_.size()) - 1))]);
      return true;
    }
  }
  if (o == field_ && e->type() == QEvent::FocusOut && isVisible()) {
    // A tap on a row arrives after the focus left; close once it has been handled.
    QTimer::singleShot(150, this, [this] {
      // Focus may have come back within the 150 ms, and then the list stays open.
      if (!field_->hasFocus()) hideRows();
    });
  }
  return QFrame::eventFilter(o, e);
}

}  // namespace kestrava
