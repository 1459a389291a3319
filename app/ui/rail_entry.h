#pragma once
// One destination of the home shell's side rail: its icon on a pill that lights up when
// selected (150 ms), and its label under it in at most two lines, so long Malayalam names are
// not cut to one.
#include <QAbstractButton>
#include <QStringList>
#include <QVariantAnimation>

namespace kestrava {

class RailEntry : public QAbstractButton {
 public:
  RailEntry();

  void setGlyph(char16_t glyph);
  // The label as drawn: the lines that fit the width, the second one elided when more follow.
  QStringList labelLines() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  static constexpr int kPillWidth = 56;
  static constexpr int kPillHeight = 32;
  static constexpr int kPillTop = 4;
  static constexpr int kGap = 4;

  QVariantAnimation glow_;
  qreal level_ = 0;
  char16_t glyph_ = 0;
};

}  // namespace kestrava
