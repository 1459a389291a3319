/*
 * Wraps content in a padded vertical layout and turns mouse, key and hold input into the card's
 * signals. A LongPress child watches the card, and its signal is passed on as the card's own.
 */
#include "ui/controls/app_card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/controls/long_press.h"

namespace kestrava {

AppCard::AppCard(QWidget* child, int padding, QWidget* parent) : QFrame(parent) {
  setProperty("card", true);
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(padding, padding, padding, padding);
  // Without a child the layout starts empty and callers fill it through body().
  if (child) body_->addWidget(child);
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, [this] {
    longFired_ = true;
    emit longPressed();
  });
}

void AppCard::setTappable(bool on) {
  tappable_ = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  // The ring follows the card's own 20 px corners.
  setProperty("focusRing", on);
  setProperty("focusRadius", 20);
}

void AppCard::keyPressEvent(QKeyEvent* e) {
  const bool press = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  // Enter on the number pad carries KeypadModifier, so that one is masked out; Ctrl+Return still
  // goes to QFrame.
  if (tappable_ && press && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // Repeats of a held key are swallowed, so holding Return gives one tap.
    if (!e->isAutoRepeat()) emit tapped();
    e->accept();
    return;
  }
  QFrame::keyPressEvent(e);
}

void AppCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QFrame::mouseReleaseEvent(e);
}

}  // namespace kestrava
