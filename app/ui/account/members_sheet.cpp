/*
 * Builds the member rows from the cubit's state and runs the owner's remove and invite actions as
 * coroutines. Every changed signal leads to refresh(), which rebuilds the rows only when the
 * member list differs from the one last shown, and otherwise just renews texts, errors and enabled
 * states. remove() and invite() never touch the rows themselves: they work through the shared
 * cubit, whose next state brings the sheet up to date. showMembers() sets the lifetime around
 * this: load first, then the sheet, then the cubit is closed.
 */
#include "ui/account/members_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/phone.h"
#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/members_cubit.h"
#include "ui/account/account_form.h"
#include "ui/account/invite_form.h"
#include "ui/account/role_name.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/spinner.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/snack_host.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

// showPhone() works on std::string, so the number goes through UTF-8 and back.
QString shown(const QString& phone) { return QString::fromStdString(showPhone(phone.toStdString())); }

}  // namespace

MembersSheet::MembersSheet(std::shared_ptr<MembersCubit> cubit, Session session, QWidget* parent)
    : QWidget(parent),
      cubit_(std::move(cubit)),
      session_(std::move(session)),
      owner_(session_.role == std::optional<QString>(QStringLiteral("owner"))) {
  QVBoxLayout* col = sheetColumn(this, QStringLiteral("MembersSheet"), 8, heading_);
  spinner_ = new Spinner;
  spinner_->setObjectName(QStringLiteral("membersSpinner"));
  col->addWidget(spinner_, 0, Qt::AlignHCenter);
  rows_ = new QVBoxLayout;
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  col->addLayout(rows_);
  error_ = errorLine(QStringLiteral("membersError"));
  col->addWidget(error_);
  invite_ = makeButton(QString(), "tonal", QStringLiteral("inviteMember"));
  invite_->setMinimumHeight(48);
  invite_->setIcon(icons::icon(icons::add, theme::ink));
  invite_->setVisible(owner_);
  col->addSpacing(4);
  col->addWidget(invite_);
  // Nobody awaits the returned task. A QCoro coroutine starts at once and runs on by itself, which
  // is why invite() has to catch its own exceptions.
  connect(invite_, &QPushButton::clicked, this, [this] { invite(); });
  connect(cubit_.get(), &StateHolderBase::changed, this, &MembersSheet::refresh);
  refresh();
}

void MembersSheet::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const MembersState& s = cubit_->state();
  heading_->setText(t.members());
  // The spinner is only for the time before any list is held; later busy states show as disabled
  // remove buttons.
  spinner_->setVisible(!s.members && s.busy);
  // Both sides are optionals. Before the first list arrives both are null, so no rows are built;
  // an empty list differs from null, but its loop adds nothing.
  if (s.members != shown_) {
    shown_ = s.members;
    emptyLayout(rows_);
    rowWidgets_.clear();
    for (const Member& m : s.members.value_or(std::vector<Member>{})) {
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("member") + m.userId);
      row->setMinimumHeight(56);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 4, 0, 4);
      line->setSpacing(16);
      const bool isOwner = m.role == QLatin1String("owner");
      auto* icon = new QLabel;
      icon->setPixmap(icons::pixmap(isOwner ? icons::shield : icons::person, theme::muted));
      line->addWidget(icon);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      auto* title = new QLabel;
      title->setObjectName(QStringLiteral("memberTitle"));
      theme::apply(title, theme::TextStyle::bodyLarge);
      auto* role = new QLabel;
      role->setObjectName(QStringLiteral("memberRole"));
      theme::apply(role, theme::TextStyle::bodySmall, theme::muted);
      texts->addWidget(title);
      texts->addWidget(role);
      line->addLayout(texts, 1);
      // The user's own row gets no remove button, so owners cannot remove themselves here. The
      // text pass below therefore has to accept rows without one.
      if (owner_ && m.userId != session_.userId) {
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("remove") + m.userId);
        remove->setProperty("kind", "icon");
        remove->setIcon(icons::icon(icons::personRemove, theme::ink));
        remove->setIconSize(QSize(20, 20));
        remove->setFocusPolicy(Qt::StrongFocus);
        // Captured by value: m refers into the state's list, which a later state may replace while
        // this button still exists.
        connect(remove, &QToolButton::clicked, this, [this, m] { this->remove(m); });
        line->addWidget(remove);
      }
      row->setProperty("member", QVariant::fromValue(MemberBox{m}));
      rows_->addWidget(row);
      rowWidgets_.push_back(row);
    }
  }
  // Texts and enabled states follow every state and the language. Rows are found among this
  // list's own, not by name: the rows of an earlier list linger until their deferred deletion.
  for (QWidget* row : rowWidgets_) {
    const Member& m = row->property("member").value<MemberBox>().member;
    QString title = shown(m.phone);
    if (m.userId == session_.userId) title += QLatin1Char(' ') + t.you();
    row->findChild<QLabel*>(QStringLiteral("memberTitle"))->setText(title);
    row->findChild<QLabel*>(QStringLiteral("memberRole"))->setText(roleName(t, m.role));
    if (auto* remove = row->findChild<QToolButton*>(QStringLiteral("remove") + m.userId)) {
      remove->setToolTip(t.remove());
      remove->setAccessibleName(t.remove());
      remove->setEnabled(!s.busy);
    }
  }
  showError(error_, s.error ? std::optional(syncErrorText(t, *s.error)) : std::nullopt);
  invite_->setText(t.inviteMember());
  // Runs on the next turn of the event loop, after the changes above. With this as the context,
  // the call is dropped if the sheet is destroyed first.
  QTimer::singleShot(0, this, [this] { fitSheet(this); });
}

// Asks first, then lets the cubit remove the member. asking_ covers the time the question is open,
// when the cubit is not yet busy, so a second press opens no second question. The member is taken
// by value because the coroutine outlives the click that started it.
QCoro::Task<> MembersSheet::remove(Member member) {
  if (asking_ || cubit_->state().busy) co_return;
  asking_ = true;
  QPointer<MembersSheet> self(this);
  // The sheet may be destroyed during a wait. This copy keeps the cubit alive for the rest of the
  // coroutine, and self tells whether members may still be touched.
  std::shared_ptr<MembersCubit> cubit = cubit_;
  try {
    const AppLocalizations& t = l10nOf(this);
    auto asked = confirmAction(this, t.remove(), t.removeMember(shown(member.phone)));
    const bool yes = co_await std::move(asked);
    if (!self) co_return;
    if (yes && !cubit->isClosed()) {
      auto task = cubit->remove(member);
      co_await std::move(task);
    }
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "removing a member failed:" << e.what();
  }
  if (self) asking_ = false;
}

QCoro::Task<> MembersSheet::invite() {
  QPointer<MembersSheet> self(this);
  try {
    auto* form = new InviteForm(cubit_);
    auto task = showFormSheet(this, form);
    const QVariant v = co_await std::move(task);
    // An invalid QVariant means the form was closed without an answer; otherwise it carries the
    // invited phone number.
    if (!self || !v.isValid()) co_return;
    showSnack(self, l10nOf(self).invited(shown(v.toString())), std::nullopt, kSnackDefaultDuration,
              QStringLiteral("invitedSnack"));
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "the invite form failed:" << e.what();
  }
}

void MembersSheet::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

QCoro::Task<> showMembers(QWidget* context, std::shared_ptr<MembersCubit> cubit, Session session) {
  cubit->load();
  auto* sheet = new MembersSheet(cubit, std::move(session));
  co_await showFormSheet(context, sheet);
  // The sheet owned the holder; a call still running ends without publishing.
  if (!cubit->isClosed()) cubit->close();
}

}  // namespace kestrava
