/*
 * Builds the button row for a form sheet and switches it between idle and busy. Cancel is wired
 * here, while the click on submit is left for the form to connect. The form adds row() to its own
 * layout and calls refresh() whenever its state or language changes.
 */
#include "ui/account/sheet_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/business_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/shop_cubit.h"
#include "ui/account/account_form.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/spinner.h"
#include "ui/dialogs.h"
#include "ui/ui_log.h"

namespace kestrava {

SheetButtons::SheetButtons(QWidget* form, const QString& cancelKey, const QString& submitKey) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  cancel = makeButton(QString(), "tonal", cancelKey);
  submit = makeButton(QString(), "filled", submitKey);
  for (QPushButton* b : {cancel, submit}) {
    b->setMinimumHeight(48);
    row->addWidget(b, 1);
  }
  // The spinner is a child of the submit button, centred by a layout inside it, so it takes the
  // label's place.
  busy = new Spinner(submit);
  busy->setFixedSize(20, 20);
  auto* busyRow = new QHBoxLayout(submit);
  busyRow->setContentsMargins(0, 0, 0, 0);
  busyRow->addWidget(busy, 0, Qt::AlignCenter);
  busy->hide();
  QObject::connect(cancel, &QPushButton::clicked, form, [form] { closeFormSheet(form); });
  row_ = row;
}

void SheetButtons::refresh(const AppLocalizations& t, bool on, const QString& submitLabel) {
  cancel->setText(t.shopCancel());
  // Only submit is disabled; Cancel stays usable while a request runs.
  submit->setEnabled(!on);
  submit->setText(on ? QString() : submitLabel);
  busy->setVisible(on);
}

}  // namespace kestrava
