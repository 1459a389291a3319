#include "ui/sync/sync_line.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "l10n/sync_error_text.h"
#include "logic/sync_cubit.h"
#include "root/book_generation.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/controls/widget_format.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

namespace {
constexpr char16_t kSyncGlyph = 0xe627;  // sync
}  // namespace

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
  syncNow_ = makeButton(QString(), "outlined", QStringLiteral("syncNowButton"));
  syncNow_->setIcon(icons::icon(kSyncGlyph, theme::ink, 18));
  col->addWidget(text_);
  col->addWidget(waiting_);
  col->addWidget(refused_);
  col->addWidget(syncNow_, 0, Qt::AlignLeft);
  connect(syncNow_, &QPushButton::clicked, this, [this] {
    SyncCubit& sync = gen_.sync();
    if (!sync.isClosed()) sync.syncNow();
  });
  connect(&gen_.sync(), &StateHolderBase::changed, this, &SyncLine::refresh);
  refresh();
}

void SyncLine::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const SyncInfo& s = gen_.sync().state();
  setVisible(s.status != SyncStatus::off);
  switch (s.status) {
    case SyncStatus::off: text_->clear(); break;
    case SyncStatus::syncing: text_->setText(t.syncingNow()); break;
    case SyncStatus::failed: text_->setText(t.notSynced() + syncErrorText(t, s.error.value_or(QString()))); break;
    case SyncStatus::idle:
      if (!s.lastSynced) {
        text_->setText(t.notSyncedYet());
      } else {
        const format::FormatContext f = fmtOf(this);
        const QDateTime when = s.lastSynced->toLocalTime();
        const DateTime at = forms::toDateTime(when);
        QString time = format::fmtTime(f, at);
        if (when.date() != forms::now().date()) time = format::fmtDate(f, at) + QLatin1Char(' ') + time;
        text_->setText(t.syncedAt(time));
      }
      break;
  }
  waiting_->setVisible(s.waiting >= 1);
  waiting_->setText(t.changesWaiting(s.waiting));
  refused_->setVisible(s.refused > 0);
  refused_->setText(t.changesRefused(s.refused));
  syncNow_->setText(t.syncNow());
  syncNow_->setEnabled(s.status != SyncStatus::syncing);
}

void SyncLine::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
