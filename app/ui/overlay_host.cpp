#include "ui/overlay_host.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <coroutine>
#include <memory>

#include "ui/focus_return.h"
#include "ui/focus_ring.h"

namespace kestrava {

Overlay::Overlay(QWidget* host, QWidget* content, Placement placement, int maxWidth)
    : QWidget(host), content_(content), placement_(placement), maxWidth_(maxWidth) {
  setObjectName(QStringLiteral("overlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("overlayPanel"));
  panel_->setProperty("sheet", true);
  panel_->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  host->installEventFilter(this);
  panel_->installEventFilter(this);
  setGeometry(host->rect());
}

Overlay::~Overlay() {
  finished_ = true;
  if (!emitted_) {
    emitted_ = true;
    emit finished(QVariant());
  }
}

Overlay* Overlay::show(QWidget* context, QWidget* content, Placement placement, int maxWidth, QWidget* owner) {
  QWidget* host = context->window();
  auto* o = new Overlay(host, content, placement, maxWidth);
  // The window's focus, which it keeps while another window is active, goes back there on close.
  new FocusReturn(host->focusWidget(), o);
  QWidget* watch = owner ? owner : context;
  if (watch != host) connect(watch, &QObject::destroyed, o, &Overlay::ownerGone);
  // Content built before it had a window takes the window's language now.
  QEvent ev(QEvent::LanguageChange);
  QCoreApplication::sendEvent(content, &ev);
  o->place();
  o->QWidget::show();
  o->raise();
  // Focus the first control of the panel unless the content chose one.
  QWidget* focus = content->focusWidget();
  if (!focus) {
    for (QWidget* w : content->findChildren<QWidget*>()) {
      if (w->isVisibleTo(o) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        focus = w;
        break;
      }
    }
  }
  if (focus)
    focus->setFocus(Qt::OtherFocusReason);
  else
    o->setFocus();
  return o;
}

Overlay* Overlay::of(const QWidget* inside) {
  for (QObject* p = const_cast<QWidget*>(inside); p; p = p->parent()) {
    if (auto* o = qobject_cast<Overlay*>(p)) return o;
  }
  return nullptr;
}

void Overlay::finish(const QVariant& answer) {
  if (finished_) return;
  finished_ = true;
  hide();
  if (FocusReturn* back = FocusReturn::of(this)) back->restore();
  deleteLater();
  emitted_ = true;
  emit finished(answer);
}

namespace {

// Resumes inside the finished signal itself: a queued resumption would be lost, since the overlay
// is deleted (deleteLater) before a queued call could reach it.
struct AnswerAwaiter {
  QPointer<Overlay> overlay;
  std::shared_ptr<QVariant> value = std::make_shared<QVariant>();
  bool await_ready() const { return !overlay || overlay->isFinished(); }
  void await_suspend(std::coroutine_handle<> h) {
    auto value = this->value;
    QObject::connect(
        overlay.data(), &Overlay::finished, overlay.data(),
        [h, value](const QVariant& v) {
          *value = v;
          h.resume();
        },
        Qt::SingleShotConnection);
  }
  QVariant await_resume() const { return *value; }
};

}  // namespace

void Overlay::ownerGone() {
  // The owner is half destroyed: moving focus now could land on it, so leave focus alone and let
  // the deferred delete take the overlay away.
  if (finished_) return;
  finished_ = true;
  if (!isAncestorOf(QApplication::focusWidget())) hide();
  // Answer on the next turn, once the owner is wholly gone, so a waiting coroutine sees its
  // guard cleared instead of a half-destroyed object.
  QTimer::singleShot(0, this, [this] {
    // An owner made anew (a save rebuilt its row) has its namesake in the new content by now.
    if (isVisible() && isAncestorOf(window()->focusWidget())) {
      if (FocusReturn* back = FocusReturn::of(this)) back->restore();
      hide();
    }
    emitted_ = true;
    emit finished(QVariant());
    deleteLater();
  });
}

QCoro::Task<QVariant> Overlay::answer(Overlay* overlay) {
  if (!overlay || overlay->isFinished()) co_return QVariant();
  AnswerAwaiter awaiter{overlay};
  const QVariant v = co_await awaiter;
  co_return v;
}

void Overlay::place() {
  const QWidget* host = parentWidget();
  setGeometry(host->rect());
  const int w = width(), h = height();
  const QSize hint = panel_->sizeHint();
  switch (placement_) {
    case Placement::dialog: {
      const int pw = std::min(maxWidth_, std::max(0, w - 48));
      const int ph = std::min(std::max(hint.height(), panel_->heightForWidth(pw)), std::max(0, h - 48));
      panel_->setGeometry((w - pw) / 2, (h - ph) / 2, pw, ph);
      break;
    }
    case Placement::bottomSheet: {
      const int pw = std::min(w, std::max(maxWidth_, 640));
      const int want = std::max(hint.height(), panel_->heightForWidth(pw));
      const int ph = std::min(want, h);
      panel_->setGeometry((w - pw) / 2, h - ph, pw, ph);
      break;
    }
    case Placement::sideSheet: {
      const int pw = std::min(maxWidth_, w);
      panel_->setGeometry(w - pw, 0, pw, h);
      break;
    }
  }
}

void Overlay::placeNow() {
  if (finished_ || placing_) return;
  placing_ = true;
  if (QLayout* l = panel_->layout()) l->activate();
  place();
  placing_ = false;
}

void Overlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 82));
}

void Overlay::mousePressEvent(QMouseEvent* e) {
  if (!panel_->geometry().contains(e->position().toPoint()) && dismissible_) dismiss();
  e->accept();
}

void Overlay::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && dismissible_) {
    dismiss();
    return;
  }
  e->accept();
}

bool Overlay::focusNextPrevChild(bool next) {
  // The window's focus: the application's is none while the window is not the active one, and
  // the button's work may still be running when the trader comes back.
  QWidget* current = window()->focusWidget();
  // Asked by a control of the panel that was just disabled while it had the focus ("Sync now"
  // while the run goes, "Export" while it saves): moving on would land on the panel's first
  // field and scroll the sheet to its top. The focus waits on the panel instead, and goes back
  // to the control once it is enabled again.
  if (current && !current->isEnabled() && panel_->isAncestorOf(current)) {
    if (parked_) parked_->removeEventFilter(this);
    parked_ = current;
    current->installEventFilter(this);
    panel_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  // Tab cycles inside the panel only, from where the focus is (or waits).
  QWidget* from = current && current != panel_ ? current : parked_.data();
  QList<QWidget*> all;
  for (QWidget* w : panel_->findChildren<QWidget*>()) {
    if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && (w->isEnabled() || w == from)) all.append(w);
  }
  const int n = static_cast<int>(all.size());
  const int i = all.indexOf(from);
  for (int step = 1; step <= n; ++step) {
    const int j = i < 0 ? (next ? step - 1 : n - step) : ((next ? i + step : i - step) % n + n) % n;
    if (!all[j]->isEnabled()) continue;
    all[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return true;
}

bool Overlay::eventFilter(QObject* watched, QEvent* e) {
  if (parked_ && watched == parked_.data() && e->type() == QEvent::EnabledChange && parked_->isEnabled()) {
    QWidget* back = parked_;
    parked_ = nullptr;
    back->removeEventFilter(this);
    // Only when nothing else took the focus meanwhile.
    if (window()->focusWidget() == panel_) back->setFocus(Qt::OtherFocusReason);
  }
  if ((watched == parentWidget() && e->type() == QEvent::Resize) ||
      (watched == panel_ && e->type() == QEvent::LayoutRequest))
    place();
  return QWidget::eventFilter(watched, e);
}

SheetBody::SheetBody(QWidget* rows, QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("formSheetScroll"));
  setFocusPolicy(Qt::NoFocus);  // a container: Tab goes to the rows' controls
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A control at the rows' edge keeps its focus ring whole.
  FocusRing::makeRoom(rows);
  setWidget(rows);  // its bar is the theme's slim one, as every scroll bar of the program

  rows->installEventFilter(this);
  // However the focus came to a row (Tab from the buttons, a row given it back after its work),
  // the row stays whole while the rows settle their height.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && widget() && widget()->isAncestorOf(now)) revealed_ = now;
  });
  // Rows scrolled by hand stay where they were put.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!revealing_) revealed_ = nullptr;
  });
}

void SheetBody::reveal(QWidget* w, int margin) {
  revealing_ = true;
  ensureWidgetVisible(w, margin, margin);
  revealing_ = false;
}

int SheetBody::rowsHeight() const {
  const QWidget* rows = widget();
  if (!rows) return 0;
  const int h = rows->sizeHint().height();
  if (!rows->hasHeightForWidth()) return std::max(h, rows->minimumSizeHint().height());
  // Wrapped lines need the height of the width they get: the whole width, as the body asks for
  // room enough to need no bar.
  const int width = maximumViewportSize().width();
  return testAttribute(Qt::WA_Resized) && width > 0 ? std::max(h, rows->heightForWidth(width)) : h;
}

QSize SheetBody::sizeHint() const {
  const int frame = 2 * frameWidth();
  const QWidget* rows = widget();
  const int width = rows ? rows->sizeHint().width() : 0;
  return {width + frame, rowsHeight() + frame};
}

QSize SheetBody::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  const QWidget* rows = widget();
  const int width = rows ? rows->minimumSizeHint().width() : 0;
  return {std::max(0, width) + frame, std::min(kSheetBodyMinimum, rowsHeight()) + frame};
}

void SheetBody::refit() {
  const int want = rowsHeight();
  if (want != asked_) {
    asked_ = want;
    if (Overlay* o = Overlay::of(this)) {
      // Every size on the way up to the panel is asked anew, so the panel is placed at once.
      for (QWidget* w = this; w && w != o->panel(); w = w->parentWidget()) w->updateGeometry();
      o->placeNow();
    } else {
      updateGeometry();
    }
  }
  // Given all it asked, the body shows no bar: the scroll area would otherwise keep one it once
  // needed, for rows that wrap taller beside it.
  const Qt::ScrollBarPolicy bar =
      maximumViewportSize().height() >= want ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  if (verticalScrollBarPolicy() != bar) setVerticalScrollBarPolicy(bar);
  if (revealed_ && revealed_ == window()->focusWidget() && widget() && widget()->isAncestorOf(revealed_)) {
    reveal(revealed_, 0);
  } else {
    revealed_ = nullptr;
  }
}

void SheetBody::settleLater() {
  if (settling_) return;
  settling_ = true;
  QTimer::singleShot(0, this, [this] {
    settling_ = false;
    if (QLayout* l = widget() ? widget()->layout() : nullptr) l->activate();
    refit();
  });
}

bool SheetBody::eventFilter(QObject* watched, QEvent* e) {
  if (watched == widget() && e->type() == QEvent::LayoutRequest) {
    // Rows shown or hidden: the sheet takes its new height in the same turn, before it paints.
    if (QLayout* l = widget()->layout()) l->activate();
    refit();
  } else if (watched == widget() && e->type() == QEvent::Resize) {
    // Inside a layout pass: look again once it is over.
    settleLater();
  }
  return QScrollArea::eventFilter(watched, e);
}

void SheetBody::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  settleLater();
}

bool SheetBody::focusNextPrevChild(bool next) {
  if (!QWidget::focusNextPrevChild(next)) return false;
  QWidget* f = window()->focusWidget();
  if (f && widget() && widget()->isAncestorOf(f)) {
    revealed_ = f;
    reveal(f, 50);  // as the scroll area itself does
  }
  return true;
}

QList<Overlay*> openOverlays(const QWidget* w) {
  QList<Overlay*> out;
  if (!w) return out;
  for (Overlay* o : w->window()->findChildren<Overlay*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!o->isFinished()) out.append(o);
  }
  return out;
}

}  // namespace kestrava
