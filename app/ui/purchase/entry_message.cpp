/*
 * Shows a short dark message over the bottom of an area, with an optional button, and removes it
 * when its time is up. The static methods find the area from any widget inside it, and the message
 * is a direct child of that area, which is how current() finds it again without a registry. The
 * timer, the button and a newer message all end in dismiss().
 */
#include "ui/purchase/entry_message.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ui/controls.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// The search starts at the context itself, so a marked area is its own area. A null context gives
// null.
QWidget* areaOf(QWidget* context) {
  for (QWidget* w = context; w; w = w->parentWidget()) {
    if (w->property("messageArea").toBool()) return w;
  }
  return context ? context->window() : nullptr;
}

}  // namespace

void EntryMessage::markArea(QWidget* w) { w->setProperty("messageArea", true); }

EntryMessage::EntryMessage(QWidget* area) : QFrame(area), area_(area) {
  setObjectName(QStringLiteral("entryMessage"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QFrame#entryMessage { background: #1A1A1A; border-radius: 12px; }"
                               "QLabel { color: white; background: transparent; }"
                               "QPushButton { color: #93C5FD; background: transparent; border: none; padding: 4px 8px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 10, 10, 10);
  label_ = new QLabel;
  label_->setObjectName(QStringLiteral("entryMessageText"));
  label_->setFont(theme::font(theme::TextStyle::bodyMedium));
  label_->setWordWrap(true);
  row->addWidget(label_, 1);
  action_ = makeButton(QString(), "text", QStringLiteral("entryMessageAction"));
  // Pressing the button leaves the keyboard focus where it was.
  action_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(action_);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &EntryMessage::dismiss);
  connect(action_, &QPushButton::clicked, this, [this] {
    // The action is moved out first because dismiss() clears onAction_. It runs last, so it can
    // show a message of its own without this one still being visible.
    auto run = std::move(onAction_);
    onAction_ = nullptr;
    dismiss();
    if (run) run();
  });
  area->installEventFilter(this);
}

EntryMessage* EntryMessage::current(QWidget* context) {
  QWidget* area = areaOf(context);
  if (!area) return nullptr;
  for (auto* m : area->findChildren<EntryMessage*>(QString(), Qt::FindDirectChildrenOnly)) {
    // A dismissed message stays a child until the event loop deletes it; the visibility test skips
    // it.
    if (m->isVisible()) return m;
  }
  return nullptr;
}

void EntryMessage::hideIn(QWidget* context) {
  if (EntryMessage* m = current(context)) m->dismiss();
}

EntryMessage* EntryMessage::show(QWidget* context, const QString& text, const QString& actionLabel,
                                 std::function<void()> onAction, int ms) {
  QWidget* area = areaOf(context);
  if (!area) return nullptr;
  hideIn(area);
  auto* m = new EntryMessage(area);
  m->label_->setText(text);
  m->action_->setText(actionLabel);
  m->action_->setVisible(!actionLabel.isEmpty());
  m->onAction_ = std::move(onAction);
  // Qualified because the static show() hides the inherited one.
  m->QWidget::show();
  m->place();
  m->raise();
  m->timer_->start(ms);
  return m;
}

QString EntryMessage::text() const { return label_->text(); }

void EntryMessage::withdrawAction() {
  onAction_ = nullptr;
  action_->hide();
}

// Deletion is deferred because this can run inside a signal from the message's own button or
// timer.
void EntryMessage::dismiss() {
  onAction_ = nullptr;
  hide();
  deleteLater();
}

// Keeps 16 pixels free at each side and below, up to 560 wide: an area of 400 gives 368, one of
// 1000 gives 560 starting at x = 220.
void EntryMessage::place() {
  const int w = std::min(area_->width() - 32, 560);
  const int h = std::max(sizeHint().height(), heightForWidth(w));
  setGeometry((area_->width() - w) / 2, area_->height() - h - 16, w, h);
}

bool EntryMessage::eventFilter(QObject* o, QEvent* e) {
  if (o == area_ && e->type() == QEvent::Resize) place();
  return QFrame::eventFilter(o, e);
}

}  // namespace kestrava
