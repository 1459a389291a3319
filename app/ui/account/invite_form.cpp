/*
 * Turns a typed phone number and a chosen role into an invite sent through the shared members
 * cubit. Submit normalises the number, awaits the cubit, and closes the sheet with the normalised
 * number as its answer, or stays open for another try. The chips and the cubit's signal change
 * state and then call refresh, which redraws everything from role_, localError_, submitted_ and
 * the cubit.
 */
#include "ui/account/invite_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/phone.h"
#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/members_cubit.h"
#include "ui/account/account_form.h"
#include "ui/app_window.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

InviteForm::InviteForm(std::shared_ptr<MembersCubit> cubit, QWidget* parent)
    : AccountForm(parent), cubit_(std::move(cubit)) {
  QVBoxLayout* col = sheetColumn(this, QStringLiteral("InviteForm"), 8, heading_);
  hint_ = new QLabel;
  hint_->setWordWrap(true);
  theme::apply(hint_, theme::TextStyle::bodyMedium, theme::muted);
  phoneLabel_ = new QLabel;
  theme::apply(phoneLabel_, theme::TextStyle::labelMedium);
  col->addWidget(hint_);
  col->addSpacing(4);
  col->addWidget(phoneLabel_);
  // The pattern admits parentheses, spaces and hyphens, so a number can be written in its usual
  // grouping; whether it is a real number is decided by toE164 in submit.
  phone_ =
      addPhoneRow(col, QStringLiteral("invitePrefix"), QStringLiteral("invitePhone"), QStringLiteral("[0-9+ ()\\-]*"));
  phoneError_ = errorLine(QStringLiteral("invitePhoneError"));
  col->addWidget(phoneError_);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  // Starts selected to agree with the initial role_, which is staff.
  staff_ = new PillChip(QString(), true);
  staff_->setObjectName(QStringLiteral("rolestaff"));
  owner_ = new PillChip(QString(), false);
  owner_->setObjectName(QStringLiteral("roleowner"));
  for (PillChip* c : {staff_, owner_}) {
    c->setFocusPolicy(Qt::StrongFocus);
    chips->addWidget(c);
  }
  chips->addStretch();
  col->addLayout(chips);
  buttons_.emplace(this, QStringLiteral("inviteCancel"), QStringLiteral("inviteSubmit"));
  col->addSpacing(8);
  col->addLayout(buttons_->row());

  // A chip press only sets role_; refresh then selects one chip and clears the other, so pressing
  // the selected chip again leaves it selected.
  connect(staff_, &PillChip::clicked, this, [this] {
    role_ = QStringLiteral("staff");
    refresh();
  });
  connect(owner_, &PillChip::clicked, this, [this] {
    role_ = QStringLiteral("owner");
    refresh();
  });
  connect(buttons_->submit, &QPushButton::clicked, this, [this] { submit(); });
  connect(phone_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(cubit_.get(), &StateHolderBase::changed, this, &InviteForm::refresh);
  refresh();
}

QCoro::Task<> InviteForm::submit() {
  // One invite at a time: a second press while one runs sends nothing.
  if (submitting_ || cubit_->state().busy) co_return;
  const auto number = toE164(phone_->text().toStdString());
  if (!number) {
    localError_ = QStringLiteral("invalid_phone");
    refresh();
    co_return;
  }
  localError_.reset();
  // Stays true after a failure, so the cubit's error remains visible until the next attempt.
  submitted_ = true;
  submitting_ = true;
  refresh();
  const QString phone = QString::fromStdString(*number);
  QPointer<InviteForm> self(this);
  // Holds the cubit for the length of the call even if the form, and its own reference, are gone
  // by then.
  std::shared_ptr<MembersCubit> cubit = cubit_;
  try {
    auto task = cubit->invite(phone, role_);
    const bool done = co_await std::move(task);
    if (!self) co_return;
    submitting_ = false;
    if (done) {
      closeFormSheet(self, phone);
      co_return;
    }
    // Must follow the reset of submitting_, because refresh holds back the cubit's error while the
    // form is busy.
    refresh();
    phone_->setFocus();
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "inviting a member failed:" << e.what();
    if (self) failedOnDevice();
  }
}

void InviteForm::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const MembersState& s = cubit_->state();
  heading_->setText(t.inviteMember());
  hint_->setText(t.inviteHint());
  phoneLabel_->setText(t.mobileNumber());
  staff_->setLabel(t.roleStaff());
  owner_->setLabel(t.roleOwner());
  staff_->setSelected(role_ == QLatin1String("staff"));
  owner_->setSelected(role_ == QLatin1String("owner"));
  const bool busy = submitting_ || s.busy;
  buttons_->refresh(t, busy, t.invite());
  // The form's own error wins. The cubit is shared, so an error it already carried from another
  // action is not shown here before this form has sent something, nor while a call runs.
  std::optional<QString> error = localError_;
  if (!error && submitted_ && !busy) error = s.error;
  showError(phoneError_, error ? std::optional(syncErrorText(t, *error)) : std::nullopt);
  markInvalid(phone_, error.has_value());
  fitLater();
}

void InviteForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
  // Deferred to the event loop, so the focus is set after the show event has been handled.
  QTimer::singleShot(0, this, [this] { phone_->setFocus(); });
}

}  // namespace kestrava
