/*
 * Shows the session's shops and switches the device to the one picked, once the user agrees. A row
 * press starts pick, which waits for the answer, then for the cubit's select, and closes the sheet
 * when that reports success. The rows are built once, from the session given at opening; later
 * cubit changes reach refresh, which renews the heading, the error line and the height.
 */
#include "ui/account/change_shop_sheet.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/business_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/shop_cubit.h"
#include "ui/account/account_form.h"
#include "ui/account/shop_list.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/ui_log.h"

namespace kestrava {

ChangeShopSheet::ChangeShopSheet(std::shared_ptr<ShopCubit> cubit, Session session, QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)), session_(std::move(session)) {
  QVBoxLayout* col = sheetColumn(this, QStringLiteral("ChangeShopSheet"), 12, heading_);
  col->addWidget(new ShopList(session_.shops, session_.shopId, *cubit_, [this](const ShopChoice& c) { pick(c); }));
  error_ = errorLine(QStringLiteral("changeShopError"));
  col->addWidget(error_);
  connect(cubit_.get(), &StateHolderBase::changed, this, &ChangeShopSheet::refresh);
  refresh();
}

// The shop is taken by value, since the coroutine still reads it after its waits, when a reference
// into the list could be dangling.
QCoro::Task<> ChangeShopSheet::pick(ShopChoice shop) {
  // One switch at a time: the rows are off while it runs, and a row pressed during the question
  // asks nothing more.
  if (asking_ || cubit_->state().busy) co_return;
  asking_ = true;
  // The sheet can be destroyed during either wait, so self is tested before a member is touched
  // again. The local shared pointer keeps the cubit alive through select.
  QPointer<ChangeShopSheet> self(this);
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
    asking_ = false;
    // On false the sheet stays open and, with asking_ cleared, another row can be pressed.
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
  QTimer::singleShot(0, this, [this] { fitSheet(this); });
}

void ChangeShopSheet::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

QCoro::Task<> showChangeShop(QWidget* context, std::shared_ptr<ShopCubit> cubit, Session session) {
  auto* sheet = new ChangeShopSheet(std::move(cubit), std::move(session));
  co_await showFormSheet(context, sheet);
}

}  // namespace kestrava
