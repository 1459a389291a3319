/*
 * Wraps the Fusion style and replaces just a few parts of it. Check box indicators are painted
 * here from the theme's colours, in checked, partly checked and empty form, and the focus
 * rectangle is left out. Their size and label gap come from pixelMetric, and whatever is not
 * handled goes on to the base style.
 */
#include "ui/kestrava_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/theme.h"

namespace kestrava {

KestravaStyle::KestravaStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KestravaStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  switch (element) {
    case PE_FrameFocusRect:
      return;
    case PE_IndicatorCheckBox: {
      const bool enabled = option->state & State_Enabled;
      const bool on = option->state & (State_On | State_NoChange);
      // One unit is kept free on each side for the smooth edges, so an indicator of 22 leaves a
      // box of 20.
      const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? theme::ink : theme::muted);
        painter->drawRoundedRect(box, 6, 6);
        QPen tick(theme::onInk, 2.4);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        painter->setBrush(Qt::NoBrush);
        QPainterPath path;
        const qreal w = box.width(), h = box.height();
        // A partly checked box shares the filled background but gets a level dash, from 5.6 to
        // 14.4 across a box of 20.
        if (option->state & State_NoChange) {
          path.moveTo(box.left() + w * 0.28, box.center().y());
          path.lineTo(box.right() - w * 0.28, box.center().y());
        } else {
          // Points are fractions of the box, so the tick grows with it. In a box of 20 it runs
          // from (5, 10.4) down to (8.6, 14) and up to (15.2, 6.6).
          path.moveTo(box.left() + w * 0.25, box.top() + h * 0.52);
          path.lineTo(box.left() + w * 0.43, box.top() + h * 0.70);
          path.lineTo(box.left() + w * 0.76, box.top() + h * 0.33);
        }
        painter->drawPath(path);
      } else {
        painter->setPen(QPen(enabled ? theme::muted : theme::outline, 2));
        painter->setBrush(theme::surface);
        // The pen of width 2 reaches 1 beyond its path. With the path moved in by 0.5, the stroke
        // passes the box by 0.5 and stays inside the free unit around it.
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      }
      painter->restore();
      return;
    }
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

int KestravaStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
      return kCheckBoxSize;
    case PM_CheckBoxLabelSpacing:
      return 12;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace kestrava
