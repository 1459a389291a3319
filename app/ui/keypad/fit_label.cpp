/*
 * Fits text into a width the layout decides, by shrinking the type, breaking it into lines and, as
 * the last resort, cutting it with an ellipsis. FitLabel uses the same calculation, fitIn(), for
 * painting, height and tooltip, so what is measured and what is drawn agree. FieldBoxButton fits
 * its label first and gives the value what is left, so the value's font and text depend on
 * fitLabel(). Nothing is cached: results follow from the current text, font and size.
 */
#include "ui/keypad/fit_label.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionButton>

#include <algorithm>

namespace kestrava {

namespace {

// A QFont holds its size in points or in pixels, and the unused one reads as -1, so the positive
// one is scaled. Pixel sizes are cut to whole numbers, at least 1: 15 at 0.9 gives 13.
QFont scaled(QFont f, double scale) {
  if (scale >= 1.0) return f;
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * scale);
  else if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * scale)));
  return f;
}

const QString kEllipsis = QStringLiteral("\u2026");

}  // namespace

FitLabel::FitLabel(double minScale, int maxLines, QWidget* parent)
    : QLabel(parent), minScale_(std::clamp(minScale, 0.1, 1.0)), maxLines_(std::clamp(maxLines, 1, 3)) {}

void FitLabel::setText(const QString& text) {
  QLabel::setText(text);
  updateTip();
}

FitLabel::Fit FitLabel::fit() const { return fitIn(contentsRect().width() - 2 * margin()); }

FitLabel::Fit FitLabel::fitIn(int room) const {
  const QString full = text();
  const QFont base = font();
  double scale = 1.0;
  QFont f = base;
  if (maxLines_ > 1) {
    // Wraps again at each smaller size until no word is cut. Turning the line breaks back into
    // spaces must give the whole text, so an ellipsis anywhere means another step; at the floor
    // the cut text is accepted.
    for (;;) {
      const QString shown =
          maxLines_ > 2 ? wrapLines(QFontMetrics(f), full, room, maxLines_) : twoLines(QFontMetrics(f), full, room);
      if (QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == full || scale <= minScale_)
        return {f, shown, scale};
      scale = std::max(minScale_, scale - 0.05);
      f = scaled(base, scale);
    }
  }
  // Advance is not linear in the size, so step down until it fits or the floor is reached.
  while (QFontMetrics(f).horizontalAdvance(full) > room && scale > minScale_) {
    // The max makes the last step land on the floor: with 0.88 the scales are 1, 0.95, 0.9, 0.88.
    // Scaling starts from the base font each time, so the reductions do not multiply.
    scale = std::max(minScale_, scale - 0.05);
    f = scaled(base, scale);
  }
  const QFontMetrics fm(f);
  QString shown = fm.horizontalAdvance(full) <= room ? full : fm.elidedText(full, Qt::ElideRight, std::max(0, room));
  return {f, shown, scale};
}

QString FitLabel::shownText() const { return fit().text; }
double FitLabel::shownScale() const { return fit().scale; }

// Asks for no more width than an ellipsis and the margins, so a long text does not keep the layout
// from narrowing the label.
QSize FitLabel::minimumSizeHint() const {
  const QSize h = QLabel::sizeHint();
  const int w = QFontMetrics(font()).horizontalAdvance(kEllipsis) + 2 * margin() + contentsMargins().left() +
                contentsMargins().right();
  return {std::min(w, h.width()), h.height()};
}

int FitLabel::heightForWidth(int w) const {
  const QMargins m = contentsMargins();
  const Fit f = fitIn(w - m.left() - m.right() - 2 * margin());
  const int lines = static_cast<int>(f.text.count(QLatin1Char('\n'))) + 1;
  return QFontMetrics(f.font).height() * lines + m.top() + m.bottom() + 2 * margin();
}

void FitLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Fit f = fit();
  p.setFont(f.font);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  Qt::Alignment a = alignment();
  // Without a vertical flag the text would sit at the top. Wrapping labels leave out the
  // single-line flag, which would turn their line breaks into spaces.
  if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
  style()->drawItemText(&p, r, static_cast<int>(a) | (maxLines_ > 1 ? 0 : Qt::TextSingleLine), palette(), isEnabled(),
                        f.text, foregroundRole());
}

void FitLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  updateTip();
}

void FitLabel::updateTip() { setToolTip(shownText() == text() ? QString() : text()); }

FieldBoxButton::FieldBoxButton(const QString& label, const QString& value, QWidget* parent)
    : QPushButton(parent), label_(label), value_(value) {
  // The accessible text; the box draws its parts itself.
  setText(label + QStringLiteral("   ") + value);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QRect FieldBoxButton::inner() const { return rect().adjusted(8, 2, -8, -2); }

FieldBoxButton::LabelFit FieldBoxButton::fitLabel() const {
  // The value keeps its width where it can; the label takes at most half of the box.
  const int valueW = QFontMetrics(scaled(font(), 0.8)).horizontalAdvance(value_);
  // valueW is measured at 0.8, the smallest size valueFont() uses, and 6 is the gap between the
  // parts. With 100 inside, a value of 30 leaves the label 50, one of 60 leaves 34, and one of 80
  // still leaves it a quarter, 25.
  const int half = std::max(std::min(inner().width() / 2, inner().width() - valueW - 6), inner().width() / 4);
  const int high = inner().height();
  const QFont base = font();
  auto widest = [](const QFontMetrics& m, const QStringList& ls) {
    int w = 0;
    for (const QString& l : ls) w = std::max(w, m.horizontalAdvance(l));
    return w;
  };
  // One line, a little smaller if need be.
  for (double s = 1.0; s >= 0.8 - 1e-9; s -= 0.05) {
    // Repeated subtraction drifts in floating point; the 1e-9 in the bound keeps 0.8 itself among
    // the sizes tried.
    const QFont f = scaled(base, s);
    const int w = QFontMetrics(f).horizontalAdvance(label_);
    if (w <= half) return {f, {label_}, w};
  }
  // Two lines, split at the space that leaves the shorter longest line.
  const QStringList words = label_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() > 1) {
    QStringList best;
    int bestW = 0;
    const QFontMetrics m(base);
    // Tries the break before each word but the first, measured at full size; on a tie the earlier
    // break stays.
    for (int i = 1; i < words.size(); ++i) {
      const QStringList ls{words.mid(0, i).join(QLatin1Char(' ')), words.mid(i).join(QLatin1Char(' '))};
      const int w = widest(m, ls);
      if (best.isEmpty() || w < bestW) best = ls, bestW = w;
    }
    for (double s = 0.95; s >= 0.6 - 1e-9; s -= 0.05) {
      const QFont f = scaled(base, s);
      const QFontMetrics fm(f);
      const int w = widest(fm, best);
      // Both lines must fit the height too: at the hinted 36 the inside is 32, less 2 is 30, so a
      // line may be at most 15 high.
      if (w <= half && fm.height() * 2 <= high - 2) return {f, best, w};
    }
  }
  const QFont f = scaled(base, 0.8);
  const QFontMetrics fm(f);
  const QString cut = fm.elidedText(label_, Qt::ElideRight, half);
  return {f, {cut}, fm.horizontalAdvance(cut)};
}

// Takes the largest size at which the value fits beside the fitted label. The final 0.8 is
// returned unchecked; shownValue() cuts the text if that is still too wide.
QFont FieldBoxButton::valueFont() const {
  const int room = inner().width() - fitLabel().width - 6;
  for (double s = 1.0; s > 0.8; s -= 0.05)
    if (QFontMetrics(scaled(font(), s)).horizontalAdvance(value_) <= room) return scaled(font(), s);
  return scaled(font(), 0.8);
}

QString FieldBoxButton::shownValue() const {
  const int room = inner().width() - fitLabel().width - 6;
  const QFontMetrics fm(valueFont());
  return fm.horizontalAdvance(value_) <= room ? value_ : fm.elidedText(value_, Qt::ElideRight, std::max(0, room));
}

QSize FieldBoxButton::sizeHint() const {
  const QFontMetrics fm(font());
  return {16 + fm.horizontalAdvance(label_) + 12 + fm.horizontalAdvance(value_), 36};
}

QSize FieldBoxButton::minimumSizeHint() const { return {40, 36}; }

void FieldBoxButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The style draws the button, but without the accessible text and the icon, which would
  // otherwise show under the parts drawn below.
  opt.text.clear();
  opt.icon = QIcon();
  style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
  const LabelFit lf = fitLabel();
  const QRect r = inner();
  const QColor ink = property("ink").value<QColor>().isValid() ? property("ink").value<QColor>()
                                                               : palette().color(QPalette::ButtonText);
  p.setPen(ink);
  p.setFont(lf.font);
  p.drawText(QRect(r.left(), r.top(), lf.width + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
             lf.lines.join(QLatin1Char('\n')));
  p.setFont(valueFont());
  p.drawText(QRect(r.left() + lf.width + 6, r.top(), r.width() - lf.width - 6, r.height()),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shownValue());
}

void FieldBoxButton::resizeEvent(QResizeEvent* e) {
  QPushButton::resizeEvent(e);
  const bool whole = shownLabel().join(QLatin1Char(' ')) == label_ && shownValue() == value_;
  setToolTip(whole ? QString() : label_ + QLatin1Char(' ') + value_);
}

// Groups words into runs, then fills the lines greedily. maxLines must be at least 1, since the
// overflow branch reads the last line.
QString wrapLines(const QFontMetrics& fm, const QString& text, int width, int maxLines) {
  if (fm.horizontalAdvance(text) <= width) return text;
  // Runs that break only when wider than a line: a figure with the word after it ("974.75 kg"),
  // a lone sign with the word after it, and what stands in brackets ("(− 12.5 kg bag)").
  QStringList runs;
  bool join = false;
  int open = 0;
  for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (join && !runs.isEmpty())
      runs.back() += QLatin1Char(' ') + w;
    else
      runs << w;
    open += static_cast<int>(w.count(QLatin1Char('('))) - static_cast<int>(w.count(QLatin1Char(')')));
    bool letters = false;
    for (const QChar c : w) letters = letters || c.isLetter();
    // "974.75" has no letter, so "kg" joins it; "kg" has letters and does not end in a digit, so
    // the run stops there unless a bracket is open.
    join = open > 0 || !letters || w.back().isDigit();
  }
  // A run wider than a line breaks at its spaces after all.
  QStringList pieces;
  for (const QString& r : runs) {
    if (fm.horizontalAdvance(r) <= width)
      pieces << r;
    else
      pieces += r.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  }
  runs = pieces;
  QStringList lines;
  for (int i = 0; i < runs.size(); ++i) {
    // Reached at the first run after the last allowed line was begun: all that remains is poured
    // into that line, and the elision below cuts it to the width.
    if (static_cast<int>(lines.size()) == maxLines) {
      lines.back() += QLatin1Char(' ') + runs.mid(i).join(QLatin1Char(' '));
      break;
    }
    const QString next = lines.isEmpty() ? QString() : lines.back() + QLatin1Char(' ') + runs[i];
    if (!lines.isEmpty() && fm.horizontalAdvance(next) <= width)
      lines.back() = next;
    else
      lines << runs[i];
  }
  for (QString& l : lines) l = fm.elidedText(l, Qt::ElideRight, width);
  return lines.join(QLatin1Char('\n'));
}

QString twoLines(const QFontMetrics& fm, const QString& text, int width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString first;
  int i = 0;
  for (; i < words.size(); ++i) {
    const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
    // The first word is taken whatever its width, so the first line is never left empty; the
    // elision below shortens it if needed.
    if (!first.isEmpty() && fm.horizontalAdvance(next) > width) break;
    first = next;
  }
  first = fm.elidedText(first, Qt::ElideRight, width);
  if (i >= words.size()) return first;
  return first + QLatin1Char('\n') + fm.elidedText(words.mid(i).join(QLatin1Char(' ')), Qt::ElideRight, width);
}

}  // namespace kestrava
