#include "ui/focus_ring.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "ui/theme.h"

namespace kestrava {

class KeyboardAid : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        return keyPress(o, static_cast<QKeyEvent*>(e));
      case QEvent::FocusIn:
        focusIn(o, static_cast<QFocusEvent*>(e));
        break;
      case QEvent::FocusOut:
        focusOut(o);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static bool keyPress(QObject* o, QKeyEvent* k) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->hasFocus()) return false;
    // A key pressed on a control focused by the mouse shows the ring from then on.
    if (FocusRing* ring = FocusRing::of(w); ring && ring->target_ == w && !ring->wanted_) ring->follow(w, true);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) return false;
    auto* b = qobject_cast<QAbstractButton*>(w);
    // Check boxes and radio buttons keep Enter for the page; Space ticks them.
    if (!b || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || !b->isEnabled()) return false;
    if (!k->isAutoRepeat()) b->click();
    return true;
  }

  static void focusIn(QObject* o, QFocusEvent* f) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) return;
    QWidget* window = w->window();
    FocusRing* ring = FocusRing::of(window);
    if (!FocusRing::wantsRing(w)) {
      if (ring) ring->follow(nullptr, false);
      // Reached by Tab: in view, whatever the scroll areas around it did.
      if (f->reason() == Qt::TabFocusReason || f->reason() == Qt::BacktabFocusReason) FocusRing::bringIntoView(w);
      return;
    }
    if (!ring) ring = new FocusRing(window);
    // The window coming back to the front leaves the page where the user scrolled it.
    ring->follow(w, f->reason() != Qt::MouseFocusReason, f->reason() != Qt::ActiveWindowFocusReason);
  }

  static void focusOut(QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) return;
    FocusRing* ring = FocusRing::of(w);
    if (ring && ring->target_ == w) ring->follow(nullptr, false);
  }
};

void FocusRing::install(QApplication& app) {
  static KeyboardAid* aid = nullptr;
  if (aid) return;
  aid = new KeyboardAid(&app);
  app.installEventFilter(aid);
}

FocusRing* FocusRing::of(const QWidget* w) {
  if (!w) return nullptr;
  return w->window()->findChild<FocusRing*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
}

bool FocusRing::wantsRing(const QWidget* w) {
  if (!w) return false;
  const QVariant marked = w->property("focusRing");
  if (marked.isValid()) return marked.toBool();
  return qobject_cast<const QAbstractButton*>(w) != nullptr;
}

qreal FocusRing::shapeRadius(const QWidget* w) {
  const QVariant r = w->property("focusRadius");
  if (r.isValid()) return r.toReal();
  const qreal pill = w->height() / 2.0;
  if (qobject_cast<const QCheckBox*>(w)) return 8;
  if (qobject_cast<const QPushButton*>(w)) {
    const QString kind = w->property("kind").toString();
    if (kind == QLatin1String("fab") || kind == QLatin1String("fabLight")) return 16;
    // The style sheet rounds buttons with 20 px corners.
    return std::min<qreal>(20, pill);
  }
  if (qobject_cast<const QToolButton*>(w)) return std::min<qreal>(20, pill);
  return pill;
}

int FocusRing::outset(const QWidget* w) { return w->property("focusRingInside").toBool() ? 0 : kGap + kWidth; }

void FocusRing::makeRoom(QWidget* content) {
  QLayout* l = content ? content->layout() : nullptr;
  if (!l) return;
  const int room = kGap + kWidth;
  const QMargins m = l->contentsMargins();
  l->setContentsMargins(std::max(m.left(), room), std::max(m.top(), room), std::max(m.right(), room),
                        std::max(m.bottom(), room));
}

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void FocusRing::follow(QWidget* target, bool show, bool reveal) {
  if (target != target_) {
    watchChain(false);
    target_ = target;
    watchChain(true);
  }
  wanted_ = target && show;
  if (!wanted_) {
    place();
    return;
  }
  if (reveal) bringIntoView(target_);
  place();
}

namespace {

void reveal(QWidget* target) {
  const int out = FocusRing::wantsRing(target) ? FocusRing::outset(target) : 0;
  QWidget* win = target->window();
  // Innermost first, so that an outer area brings in where the inner one put the control. What
  // counts is the part of the viewport the window shows: a page laid out taller than its window
  // is cut at the window's edge.
  for (QWidget* p = target->parentWidget(); p && p != win; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(target)) continue;
    QWidget* vp = area->viewport();
    const QRect seen = QRect(vp->mapTo(win, QPoint(0, 0)), vp->size()) & win->rect();
    const QRect ring = QRect(target->mapTo(win, QPoint(0, 0)), target->size()).adjusted(-out, -out, out, out);
    if (seen.isEmpty()) continue;
    auto by = [](int lo, int hi, int seenLo, int seenHi) {
      if (lo < seenLo || hi - lo > seenHi - seenLo) return lo - seenLo;  // the start first
      return hi > seenHi ? hi - seenHi : 0;
    };
    if (const int dx = by(ring.left(), ring.right(), seen.left(), seen.right()))
      area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + dx);
    if (const int dy = by(ring.top(), ring.bottom(), seen.top(), seen.bottom()))
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + dy);
  }
}

}  // namespace

void FocusRing::bringIntoView(QWidget* w) {
  if (!w) return;
  reveal(w);
  // Again once the frame is laid out: a control made just now, or a sheet still settling its
  // height, stands elsewhere then.
  QTimer::singleShot(0, w, [w] {
    if (w->hasFocus()) reveal(w);
  });
}

void FocusRing::watchChain(bool on) {
  if (!on) {
    for (const QPointer<QWidget>& w : watched_) {
      if (w) w->removeEventFilter(this);
    }
    watched_.clear();
    return;
  }
  for (QWidget* w = target_; w && w != window(); w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
}

void FocusRing::place() {
  if (!target_ || !wanted_ || !target_->isVisible() || target_->window() != window()) {
    hide();
    return;
  }
  const int out = outset(target_);
  const QRect r(target_->mapTo(window(), QPoint(0, 0)), target_->size());
  QRect clip = r.adjusted(-out, -out, out, out);
  // Scrolled content shows its ring only where the content itself shows.
  for (QWidget* w = target_->parentWidget(); w && w != window(); w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      QWidget* vp = area->viewport();
      clip &= QRect(vp->mapTo(window(), QPoint(0, 0)), vp->size());
    }
  }
  if (clip.isEmpty()) {
    hide();
    return;
  }
  setGeometry(r.adjusted(-out, -out, out, out));
  clip_ = clip.translated(-geometry().topLeft());
  raise();
  QWidget::show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
      if (target_) place();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, e);
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (!target_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(clip_);
  const qreal inset = kWidth / 2.0;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  const qreal radius = outset(target_) > 0 ? shapeRadius(target_) + kGap + inset : shapeRadius(target_) - inset;
  QPainterPath path;
  path.addRoundedRect(ring, radius, radius);
  // A white halo keeps the ink ring visible on dark controls and on the dark rail.
  p.setPen(QPen(theme::onInk, kWidth + 2));
  p.drawPath(path);
  p.setPen(QPen(theme::ink, kWidth));
  p.drawPath(path);
}

}  // namespace kestrava
