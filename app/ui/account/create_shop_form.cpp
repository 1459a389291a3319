/*
 * Takes a name and a place for a new shop, prefilled from the business details of the current
 * book, and has the cubit create it. Submit checks the name on the device first, then asks whether
 * the book holds data, and only then creates. Every outcome returns through refresh, which derives
 * the button state and both error lines from submitting_, localError_ and the cubit's state. The
 * sheet answers true after a creation, and showCreateShop hands that on as a bool.
 */
#include "ui/account/create_shop_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "data/book_reads.h"
#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/business_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/shop_cubit.h"
#include "ui/account/account_form.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

// Counted in UTF-16 units after trimming: 100 pass and 101 are refused.
constexpr int kShopNameMax = 100;

}  // namespace

CreateShopForm::CreateShopForm(BookGeneration& gen, std::shared_ptr<ShopCubit> cubit, QWidget* parent)
    : AccountForm(parent), gen_(gen), cubit_(std::move(cubit)) {
  const BusinessInfo business = gen_.business().state();
  QVBoxLayout* col = sheetColumn(this, QStringLiteral("CreateShopForm"), 8, heading_);
  nameLabel_ = new QLabel;
  theme::apply(nameLabel_, theme::TextStyle::labelMedium);
  name_ = new QLineEdit(QString::fromStdString(business.businessName));
  name_->setObjectName(QStringLiteral("shopName"));
  nameError_ = errorLine(QStringLiteral("shopNameError"));
  placeLabel_ = new QLabel;
  theme::apply(placeLabel_, theme::TextStyle::labelMedium);
  place_ = new QLineEdit(QString::fromStdString(business.place));
  place_->setObjectName(QStringLiteral("shopPlace"));
  error_ = errorLine(QStringLiteral("createShopError"));
  for (QWidget* w : std::initializer_list<QWidget*>{nameLabel_, name_, nameError_, placeLabel_, place_, error_})
    col->addWidget(w);
  // Recorded once, before any typing, so showEvent moves the focus to the name only when nothing
  // was prefilled.
  startedEmpty_ = name_->text().isEmpty();

  buttons_.emplace(this, QStringLiteral("createShopCancel"), QStringLiteral("createShopSubmit"));
  col->addSpacing(8);
  col->addLayout(buttons_->row());

  connect(buttons_->submit, &QPushButton::clicked, this, [this] { submit(); });
  connect(name_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(place_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(cubit_.get(), &StateHolderBase::changed, this, &CreateShopForm::refresh);
  refresh();
}

QCoro::Task<> CreateShopForm::submit() {
  // One creation at a time: a second press while one runs sends nothing.
  if (submitting_ || cubit_->state().busy) co_return;
  // A name of spaces alone trims to empty and is refused like a missing one. The place goes to the
  // cubit as typed, with no check here.
  const QString name = name_->text().trimmed();
  if (name.isEmpty() || name.size() > kShopNameMax) {
    localError_ = QStringLiteral("invalid_shop");
    refresh();
    name_->setFocus();
    co_return;
  }
  localError_.reset();
  submitting_ = true;
  refresh();
  QPointer<CreateShopForm> self(this);
  // The gate may take down the panel that made the holder once the shop is selected, and a
  // reopen meanwhile takes the generation: both are checked after each wait.
  std::shared_ptr<ShopCubit> cubit = cubit_;
  QPointer<BookGeneration> gen(&gen_);
  try {
    // Asked before the creation, so that the answer describes the book as it was without the new
    // shop.
    auto asked = bookHasData(gen->database(), false);
    const bool hadData = co_await std::move(asked);
    // If the sheet went away during this question, nothing is created. After create has been
    // called, the remaining steps no longer depend on the sheet, and self guards only what touches
    // it.
    if (!self) co_return;
    auto created = cubit->create(name, place_->text());
    const bool done = co_await std::move(created);
    // Cleared before refresh, which would otherwise still count the form as busy.
    if (self) submitting_ = false;
    if (!done) {
      if (self) refresh();
      co_return;
    }
    // The items setup starts only for a book that was empty beforehand, and only if its generation
    // still exists with an open holder.
    if (!hadData && gen && !gen->itemsSetup().isClosed()) gen->itemsSetup().start();
    if (self) closeFormSheet(self, true);
  } catch (const std::exception& e) {
    // The book could not be asked, or the session could not be kept: said in the sheet.
    qCWarning(lcUi) << "creating a shop failed:" << e.what();
    if (self) failedOnDevice();
  }
}

void CreateShopForm::refresh() {
  const AppLocalizations& t = l10nOf(this);
  heading_->setText(t.createShop());
  nameLabel_->setText(t.shopName());
  placeLabel_->setText(t.shopPlace());
  const bool busy = submitting_ || cubit_->state().busy;
  buttons_->refresh(t, busy, t.create());
  const bool badName = localError_ == QLatin1String("invalid_shop");
  showError(nameError_, badName ? std::optional(t.shopNameInvalid()) : std::nullopt);
  markInvalid(name_, badName);
  // A bad name is shown under its field and leaves the cubit's error in the general line. Another
  // local error, such as device_error, takes the cubit's place there.
  std::optional<QString> error = cubit_->state().error;
  if (localError_ && !badName) error = localError_;
  showError(error_, error ? std::optional(syncErrorText(t, *error)) : std::nullopt);
  fitLater();
}

void CreateShopForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
  if (startedEmpty_) QTimer::singleShot(0, this, [this] { name_->setFocus(); });
}

QCoro::Task<bool> showCreateShop(QWidget* context, BookGeneration& gen, std::shared_ptr<ShopCubit> cubit) {
  auto* form = new CreateShopForm(gen, std::move(cubit));
  const QVariant v = co_await showFormSheet(context, form);
  co_return v.isValid() && v.toBool();
}

}  // namespace kestrava
