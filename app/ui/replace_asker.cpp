/*
 * Keeps one child filling its whole area and opens the replace question when the link state calls
 * for it. The state is looked at once on construction and then at each change, with last_ holding
 * the one before, so further changes within needsReplace do not ask again.
 */
#include "ui/replace_asker.h"

#include <QResizeEvent>
#include <QTimer>

#include "ui/book_generation.h"
#include "ui/screen_factory.h"

namespace kestrava {

ReplaceAsker::ReplaceAsker(BookGeneration& generation, QWidget* child, QWidget* parent)
    : QWidget(parent), gen_(generation), child_(child) {
  setObjectName(QStringLiteral("replaceAsker"));
  child_->setParent(this);
  BookLinkCubit& link = gen_.bookLink();
  last_ = link.state();
  if (wantsAsk(last_)) {
    // Asking waits for the event loop, after the constructor has returned. The state is read again
    // there, as it may have changed by then.
    QTimer::singleShot(0, this, [this] {
      if (wantsAsk(gen_.bookLink().state())) ask();
    });
  }
  connect(&link, &StateHolderBase::changed, this, [this] {
    const BookLinkState now = gen_.bookLink().state();
    const bool ask = wantsAsk(now) && last_.status != LinkStatus::needsReplace;
    last_ = now;
    if (ask) this->ask();
  });
}

bool ReplaceAsker::wantsAsk(const BookLinkState& s) {
  return s.status == LinkStatus::needsReplace && !s.declined && !s.busy;
}

void ReplaceAsker::ask() {
  // The watcher does not wait for the answer.
  if (gen_.screens().askReplace) gen_.screens().askReplace(child_, gen_);
}

void ReplaceAsker::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  child_->setGeometry(rect());
}

}  // namespace kestrava
