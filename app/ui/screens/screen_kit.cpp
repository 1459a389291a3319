#include "ui/screens/screen_kit.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include <qcoro/qcorotask.h>

#include "logic/state_holder.h"
#include "root/book_generation.h"
#include "ui/forms/form_rules.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava::screens {

static QCoro::Task<> guarded(std::function<QCoro::Task<>()> action) {
  try {
    co_await action();
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "screen action failed:" << e.what();
  } catch (...) {
    qCWarning(lcUi) << "screen action failed";
  }
}

void launch(QObject* context, std::function<QCoro::Task<>()> action) {
  QCoro::connect(guarded(std::move(action)), context, [] {});
}

DateTime nowStamp() { return forms::toDateTime(forms::now()); }

QLabel* textLabel(const QString& text, int style, const QColor& colour, const QString& key) {
  auto* l = new QLabel(text);
  theme::apply(l, static_cast<theme::TextStyle>(style), colour);
  if (!key.isEmpty()) l->setObjectName(key);
  return l;
}

RebuildingPage::RebuildingPage(BookGeneration& gen, bool scrolls, QWidget* parent) : QWidget(parent), gen_(gen) {
  setAttribute(Qt::WA_StyledBackground);
  setProperty("page", true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (scrolls) {
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("screenScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(scroll_);
  }
}

void RebuildingPage::watch(StateHolderBase& holder) {
  connect(&holder, &StateHolderBase::changed, this, &RebuildingPage::scheduleRebuild);
}

void RebuildingPage::scheduleRebuild() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    if (scheduled_) rebuildNow();
  });
}

void RebuildingPage::rebuildNow() {
  scheduled_ = false;
  built_ = true;
  ++builds_;
  lastKey_ = arrangementKey();
  const int scrollPos = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  auto* fresh = new QWidget;
  fresh->setObjectName(QStringLiteral("screenContent"));
  auto* col = new QVBoxLayout(fresh);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  build(col);
  if (scroll_) {
    fresh->setAutoFillBackground(false);
    delete scroll_->takeWidget();
    scroll_->setWidget(fresh);
    scroll_->verticalScrollBar()->setValue(scrollPos);
  } else {
    if (content_) {
      layout()->removeWidget(content_);
      content_->hide();
      content_->deleteLater();
    }
    layout()->addWidget(fresh);
  }
  content_ = fresh;
}

void RebuildingPage::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) scheduleRebuild();
  QWidget::changeEvent(e);
}

void RebuildingPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (built_ && arrangementKey() != lastKey_) scheduleRebuild();
}

void RebuildingPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
  }
  if (!built_) rebuildNow();
}

bool RebuildingPage::eventFilter(QObject* o, QEvent* e) {
  if (o == watchedWindow_ && e->type() == QEvent::Resize && built_ && arrangementKey() != lastKey_) scheduleRebuild();
  return QWidget::eventFilter(o, e);
}

}  // namespace kestrava::screens
