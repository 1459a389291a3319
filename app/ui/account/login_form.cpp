/*
 * Signs a user in by phone number and then by a six-digit code, showing one step at a time in the
 * same sheet. Buttons and the return key only call the cubit; its changed signal brings the result
 * to onState, which compares it with the snapshot in last_ to decide on closing, the countdown and
 * the focus. Refresh redraws the widgets from the cubit's state, and also runs each second while
 * the resend countdown is active. The form owns its cubit and closes it on destruction.
 */
#include "ui/account/login_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/phone.h"
#include "l10n/sync_error_text.h"
#include "ui/account/account_form.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// The small progress circle of the main button while a call runs.
class BusyCircle : public QWidget {
 public:
  explicit BusyCircle(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("loginBusy"));
    setFixedSize(20, 20);
    // The circle lies over the main button, so mouse events must pass through to the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(timer_, &QTimer::timeout, this, [this] {
      // One step is 30 degrees every 80 ms, so twelve steps make a full turn in 960 ms.
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // The timer runs only while the circle is shown, so an idle form causes no repaints.
  void showEvent(QShowEvent*) override { timer_->start(80); }
  void hideEvent(QHideEvent*) override { timer_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme::onInk, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes the
    // arc turn clockwise, and 270 * 16 = 4320 draws three quarters of a circle. The inset of 3
    // leaves a 14 pixel square, with room for the 2.5 pixel pen.
    p.drawArc(rect().adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace

// last_ starts as the state at construction, so the first signal is compared with a real state. It
// reads cubit_, because the parameter has been moved from by then.
LoginForm::LoginForm(std::unique_ptr<LoginCubit> cubit, QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)), last_(cubit_->state()) {
  setObjectName(QStringLiteral("LoginForm"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("loginTitle"));
  theme::apply(title_, theme::TextStyle::headlineSmall);
  col->addWidget(title_);
  // The steps scroll on their own on a short window; the buttons below them stay in view.
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("loginRows"));
  auto* steps = new QVBoxLayout(rows);
  steps->setContentsMargins(0, 0, 0, 0);
  steps->setSpacing(12);

  // The number step.
  phoneStep_ = new QWidget;
  auto* pcol = new QVBoxLayout(phoneStep_);
  pcol->setContentsMargins(0, 0, 0, 0);
  pcol->setSpacing(4);
  phoneLabel_ = new QLabel;
  theme::apply(phoneLabel_, theme::TextStyle::labelMedium);
  pcol->addWidget(phoneLabel_);
  phone_ =
      addPhoneRow(pcol, QStringLiteral("loginPrefix"), QStringLiteral("loginPhone"), QStringLiteral("[0-9+ \\-]*"));
  phoneError_ = errorLine(QStringLiteral("loginPhoneError"));
  pcol->addWidget(phoneError_);
  steps->addWidget(phoneStep_);

  // The code step.
  codeStep_ = new QWidget;
  auto* ccol = new QVBoxLayout(codeStep_);
  ccol->setContentsMargins(0, 0, 0, 0);
  ccol->setSpacing(4);
  auto* sentRow = new QHBoxLayout;
  sentTo_ = new QLabel;
  sentTo_->setObjectName(QStringLiteral("loginCodeSent"));
  sentTo_->setWordWrap(true);
  theme::apply(sentTo_, theme::TextStyle::bodyMedium);
  changeNumber_ = makeButton(QString(), "text", QStringLiteral("loginChangeNumber"));
  sentRow->addWidget(sentTo_, 1);
  sentRow->addWidget(changeNumber_);
  ccol->addLayout(sentRow);
  codeLabel_ = new QLabel;
  theme::apply(codeLabel_, theme::TextStyle::labelMedium);
  ccol->addWidget(codeLabel_);
  code_ = new QLineEdit;
  code_->setObjectName(QStringLiteral("loginCode"));
  code_->setFont(theme::font(theme::TextStyle::bodyLarge));
  code_->setMaxLength(6);
  code_->setInputMethodHints(Qt::ImhDigitsOnly);
  code_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code_));
  ccol->addWidget(code_);
  codeError_ = errorLine(QStringLiteral("loginCodeError"));
  ccol->addWidget(codeError_);
  resend_ = makeButton(QString(), "text", QStringLiteral("loginResend"));
  ccol->addWidget(resend_, 0, Qt::AlignLeft);
  steps->addWidget(codeStep_);
  col->addWidget(new SheetBody(rows), 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  cancel_ = makeButton(QString(), "outlined", QStringLiteral("loginCancel"));
  submit_ = makeButton(QString(), "filled", QStringLiteral("loginSubmit"));
  cancel_->setMinimumHeight(48);
  submit_->setMinimumHeight(48);
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(submit_, 1);
  col->addSpacing(8);
  col->addLayout(buttons);
  // A layout on the button itself keeps the circle centred at whatever width the button gets;
  // refresh empties the button's text while the circle shows.
  auto* busyRow = new QHBoxLayout(submit_);
  busyRow->setContentsMargins(0, 0, 0, 0);
  busy_ = new BusyCircle(submit_);
  busyRow->addWidget(busy_, 0, Qt::AlignCenter);
  busy_->hide();

  // The return key does not pass through submit, so both fields test busy themselves.
  connect(phone_, &QLineEdit::returnPressed, this, [this] {
    if (!cubit_->state().busy) cubit_->sendCode(phone_->text());
  });
  connect(code_, &QLineEdit::returnPressed, this, [this] {
    if (!cubit_->state().busy) cubit_->verify(code_->text());
  });
  connect(changeNumber_, &QPushButton::clicked, this, [this] { cubit_->changePhone(); });
  connect(resend_, &QPushButton::clicked, this, [this] { cubit_->resend(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { closeFormSheet(this, false); });
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  connect(cubit_.get(), &StateHolderBase::changed, this, &LoginForm::onState);
  refresh();
}

LoginForm::~LoginForm() {
  if (timer_) timer_->stop();
  cubit_->close();
}

bool LoginForm::countingDown() const { return timer_ && timer_->isActive(); }

// The button serves both steps, so the cubit's current step decides which call is made.
void LoginForm::submit() {
  const LoginState& s = cubit_->state();
  if (s.busy) return;
  if (s.step == LoginStep::code) {
    cubit_->verify(code_->text());
  } else {
    cubit_->sendCode(phone_->text());
  }
}

void LoginForm::onState() {
  const LoginState& s = cubit_->state();
  // All comparisons come before last_ is overwritten; afterwards the old step, resend time and
  // busy flag are lost.
  const bool stepChanged = s.step != last_.step;
  const bool resendChanged = s.resendAt != last_.resendAt;
  const bool callEnded = last_.busy && !s.busy;
  last_ = s;
  // A resend keeps the code step but changes resendAt, so that change alone has to restart the
  // countdown as well.
  if (stepChanged || resendChanged) {
    if (s.step == LoginStep::done) {
      if (timer_) timer_->stop();
      // Returns without refresh, since the sheet is closing and there is no further step to draw.
      closeFormSheet(this, true);
      return;
    }
    if (s.step == LoginStep::code) countDown();
    // Going back to the number step empties the code field, so a code typed for the earlier number
    // does not reappear with the next one.
    if (s.step == LoginStep::phone) code_->clear();
  }
  // Runs before the focus calls below, because a field that is still disabled cannot take the
  // focus.
  refresh();
  // A disabled field lost the focus while the call ran; give it back so typing goes on there.
  if (callEnded && !stepChanged) (s.step == LoginStep::code ? code_ : phone_)->setFocus();
  if (stepChanged) {
    (s.step == LoginStep::code ? code_ : phone_)->setFocus();
    // Once the shown and hidden rows are laid out.
    QTimer::singleShot(0, this, [this] { fitSheet(this); });
  }
}

// One timer is made on first use and kept. Starting it while active begins a fresh one-second
// interval, so a resend does not add a second timer.
void LoginForm::countDown() {
  if (!timer_) {
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] {
      // Redraws before testing for zero, so the last tick still enables the resend button before
      // the timer stops.
      refresh();
      if (cubit_->secondsToResend() == 0) timer_->stop();
    });
  }
  timer_->start();
}

void LoginForm::refresh() {
  const SignInTexts t(l10nOf(this));
  const AppLocalizations& l = l10nOf(this);
  const LoginState& s = cubit_->state();
  const bool codeStep = s.step == LoginStep::code;
  title_->setText(t.title());
  phoneLabel_->setText(t.mobileNumber());
  codeLabel_->setText(t.sixDigitCode());
  sentTo_->setText(t.codeSentTo(QString::fromStdString(showPhone(s.phone.toStdString()))));
  changeNumber_->setText(t.changeNumber());
  cancel_->setText(t.cancel());
  phoneStep_->setVisible(!codeStep);
  codeStep_->setVisible(codeStep);
  phone_->setEnabled(!s.busy);
  code_->setEnabled(!s.busy);
  changeNumber_->setEnabled(!s.busy);
  // With 12 seconds left the button shows the waiting text for 12 and is off; at 0 it offers the
  // resend and is on, unless a call is running.
  const int seconds = cubit_->secondsToResend();
  resend_->setText(seconds < 1 ? t.resendCode() : t.resendIn(seconds));
  resend_->setEnabled(!s.busy && seconds < 1);
  submit_->setEnabled(!s.busy);
  submit_->setText(s.busy ? QString() : codeStep ? t.verify() : t.sendCode());
  busy_->setVisible(s.busy);
  // The state holds a single error, which belongs to the step on show. The other step's line and
  // mark are cleared, so its old error is not there when the user returns to it.
  QLabel* err = codeStep ? codeError_ : phoneError_;
  QLineEdit* field = codeStep ? code_ : phone_;
  (codeStep ? phoneError_ : codeError_)->hide();
  markInvalid(codeStep ? phone_ : code_, false);
  showError(err, s.error ? std::optional(syncErrorText(l, *s.error)) : std::nullopt);
  markInvalid(field, s.error.has_value());
}

void LoginForm::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

void LoginForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
  const bool codeStep = cubit_->state().step == LoginStep::code;
  // The step is read now and captured by value, so the deferred call focuses the field of the step
  // that was on show when the form appeared.
  QTimer::singleShot(0, this, [this, codeStep] { (codeStep ? code_ : phone_)->setFocus(); });
}

QCoro::Task<bool> showLogin(QWidget* context, AuthRepository& repository, LoginCubit::Clock clock) {
  auto* form = new LoginForm(std::make_unique<LoginCubit>(repository, std::move(clock)));
  const QVariant v = co_await showFormSheet(context, form);
  // Only a valid answer of true counts as signed in; Cancel closes with false.
  co_return v.isValid() && v.toBool();
}

}  // namespace kestrava
