#pragma once
// The widget style under the theme's style sheet: themed check boxes, and no per-control focus
// rectangle, since the focus ring (focus_ring.h) marks keyboard focus for every control alike.
#include <QProxyStyle>

namespace kestrava {

class KestravaStyle : public QProxyStyle {
  Q_OBJECT
 public:
  KestravaStyle();

  static constexpr int kCheckBoxSize = 22;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

}  // namespace kestrava
