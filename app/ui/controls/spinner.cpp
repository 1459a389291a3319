/*
 * Draws a three-quarter arc that a timer turns by 30 degrees every 80 ms, a full turn in 12 ticks.
 */
#include "ui/controls/spinner.h"

#include <QPainter>
#include <QTimer>

#include "ui/theme.h"

namespace kestrava {

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("spinner"));
  setFixedSize(40, 40);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
  timer_->start(80);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(theme::ink, 4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign makes the
  // arc turn clockwise.
  p.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}

}  // namespace kestrava
