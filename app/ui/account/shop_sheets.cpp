/*
 * Runs the two shop sheets: switching to another shop, and creating one. ChangeShopSheet passes a
 * pressed row through a confirmation to the cubit's select(), and CreateShopForm checks the name
 * before calling create(). Both keep their own flag beside the cubit's busy state, because each
 * waits for something else before the cubit starts to work. After a wait they check through a
 * QPointer that the sheet still exists before touching it. The show functions at the end open the
 * sheets, and only the one for creation reports a result.
 */
#include "ui/account/shop_sheets.h"

#include <QEvent>
#include <QHBoxLayout>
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
#include "ui/account/sheet_parts.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/spinner.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

constexpr int kShopNameMax = 100;

}  // namespace

// Any role other than exactly "owner" gets the staff label, including an empty one.
QString roleName(const AppLocalizations& t, const QString& role) {
  return role == QLatin1String("owner") ? t.roleOwner() : t.roleStaff();
}

// Builds the rows once from copies of the shops and the selection. rows_ is filled in the order of
// shops_, which lets refresh() pair them by index.
ShopList::ShopList(std::vector<ShopChoice> shops, std::optional<QString> selected, ShopCubit& cubit,
                   std::function<void(const ShopChoice&)> pick, QWidget* parent)
    : QWidget(parent), shops_(std::move(shops)), selected_(std::move(selected)), cubit_(&cubit) {
  setObjectName(QStringLiteral("shopList"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  for (const ShopChoice& shop : shops_) {
    auto* row = makeButton(QString(), "tonal", QStringLiteral("shop") + shop.shopId);
    row->setMinimumHeight(56);
    const bool chosen = shop.shopId == selected_;
    row->setIcon(icons::icon(chosen ? icons::checkCircle : icons::storefront, theme::ink));
    row->setProperty("selectedShop", chosen);
    connect(row, &QPushButton::clicked, this, [this, shop, pick] {
      // Checked again at the press: the selected row stays enabled but does nothing, and the cubit
      // may be gone by now, since the list only watches it.
      if (shop.shopId == selected_ || !cubit_ || cubit_->state().busy) return;
      pick(shop);
    });
    col->addWidget(row);
    rows_.push_back(row);
  }
  connect(&cubit, &StateHolderBase::changed, this, &ShopList::refresh);
  refresh();
}

void ShopList::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const bool busy = cubit_ && cubit_->state().busy;
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setText(shops_[i].name + QLatin1Char('\n') + roleName(t, shops_[i].role));
    // Depends on the text just set, so it comes after setText().
    rows_[i]->setFont(theme::forText(rows_[i]->font(), rows_[i]->text()));
    rows_[i]->setEnabled(!busy);
  }
}

void ShopList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

// Wires Cancel to close the form's sheet but leaves submit for the form to connect. The form is
// also the connection's context, so the handler ends with it.
SheetButtons::SheetButtons(QWidget* form, const QString& cancelKey, const QString& submitKey) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  cancel = makeButton(QString(), "tonal", cancelKey);
  submit = makeButton(QString(), "filled", submitKey);
  for (QPushButton* b : {cancel, submit}) {
    b->setMinimumHeight(48);
    row->addWidget(b, 1);
  }
  busy = new Spinner(submit);
  busy->setFixedSize(20, 20);
  auto* busyRow = new QHBoxLayout(submit);
  busyRow->setContentsMargins(0, 0, 0, 0);
  busyRow->addWidget(busy, 0, Qt::AlignCenter);
  busy->hide();
  QObject::connect(cancel, &QPushButton::clicked, form, [form] { closeFormSheet(form); });
  row_ = row;
}

// Swaps the submit label for the spinner while on is true. Cancel is not disabled, so the sheet
// can be closed during a request; the coroutines have to expect that.
void SheetButtons::refresh(const AppLocalizations& t, bool on, const QString& submitLabel) {
  cancel->setText(t.shopCancel());
  submit->setEnabled(!on);
  submit->setText(on ? QString() : submitLabel);
  busy->setVisible(on);
}

ChangeShopSheet::ChangeShopSheet(std::shared_ptr<ShopCubit> cubit, Session session, QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)), session_(std::move(session)) {
  QVBoxLayout* col = sheetColumn(this, QStringLiteral("ChangeShopSheet"), 12, heading_);
  // The list keeps the selection it is given here, so its check mark does not move after a switch;
  // the sheet closes then instead.
  col->addWidget(new ShopList(session_.shops, session_.shopId, *cubit_,
                              [this](const ShopChoice& c) { pick(c); }));
  error_ = errorLine(QStringLiteral("changeShopError"));
  col->addWidget(error_);
  connect(cubit_.get(), &StateHolderBase::changed, this, &ChangeShopSheet::refresh);
  refresh();
}

// Confirms the switch, then selects the shop and closes the sheet only on success. The shop is
// taken by value, since the coroutine runs on after the click handler has returned.
QCoro::Task<> ChangeShopSheet::pick(ShopChoice shop) {
  // One switch at a time: the rows are off while it runs, and a row pressed during the question
  // asks nothing more.
  if (asking_ || cubit_->state().busy) co_return;
  asking_ = true;
  QPointer<ChangeShopSheet> self(this);
  // Keeps the cubit alive across the waits even if the sheet and its own reference are gone.
  std::shared_ptr<ShopCubit> cubit = cubit_;
  try {
    const AppLocalizations& t = l10nOf(this);
    auto asked = confirmAction(this, t.switchShop(), t.switchShopTo(shop.name));
    const bool yes = co_await std::move(asked);
    if (!self) co_return;
    if (!yes || cubit->isClosed()) {
      asking_ = false;
      co_return;
    }
    auto task = cubit->select(shop.shopId);
    const bool done = co_await std::move(task);
    if (!self) co_return;
    // Cleared on failure too, so another row can be tried; the sheet then stays open, and
    // refresh() shows any error the cubit holds.
    asking_ = false;
    if (done) closeFormSheet(self);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "switching the shop failed:" << e.what();
    if (self) {
      asking_ = false;
      refresh();
    }
  }
}

void ChangeShopSheet::refresh() {
  const AppLocalizations& t = l10nOf(this);
  heading_->setText(t.changeShop());
  const auto& error = cubit_->state().error;
  showError(error_, error ? std::optional(syncErrorText(t, *error)) : std::nullopt);
  // Deferred until the event loop runs again, and dropped if the sheet is destroyed before that.
  QTimer::singleShot(0, this, [this] { fitSheet(this); });
}

void ChangeShopSheet::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

CreateShopForm::CreateShopForm(BookGeneration& gen, std::shared_ptr<ShopCubit> cubit, QWidget* parent)
    : AccountForm(parent), gen_(gen), cubit_(std::move(cubit)) {
  // The known business name and place prefill the fields, as a starting point the user can edit.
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
  // Remembered once, before any typing: showEvent() puts the cursor in the name field only if
  // there was nothing to prefill.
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

// Checks the name, asks whether the book already holds data, creates the shop, and starts the
// items setup if the book was empty. submitting_ is set before the first wait, because the cubit
// is not busy while the book is being asked.
QCoro::Task<> CreateShopForm::submit() {
  // One creation at a time: a second press while one runs sends nothing.
  if (submitting_ || cubit_->state().busy) co_return;
  const QString name = name_->text().trimmed();
  // Measured after trimming, in UTF-16 units: a name of only spaces is refused as empty, 100 units
  // pass and 101 are refused.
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
    auto asked = bookHasData(gen->database(), false);
    // Asked before create(), so the answer describes the book as it was before the new shop
    // existed.
    const bool hadData = co_await std::move(asked);
    if (!self) co_return;
    auto created = cubit->create(name, place_->text());
    const bool done = co_await std::move(created);
    if (self) submitting_ = false;
    if (!done) {
      if (self) refresh();
      co_return;
    }
    // Does not depend on the form: the setup starts even if the sheet is already gone, as long as
    // the generation and its setup cubit are still there.
    if (!hadData && gen && !gen->itemsSetup().isClosed()) gen->itemsSetup().start();
    // The true travels through the sheet's result to showCreateShop(), which returns it to its
    // caller.
    if (self) closeFormSheet(self, true);
  } catch (const std::exception& e) {
    // The book could not be asked, or the session could not be kept: said in the sheet.
    qCWarning(lcUi) << "creating a shop failed:" << e.what();
    if (self) failedOnDevice();
  }
}

// Splits errors between two lines. "invalid_shop" goes under the name field and marks it, while
// any other local error goes to the general line, where it takes precedence over the cubit's
// error.
void CreateShopForm::refresh() {
  const AppLocalizations& t = l10nOf(this);
  heading_->setText(t.createShop());
  nameLabel_->setText(t.shopName());
  placeLabel_->setText(t.shopPlace());
  // Either flag counts: submitting_ covers the book check before create(), the cubit's flag covers
  // work it is doing itself.
  const bool busy = submitting_ || cubit_->state().busy;
  buttons_->refresh(t, busy, t.create());
  const bool badName = localError_ == QLatin1String("invalid_shop");
  showError(nameError_, badName ? std::optional(t.shopNameInvalid()) : std::nullopt);
  markInvalid(name_, badName);
  std::optional<QString> error = cubit_->state().error;
  if (localError_ && !badName) error = localError_;
  showError(error_, error ? std::optional(syncErrorText(t, *error)) : std::nullopt);
  fitLater();
}

void CreateShopForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
  // Focus is set one event loop turn later, once the show event has been handled.
  if (startedEmpty_) QTimer::singleShot(0, this, [this] { name_->setFocus(); });
}

QCoro::Task<bool> showCreateShop(QWidget* context, BookGeneration& gen, std::shared_ptr<ShopCubit> cubit) {
  auto* form = new CreateShopForm(gen, std::move(cubit));
  const QVariant v = co_await showFormSheet(context, form);
  // Closing without an answer gives an invalid QVariant, which counts as false.
  co_return v.isValid() && v.toBool();
}

}  // namespace kestrava

namespace kestrava {

// Completes when the sheet closes, whether or not the shop was switched; a caller has to read the
// outcome from the cubit, which is not closed here.
QCoro::Task<> showChangeShop(QWidget* context, std::shared_ptr<ShopCubit> cubit, Session session) {
  auto* sheet = new ChangeShopSheet(std::move(cubit), std::move(session));
  co_await showFormSheet(context, sheet);
}

}  // namespace kestrava
