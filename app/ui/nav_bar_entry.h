#pragma once
// One destination of the home shell's bottom bar: its icon over its label. The entries share the
// bar's width evenly; a label that does not fit its share is shrunk until it does.
#include <QAbstractButton>

namespace kestrava {

class NavBarEntry : public QAbstractButton {
  Q_OBJECT
 public:
  NavBarEntry();

  void setGlyph(char16_t glyph);
  // The label's font as drawn, and whether the whole label fits in it.
  QFont labelFont() const;
  bool labelFits() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int labelWidth() const { return std::max(1, width() - 2 * kSide); }
  static constexpr int kSide = 2;
  char16_t glyph_ = 0;
};

}  // namespace kestrava
