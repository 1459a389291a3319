/*
 * Shows the sync status together with the counts of waiting, refused and held changes. Three
 * sources drive it: the sync cubit's state, the day clock and a watch on the held rows in the
 * database. Each of them ends in refresh(), which rewrites every label and button from the current
 * state. The held rows and whether their list is open are kept in the widget, so they outlast the
 * refreshes that the other sources cause.
 */
#include "ui/sync/sync_line.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "l10n/sync_error_text.h"
#include "logic/day_clock.h"
#include "logic/sync_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/widget_format.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

SyncLine::SyncLine(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("syncLine"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(6);
  text_ = new QLabel;
  text_->setObjectName(QStringLiteral("syncText"));
  text_->setWordWrap(true);
  theme::apply(text_, theme::TextStyle::bodySmall, theme::muted);
  waiting_ = new QLabel;
  waiting_->setObjectName(QStringLiteral("syncWaiting"));
  waiting_->setWordWrap(true);
  theme::apply(waiting_, theme::TextStyle::bodySmall, theme::muted);
  refused_ = new QLabel;
  refused_->setObjectName(QStringLiteral("syncRefused"));
  refused_->setWordWrap(true);
  theme::apply(refused_, theme::TextStyle::bodySmall, theme::error);
  held_ = new QLabel;
  held_->setObjectName(QStringLiteral("syncHeld"));
  held_->setWordWrap(true);
  theme::apply(held_, theme::TextStyle::bodySmall, theme::error);
  heldToggle_ = makeButton(QString(), "text", QStringLiteral("syncHeldToggle"));
  heldList_ = new QLabel;
  heldList_->setObjectName(QStringLiteral("syncHeldList"));
  heldList_->setWordWrap(true);
  heldList_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  theme::apply(heldList_, theme::TextStyle::bodySmall, theme::muted);
  syncNow_ = makeButton(QString(), "outlined", QStringLiteral("syncNowButton"));
  syncNow_->setIcon(icons::icon(icons::sync, theme::ink, 18));
  col->addWidget(text_);
  col->addWidget(waiting_);
  col->addWidget(refused_);
  col->addWidget(held_);
  col->addWidget(heldToggle_, 0, Qt::AlignLeft);
  col->addWidget(heldList_);
  col->addWidget(syncNow_, 0, Qt::AlignLeft);
  connect(heldToggle_, &QPushButton::clicked, this, [this] {
    // Only the flag changes here; refresh() then updates the caption and the list together.
    showHeld_ = !showHeld_;
    refresh();
  });
  connect(syncNow_, &QPushButton::clicked, this, [this] {
    SyncCubit& sync = gen_.sync();
    if (!sync.isClosed()) sync.syncNow();
  });
  // The sources are connected once all the widgets exist, since each leads to refresh(), which
  // touches every one of them.
  connect(&gen_.sync(), &StateHolderBase::changed, this, &SyncLine::refresh);
  // A sync of yesterday names its day from midnight on.
  connect(&gen_.day(), &StateHolderBase::changed, this, &SyncLine::refresh);
  // The rows the sync keeps back, as the engine notes them in the book (the table is made by the
  // first run; until then there are none).
  problems_ = watchBrokenRows(gen_.database(), [this](const std::vector<SyncProblemRow>& rows) { onProblems(rows); });
  refresh();
}

// Replaces the whole list and keeps it as QStrings, because refresh() also runs when no rows are
// handed over.
void SyncLine::onProblems(const std::vector<SyncProblemRow>& rows) {
  heldRows_.clear();
  for (const SyncProblemRow& r : rows)
    heldRows_.push_back(
        {QString::fromStdString(r.table), QString::fromStdString(r.id), QString::fromStdString(r.reason)});
  // Once the last held row is gone the list folds up, so rows held later start behind the button
  // again. While some remain, the user's choice stands.
  if (heldRows_.empty()) showHeld_ = false;
  refresh();
}

void SyncLine::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const SyncInfo& s = gen_.sync().state();
  // Hides the whole line when sync is off. The parts below are still filled in, so they are
  // current when it shows again.
  setVisible(s.status != SyncStatus::off);
  switch (s.status) {
    case SyncStatus::off:
      text_->clear();
      break;
    case SyncStatus::syncing:
      text_->setText(t.syncingNow());
      break;
    case SyncStatus::failed:
      text_->setText(t.notSynced() + syncErrorText(t, s.error.value_or(QString())));
      break;
    case SyncStatus::idle:
      if (!s.lastSynced) {
        text_->setText(t.notSyncedYet());
      } else {
        const format::FormatContext f = fmtOf(this);
        // Converted before the day is compared, so that clock time and date agree. At two hours
        // ahead of UTC, a sync at 23:30 UTC on Monday reads 01:30 and counts as Tuesday's.
        const QDateTime when = s.lastSynced->toLocalTime();
        const DateTime at = forms::toDateTime(when);
        QString time = format::fmtTime(f, at);
        // The date goes in front only when the sync was not today; today's shows the time alone.
        if (when.date() != forms::now().date()) time = format::fmtDate(f, at) + QLatin1Char(' ') + time;
        text_->setText(t.syncedAt(time));
      }
      break;
  }
  waiting_->setVisible(s.waiting >= 1);
  waiting_->setText(t.changesWaiting(s.waiting));
  refused_->setVisible(s.refused > 0);
  refused_->setText(t.changesRefused(s.refused));
  // Counted from the rows kept here, while the waiting and refused counts come from the cubit's
  // state.
  const int held = static_cast<int>(heldRows_.size());
  held_->setVisible(held > 0);
  held_->setText(t.changesHeld(held));
  heldToggle_->setVisible(held > 0);
  heldToggle_->setText(showHeld_ ? t.hideHeldRows() : t.showHeldRows());
  QStringList lines;
  for (const HeldRow& h : heldRows_) {
    // The engine's reasons: "no <table> row", "refers to a broken <table> row".
    const QString row = h.table + QLatin1Char(' ') + h.id;
    // Static, so both patterns are compiled once. The anchors demand the whole reason: "no items
    // row" gives "items", while "no items row yet" matches neither pattern and is shown as it is.
    static const QRegularExpression missing(QStringLiteral("\\Ano ([a-z_]+) row\\z"));
    static const QRegularExpression broken(QStringLiteral("\\Arefers to a broken ([a-z_]+) row\\z"));
    if (const auto m = missing.match(h.reason); m.hasMatch()) {
      lines << t.heldNeedsMissing(row, m.captured(1));
    } else if (const auto b = broken.match(h.reason); b.hasMatch()) {
      lines << t.heldNeedsHeld(row, b.captured(1));
    } else {
      // A reason of another form is not lost: it follows the table and id untranslated.
      lines << row + QStringLiteral(": ") + h.reason;
    }
  }
  heldList_->setText(lines.join(QLatin1Char('\n')));
  heldList_->setVisible(held > 0 && showHeld_);
  syncNow_->setText(t.syncNow());
  // Disabled only while a sync runs, so after a failure it can be pressed to try again.
  syncNow_->setEnabled(s.status != SyncStatus::syncing);
}

void SyncLine::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
