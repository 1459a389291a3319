/*
 * Paints a two-part switch that shrinks as a whole when room is short. A click only emits chosen;
 * the ink moves once setSummary is called, so the owner decides which half shows as chosen. New
 * labels and resizes both end in place, which measures the labels at full size, derives one scale
 * from the width and gives it to the segments with their geometry.
 */
#include "ui/home_switch.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme.h"

namespace kestrava {

namespace {

constexpr int kHeight = 40;
constexpr int kPad = 16;

// One half of the switch; the outer ends are round, the inner ones square.
class Segment : public QAbstractButton {
 public:
  Segment(bool left, QWidget* parent) : QAbstractButton(parent), left_(left) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(theme::TextStyle::labelLarge));
    setProperty("focusRadius", kHeight / 2);
  }
  qreal scale = 1;

 protected:
  // The switch decides which segment is chosen; a click on the chosen one keeps it chosen.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal rad = r.height() / 2;
    QPainterPath path;
    path.addRoundedRect(r, rad, rad);
    QPainterPath square;
    // Squares the inner corners by uniting a rectangle with the pill: an 80 wide left segment adds
    // the part from 40 to 80.
    square.addRect(left_ ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
    path = path.united(square);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme::ink : theme::fill);
    p.drawPath(path);
    QFont f = font();
    // Only the painting font is scaled: naturalWidth measures with the widget's own font, which
    // must keep its full size.
    f.setPointSizeF(f.pointSizeF() * scale);
    p.setFont(f);
    p.setPen(isChecked() ? theme::onInk : theme::ink);
    p.drawText(r, Qt::AlignCenter, text());
  }

 private:
  bool left_;
};

}  // namespace

HomeSwitch::HomeSwitch(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("homeSwitch"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  segments_[0] = new Segment(true, this);
  segments_[0]->setObjectName(QStringLiteral("segmentEntry"));
  segments_[1] = new Segment(false, this);
  segments_[1]->setObjectName(QStringLiteral("segmentSummary"));
  segments_[0]->setChecked(true);
  connect(segments_[0], &QAbstractButton::clicked, this, [this] { emit chosen(false); });
  connect(segments_[1], &QAbstractButton::clicked, this, [this] { emit chosen(true); });
}

void HomeSwitch::setLabels(const QString& entry, const QString& summary) {
  segments_[0]->setText(entry);
  segments_[1]->setText(summary);
  updateGeometry();
  // Labels can change the split while the switch keeps its size, and then no resize event would
  // call place.
  place();
}

void HomeSwitch::setSummary(bool on) {
  segments_[0]->setChecked(!on);
  segments_[1]->setChecked(on);
}

int HomeSwitch::naturalWidth(int i) const {
  return kPad * 2 + qCeil(QFontMetricsF(segments_[i]->font()).horizontalAdvance(segments_[i]->text()));
}

QSize HomeSwitch::sizeHint() const { return {naturalWidth(0) + naturalWidth(1), kHeight}; }

QSize HomeSwitch::minimumSizeHint() const { return {sizeHint().width() / 2, kHeight}; }

void HomeSwitch::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

void HomeSwitch::place() {
  const int natural = naturalWidth(0) + naturalWidth(1);
  scale_ = natural > 0 ? std::min<qreal>(1.0, qreal(width()) / natural) : 1.0;
  int x = 0;
  const int h = std::min(kHeight, height());
  const int y = (height() - h) / 2;
  for (int i = 0; i < 2; ++i) {
    // The second segment takes what the rounded-down first one leaves, so no gap opens at the end.
    // Natural widths 90 and 110 in a width of 150 give scale 0.75, then 67 and 150 - 67 = 83.
    const int w = i == 1 ? std::min(width(), int(natural * scale_)) - x : qFloor(naturalWidth(i) * scale_);
    static_cast<Segment*>(segments_[i])->scale = scale_;
    segments_[i]->setGeometry(x, y, w, h);
    segments_[i]->update();
    x += w;
  }
}

}  // namespace kestrava
