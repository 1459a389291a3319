#include "ui/snack_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <vector>

#include "ui/app_window.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// The controls messages stand clear of, in every window.
std::vector<QPointer<QWidget>>& keptClear() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

}  // namespace

void keepMessagesClearOf(QWidget* w) {
  auto& list = keptClear();
  std::erase_if(list, [](const QPointer<QWidget>& p) { return p.isNull(); });
  if (w) list.emplace_back(w);
}

// Narrower than this a message wraps into too many lines to read at a glance.
constexpr int kMinBesideWidth = 280;

// One per window: keeps the bar shown there and places it when the window changes size.
class SnackHost : public QObject {
 public:
  explicit SnackHost(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("snackHost"));
    window->installEventFilter(this);
  }

  static SnackHost* of(QWidget* window, bool make) {
    if (!window) return nullptr;
    auto* host = window->findChild<SnackHost*>(QStringLiteral("snackHost"), Qt::FindDirectChildrenOnly);
    if (!host && make) host = new SnackHost(window);
    return host;
  }

  SnackBar* current() const { return current_ && !current_->isWithdrawn() ? current_.data() : nullptr; }

  SnackBar* show(const QString& text, std::optional<SnackAction> action, std::chrono::milliseconds duration,
                 const QString& name) {
    if (SnackBar* old = current()) old->withdraw();
    // The window's own plain message gives way too: one message at a time.
    if (auto* win = qobject_cast<AppWindow*>(window_)) win->snack()->hide();
    auto* bar = new SnackBar(window_, text, std::move(action), duration);
    bar->setObjectName(name);
    current_ = bar;
    place();
    bar->show();
    bar->raise();
    return bar;
  }

  void place() {
    SnackBar* bar = current();
    if (!bar) return;
    const int w = std::max(0, std::min(window_->width() - 32, 600));
    const int h = std::max(bar->sizeHint().height(), bar->heightForWidth(w));
    QRect r((window_->width() - w) / 2, window_->height() - h - 24, w, h);
    // The controls it must not cover, with a small gap.
    auto covered = [this](const QRect& at) {
      QRect hit;
      for (const QPointer<QWidget>& c : keptClear()) {
        if (!c || !c->isVisible() || !window_->isAncestorOf(c)) continue;
        const QRect cr(c->mapTo(window_, QPoint(0, 0)), c->size());
        if (cr.intersects(at.adjusted(-8, 0, 8, 8))) hit |= cr;
      }
      return hit;
    };
    const QRect hit = covered(r);
    if (!hit.isNull()) {
      // Beside them at the same height where a bar of a readable width fits (the purchase panel
      // at the window's right keeps its Save in sight), else above them. Beside, it keeps within
      // the other controls kept clear at that height (the side rail).
      int lo = 16, hi = window_->width() - 16;
      const QRect band(0, r.top(), window_->width(), r.height());
      for (const QPointer<QWidget>& c : keptClear()) {
        if (!c || !c->isVisible() || !window_->isAncestorOf(c)) continue;
        const QRect cr(c->mapTo(window_, QPoint(0, 0)), c->size());
        if (!cr.intersects(band) || cr.intersects(hit)) continue;
        if (cr.right() < hit.left()) lo = std::max(lo, cr.right() + 1 + 16);
        if (cr.left() > hit.right()) hi = std::min(hi, cr.left() - 16);
      }
      const int left = hit.left() - 8 - lo, right = hi - (hit.right() + 8);
      const int room = std::max(left, right);
      QRect beside;
      if (room >= kMinBesideWidth) {
        const int bw = std::min(w, room);
        const int h2 = std::max(bar->sizeHint().height(), bar->heightForWidth(bw));
        const int x = left >= right ? lo + (left - bw) / 2 : hit.right() + 8 + (right - bw) / 2;
        beside = QRect(x, window_->height() - h2 - 24, bw, h2);
      }
      if (!beside.isNull() && covered(beside).isNull()) {
        r = beside;
      } else {
        // Stacked controls (the paid row over Save) each lift it further.
        QRect c = hit;
        for (int i = 0; i < 8 && !c.isNull() && r.top() > 0; ++i, c = covered(r)) r.moveBottom(c.top() - 9);
        r.moveBottom(std::max(h - 1, r.bottom()));
      }
    }
    bar->setGeometry(r);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == window_ && e->type() == QEvent::Resize) {
      place();
      // Once the window's layout has moved its bars too.
      QTimer::singleShot(0, this, [this] { place(); });
    }
    // A dialog opened later stays under the message, as a message is never hidden by one.
    if (watched == window_ && e->type() == QEvent::ChildAdded && current()) {
      QTimer::singleShot(0, this, [this] {
        if (SnackBar* bar = current()) bar->raise();
      });
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QWidget* window_;
  QPointer<SnackBar> current_;
};

SnackBar::SnackBar(QWidget* window, const QString& text, std::optional<SnackAction> action,
                   std::chrono::milliseconds duration)
    : QFrame(window), timer_(new QTimer(this)) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("kestrava--SnackBar { background: #1A1A1A; border-radius: 12px; }"
                     "QLabel { color: white; background: transparent; }"
                     "QPushButton { color: #FFD58A; background: transparent; border: none;"
                     " padding: 6px 10px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 8, 8, 8);
  row->setSpacing(8);
  text_ = new QLabel(text);
  text_->setObjectName(QStringLiteral("snackText"));
  text_->setWordWrap(true);
  text_->setFont(theme::font(theme::TextStyle::bodyMedium));
  text_->setMinimumHeight(32);
  row->addWidget(text_, 1);
  if (action) {
    action_ = new QPushButton(action->label);
    action_->setObjectName(action->key);
    action_->setFont(theme::font(theme::TextStyle::labelLarge));
    action_->setCursor(Qt::PointingHandCursor);
    // The message never takes focus from the field being typed in.
    action_->setFocusPolicy(Qt::NoFocus);
    onPressed_ = std::move(action->onPressed);
    row->addWidget(action_);
    connect(action_, &QPushButton::clicked, this, &SnackBar::press);
  }
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SnackBar::withdraw);
  timer_->start(duration);
}

QString SnackBar::text() const { return text_->text(); }

void SnackBar::withdraw() {
  if (withdrawn_) return;
  withdrawn_ = true;
  timer_->stop();
  hide();
  emit gone();
  deleteLater();
}

void SnackBar::press() {
  if (withdrawn_) return;
  auto act = std::move(onPressed_);
  onPressed_ = nullptr;
  withdraw();
  if (!act) return;
  // Runs from a click: nothing may unwind into Qt.
  try {
    act();
  } catch (const std::exception& e) {
    qWarning("snack action failed: %s", e.what());
  } catch (...) {
    qWarning("snack action failed");
  }
}

void SnackHandle::withdraw() {
  if (bar_) bar_->withdraw();
}

// The nearest ancestor that keeps its own messages (a side sheet), else the window.
static QWidget* messageAreaOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (w->property(kSnackAreaProperty).toBool()) return const_cast<QWidget*>(w);
  }
  return const_cast<QWidget*>(context)->window();
}

SnackHandle showSnack(QWidget* context, const QString& text, std::optional<SnackAction> action,
                      std::chrono::milliseconds duration, const QString& objectName) {
  if (!context) return {};
  SnackHost* host = SnackHost::of(messageAreaOf(context), true);
  return SnackHandle(host->show(text, std::move(action), duration, objectName));
}

void hideCurrentSnack(const QWidget* context) {
  if (SnackBar* bar = currentSnack(context)) bar->withdraw();
}

SnackBar* currentSnack(const QWidget* context) {
  if (!context) return nullptr;
  SnackHost* host = SnackHost::of(messageAreaOf(context), false);
  return host ? host->current() : nullptr;
}

}  // namespace kestrava
