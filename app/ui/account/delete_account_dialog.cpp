#include "ui/account/delete_account_dialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>

#include "domain/phone.h"
#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/build_sync.h"
#include "ui/account/account_form.h"
#include "ui/app_actions.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialog_box.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/settings/backup_section.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

constexpr int kDialogWidth = 560;

QPushButton* redButton(const QString& key) {
  auto* b = makeButton(QString(), "filled", key);
  b->setStyleSheet(
      QStringLiteral("QPushButton { background: #DC2626; color: white; }"
                     "QPushButton:disabled { background: #ECEDF0; color: #7C818B; }"));
  b->setMinimumHeight(40);
  return b;
}

}  // namespace

DeleteAccountDialog::DeleteAccountDialog(std::unique_ptr<DeleteAccountCubit> cubit, BookGeneration& gen,
                                         QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)), gen_(&gen), shownStep_(cubit_->state().step) {
  setObjectName(QStringLiteral("DeleteAccountDialog"));
  QVBoxLayout* col = dialogColumn(this, 16);
  title_ = dialogText(QString(), theme::TextStyle::headlineSmall, QStringLiteral("deleteAccountTitle"));
  col->addWidget(title_);

  // The content scrolls when the window is too low for it.
  auto* scroll = scroll_ = new QScrollArea;
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = content_ = new QWidget;
  auto* ccol = new QVBoxLayout(content);
  ccol->setContentsMargins(0, 0, 0, 0);
  ccol->setSpacing(8);
  explanation_ = new QLabel;
  explanation_->setObjectName(QStringLiteral("deleteAccountInfo"));
  explanation_->setWordWrap(true);
  theme::apply(explanation_, theme::TextStyle::bodyMedium);
  ccol->addWidget(explanation_);
  codeStep_ = new QWidget;
  auto* kcol = new QVBoxLayout(codeStep_);
  kcol->setContentsMargins(0, 0, 0, 0);
  kcol->setSpacing(8);
  sentTo_ = new QLabel;
  sentTo_->setObjectName(QStringLiteral("deleteAccountSentTo"));
  sentTo_->setWordWrap(true);
  theme::apply(sentTo_, theme::TextStyle::bodyMedium);
  codeLabel_ = new QLabel;
  theme::apply(codeLabel_, theme::TextStyle::labelMedium);
  code_ = new QLineEdit;
  code_->setObjectName(QStringLiteral("deleteAccountCode"));
  code_->setFont(theme::font(theme::TextStyle::bodyLarge));
  code_->setMaxLength(6);
  code_->setInputMethodHints(Qt::ImhDigitsOnly);
  kcol->addWidget(sentTo_);
  kcol->addWidget(codeLabel_);
  kcol->addWidget(code_);
  ccol->addWidget(codeStep_);
  error_ = errorLine(QStringLiteral("deleteAccountError"));
  ccol->addSpacing(4);
  ccol->addWidget(error_);
  ccol->addStretch();
  // Wrapped lines take the width they are given rather than widening the content past it.
  for (QLabel* l : {explanation_, sentTo_, error_}) l->setMinimumWidth(1);
  scroll->setWidget(content);
  col->addWidget(scroll, 1);

  cancel_ = makeButton(QString(), "text", QStringLiteral("deleteAccountCancel"));
  backup_ = makeButton(QString(), "text", QStringLiteral("deleteAccountBackup"));
  continue_ = redButton(QStringLiteral("deleteAccountContinue"));
  confirm_ = redButton(QStringLiteral("deleteAccountConfirm"));
  // A phone-sized window stands the buttons one above the other (refresh).
  buttons_ = dialogButtons({cancel_, backup_, continue_, confirm_});
  buttons_->setSpacing(8);
  col->addLayout(buttons_);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!cubit_->state().busy) closeFormSheet(this, false);
  });
  connect(backup_, &QPushButton::clicked, this, [this] { exportBackup(); });
  connect(continue_, &QPushButton::clicked, this, [this] { run(false); });
  connect(confirm_, &QPushButton::clicked, this, [this] { run(true); });
  connect(code_, &QLineEdit::returnPressed, this, [this] { run(true); });
  connect(cubit_.get(), &StateHolderBase::changed, this, &DeleteAccountDialog::onState);
  refresh();
}

DeleteAccountDialog::~DeleteAccountDialog() { cubit_->close(); }

QCoro::Task<> DeleteAccountDialog::run(bool deleting) {
  // The holder sends nothing while a request runs, so a second press is harmless.
  try {
    if (cubit_->state().busy) co_return;
    if (deleting) {
      if (cubit_->state().step != DeleteStep::code) co_return;
      auto task = cubit_->deleteAccount(code_->text());
      co_await std::move(task);
    } else {
      if (cubit_->state().step != DeleteStep::info) co_return;
      auto task = cubit_->sendCode();
      co_await std::move(task);
    }
  } catch (const std::exception& e) {
    // The holder already shows it as a device error.
    qCWarning(lcUi) << "account deletion step failed:" << e.what();
  }
}

QCoro::Task<> DeleteAccountDialog::exportBackup() {
  if (exporting_ || cubit_->state().busy || !gen_) co_return;
  QPointer<DeleteAccountDialog> self(this);
  exporting_ = true;
  refresh();
  try {
    auto task = settings::shareBackupFile(this, *gen_);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "the backup from the deletion dialog failed:" << e.what();
  }
  if (!self) co_return;
  exporting_ = false;
  refresh();
}

void DeleteAccountDialog::onState() {
  const DeleteAccountState& s = cubit_->state();
  const DeleteStep before = shownStep_;
  shownStep_ = s.step;
  if (s.step == DeleteStep::done && before != DeleteStep::done) {
    closeFormSheet(this, true);
    return;
  }
  refresh();
  if (s.step == DeleteStep::code && !s.busy) code_->setFocus();
}

void DeleteAccountDialog::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const DeleteAccountState& s = cubit_->state();
  const bool info = s.step == DeleteStep::info;
  const bool off = s.busy || exporting_;
  title_->setText(t.deleteYourAccount());
  explanation_->setText(t.deleteAccountExplanation());
  explanation_->setVisible(info);
  codeStep_->setVisible(!info);
  const QString phone = QString::fromStdString(showPhone(cubit_->phone().value_or(QString()).toStdString()));
  sentTo_->setText(t.deleteCodeSentTo(phone));
  codeLabel_->setText(t.deleteCodeLabel());
  code_->setEnabled(!s.busy);
  cancel_->setText(t.cancel());
  backup_->setText(t.exportBackup());
  continue_->setText(t.continueLabel());
  confirm_->setText(t.deleteForEver());
  backup_->setVisible(info);
  continue_->setVisible(info);
  confirm_->setVisible(!info);
  for (QPushButton* b : {cancel_, backup_, continue_, confirm_}) b->setEnabled(!off);
  if (s.error) {
    const bool named = *s.error == QLatin1String("last_owner") && !s.lastOwnerShops.isEmpty();
    error_->setText(named ? t.onlyOwnerOf(s.lastOwnerShops.join(QStringLiteral(", "))) : syncErrorText(t, *s.error));
    error_->show();
  } else {
    error_->hide();
  }
  markInvalid(code_, s.error && !info);
  // Three buttons do not fit beside each other on a phone.
  buttons_->setDirection(isPhone(this) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  QTimer::singleShot(0, this, [this] { fit(); });
}

void DeleteAccountDialog::fit() {
  if (!window()) return;
  content_->layout()->invalidate();
  content_->layout()->activate();
  // The width the dialog will have: its panel's, less this dialog's margins.
  const int width = std::min(kDialogWidth, window()->width() - 48) - 48;
  // Wrapped lines guess a width of their own in their size hint; the height at the real width counts.
  const int want = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
  // What the title and the buttons take; the rest of the window is the content's. The scroll
  // area gets exactly the height it needs: its own size hint would stretch the dialog.
  const QMargins m = layout()->contentsMargins();
  const int others =
      m.top() + m.bottom() + 2 * layout()->spacing() + title_->heightForWidth(width) + buttons_->sizeHint().height();
  const int room = std::max(80, window()->height() - 48 - others);
  // A few pixels to spare, so that rounding in the wrapped lines never brings a scroll bar.
  const bool fits = want + 8 <= room;
  scroll_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  scroll_->setFixedHeight(fits ? want + 8 : room);
  layout()->invalidate();
  layout()->activate();
  placePanelAgain(this);
}

void DeleteAccountDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

void DeleteAccountDialog::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
}

QCoro::Task<> showDeleteAccount(QWidget* context, BookGeneration& gen) {
  ServerObjects* server = gen.server();
  if (!server || !context) co_return;
  QPointer<QWidget> window(context->window());
  // The root outlives every window it shows; the generation may not outlive the question.
  AppActions& app = gen.app();
  auto* dialog = new DeleteAccountDialog(std::make_unique<DeleteAccountCubit>(*server->auth), gen);
  // On the window, not the panel: signing out with the deletion takes the panel down.
  Overlay* o = Overlay::show(window, dialog, Overlay::Placement::dialog, kDialogWidth, window);
  o->setObjectName(QStringLiteral("deleteAccountOverlay"));
  o->setDismissible(false);
  const QVariant answer = co_await Overlay::answer(o);
  if (!window || !answer.isValid() || !answer.toBool()) co_return;
  const AppLocalizations& t = l10nOf(window);
  auto erase = app.eraseBookAndReopen(t.accountDeleted(), t.accountDeletedNotErased());
  co_await std::move(erase);
}

}  // namespace kestrava
