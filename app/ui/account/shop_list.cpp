/*
 * Shows one button per shop and reports a press through the pick callback, without switching
 * anything itself. The shops and the selection are copies fixed at construction, so only texts and
 * enabled states follow the cubit and the language. rows_ and shops_ run in parallel, and
 * refresh() relies on their equal order.
 */
#include "ui/account/shop_list.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/business_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/shop_cubit.h"
#include "ui/account/account_form.h"
#include "ui/account/role_name.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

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
    // With no selection the optional is empty and equals no id, so no row is marked.
    const bool chosen = shop.shopId == selected_;
    row->setIcon(icons::icon(chosen ? icons::checkCircle : icons::storefront, theme::ink));
    row->setProperty("selectedShop", chosen);
    connect(row, &QPushButton::clicked, this, [this, shop, pick] {
      // The list does not own the cubit; the QPointer turns null when it is destroyed, and a press
      // then does nothing.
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
    // The font is chosen from the text just set, so this has to follow setText().
    rows_[i]->setFont(theme::forText(rows_[i]->font(), rows_[i]->text()));
    rows_[i]->setEnabled(!busy);
  }
}

void ShopList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
