#include "ui/controls/app_card.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/controls/long_press.h"

namespace kestrava {

AppCard::AppCard(QWidget* child, int padding, QWidget* parent) : QFrame(parent) {
  setProperty("card", true);
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(padding, padding, padding, padding);
  if (child) body_->addWidget(child);
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, [this] {
    longFired_ = true;
    emit longPressed();
  });
}

void AppCard::setTappable(bool on) {
  tappable_ = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QFrame::mouseReleaseEvent(e);
}

}  // namespace kestrava
