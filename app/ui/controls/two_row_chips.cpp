#include "ui/controls/two_row_chips.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/focus_ring.h"

namespace kestrava {

TwoRowChips::TwoRowChips(const std::vector<QWidget*>& chips, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);  // the chips take the focus, not the strip
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  row0_ = new QHBoxLayout;
  row1_ = new QHBoxLayout;
  for (auto* r : {row0_, row1_}) {
    r->setSpacing(8);
    r->setAlignment(Qt::AlignLeft);
  }
  for (size_t i = 0; i < chips.size(); ++i) (i % 2 == 0 ? row0_ : row1_)->addWidget(chips[i]);
  row0_->addStretch();
  row1_->addStretch();
  col->addLayout(row0_);
  col->addLayout(row1_);
  // Room for the focus ring round the chips at the strip's edges, and under the rows for the
  // slim sideways bar.
  FocusRing::makeRoom(inner);
  setWidget(inner);
  setMinimumHeight(inner->sizeHint().height() + 10);
}

}  // namespace kestrava
