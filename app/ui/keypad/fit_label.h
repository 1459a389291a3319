#pragma once
// Texts of the keypad screen that must never be cut on a narrow phone: they shrink their type as
// far as allowed, then end in "…", and show the whole text as a tooltip when they do.
#include <QLabel>
#include <QPushButton>

namespace kestrava {

// Text drawn into whatever width the layout gives, on one line or at most two (three); text() stays
// the whole text, shownText() is what is drawn (its lines joined by a line break).
class FitLabel : public QLabel {
  Q_OBJECT
 public:
  // minScale 1 only elides; below 1 the type shrinks down to that share first.
  explicit FitLabel(double minScale = 1.0, int maxLines = 1, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString shownText() const;
  double shownScale() const;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxLines_ > 1; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Fit {
    QFont font;
    QString text;
    double scale;
  };
  Fit fit() const;
  Fit fitIn(int room) const;
  void updateTip();
  double minScale_;
  int maxLines_;
};

// A field box of an open line: its label on the left in at most half the width (one line, else two,
// shrunk, else cut with "…"), its value on the right.
class FieldBoxButton : public QPushButton {
  Q_OBJECT
 public:
  FieldBoxButton(const QString& label, const QString& value, QWidget* parent = nullptr);
  QStringList shownLabel() const { return fitLabel().lines; }
  int shownLabelWidth() const { return fitLabel().width; }
  QString shownValue() const;
  const QString& label() const { return label_; }
  const QString& value() const { return value_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct LabelFit {
    QFont font;
    QStringList lines;
    int width = 0;
  };
  LabelFit fitLabel() const;
  QRect inner() const;
  QFont valueFont() const;
  QString label_, value_;
};

// Breaks a text into at most two lines of the given width, the second cut with "…" when needed.
QString twoLines(const QFontMetrics& fm, const QString& text, int width);
// Breaks a text into at most `maxLines` lines of the given width, keeping a figure with the word
// after it and a bracket's words together where they fit a line; a line still too wide is cut
// with "…".
QString wrapLines(const QFontMetrics& fm, const QString& text, int width, int maxLines);

}  // namespace kestrava
