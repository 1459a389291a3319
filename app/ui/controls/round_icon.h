/*
 * A fixed-size widget showing one glyph on a round fill; only the colour has a setter, and an
 * invalid colour stands for the theme's ink.
 */
#pragma once
#include <QColor>
#include <QWidget>

namespace kestrava {

class RoundIcon : public QWidget {
  Q_OBJECT
 public:
  RoundIcon(char16_t glyph, int diameter, QColor colour = QColor(), QWidget* parent = nullptr);
  QSize sizeHint() const override { return {diameter_, diameter_}; }
  QColor colour() const { return colour_; }
  char16_t glyph() const { return glyph_; }
  void setColour(QColor colour);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t glyph_;
  int diameter_;
  QColor colour_;
};

}  // namespace kestrava
