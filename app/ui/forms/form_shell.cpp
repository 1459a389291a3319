#include "ui/forms/form_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/overlay_host.h"
#include "ui/save_keys.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava::forms {

FormShell::FormShell(BookGeneration& gen, const QString& key, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(key);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  titleRow_ = new QHBoxLayout;
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("formTitle"));
  title_->setWordWrap(true);
  theme::apply(title_, theme::TextStyle::headlineSmall);
  titleRow_->addWidget(title_, 1);
  col->addLayout(titleRow_);
  // The fields live in a widget made before the buttons, so they come first in the tab order;
  // they scroll on their own when the window is short, so the buttons below stay in view.
  auto* bodyWidget = new QWidget;
  bodyWidget->setObjectName(QStringLiteral("formRows"));
  // Height the rows are given beyond what they ask (a wrapped line measured at another width)
  // goes below the last row, never into a field.
  auto* bodyCol = new QVBoxLayout(bodyWidget);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(0);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(8);
  bodyCol->addLayout(body_);
  bodyCol->addStretch(1);
  col->addWidget(new SheetBody(bodyWidget), 1);
  failure_ = new QLabel;
  failure_->setObjectName(QStringLiteral("formFailure"));
  failure_->setWordWrap(true);
  theme::apply(failure_, theme::TextStyle::bodyMedium, theme::error);
  failure_->hide();
  col->addWidget(failure_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  cancel_ = makeButton(QString(), "outlined", QStringLiteral("formCancel"));
  save_ = makeButton(QString(), "filled", QStringLiteral("formSave"));
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(save_, 1);
  col->addSpacing(8);
  col->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &FormShell::closeForm);
  connect(save_, &QPushButton::clicked, this, &FormShell::save);
  addSaveKeys(this, this, [this] { save(); });
  retranslate();
}

void FormShell::setTitle(const QString& title) { title_->setText(title); }
QString FormShell::title() const { return title_->text(); }

void FormShell::setChip(QWidget* chip) {
  if (chip) titleRow_->addWidget(chip, 0, Qt::AlignTop);
}

void FormShell::setCancelLabel(const std::optional<QString>& label) {
  cancelLabel_ = label;
  cancel_->setText(label.value_or(l10nOf(this).cancel()));
}

LedgerCubit& FormShell::ledger() const { return gen_.ledger(); }
const LedgerState& FormShell::ledgerState() const { return gen_.ledger().state(); }

bool FormShell::validate() {
  bool ok = true;
  for (Checked* c : checks_) ok = c->validate() && ok;
  return ok;
}

void FormShell::save() {
  if (saving_) return;
  run();
}

QCoro::Task<> FormShell::run() {
  QPointer<FormShell> self(this);
  saving_ = true;
  showFailure(std::nullopt);
  try {
    if (validate()) co_await onSave();
  } catch (...) {
    // Nothing leaves the save: the form stays open with its input and says what happened.
    const auto error = std::current_exception();
    if (self) {
      onSaveFailed(error);
      showFailure(l10nOf(this).couldNotSave());
    }
  }
  if (self) saving_ = false;
}

bool FormShell::shown() const {
  const Overlay* o = Overlay::of(this);
  return o ? !o->isFinished() : isVisible();
}

void FormShell::closeForm() {
  if (Overlay::of(this)) {
    closeFormSheet(this);
  } else {
    // A form on a page of its own (today's rates on a phone) closes that page.
    close();
  }
}

void FormShell::finishEdit(RowEdit result) {
  if (!shown()) return;
  const AppLocalizations& t = l10nOf(this);
  QWidget* window = this->window();
  closeForm();
  if (result == RowEdit::gone)
    showSnack(window, t.entryGoneElsewhere(), std::nullopt, kSnackDefaultDuration, QStringLiteral("entryGoneSnack"));
}

void FormShell::closeIfWritten(RowEdit result) {
  if (!shown()) return;
  if (result == RowEdit::written) {
    closeForm();
    return;
  }
  // Nothing to write to any more; the typing stays, so the trader can note it or enter it anew.
  showFailure(l10nOf(this).entryGoneElsewhere());
}

void FormShell::showFailure(const std::optional<QString>& text) {
  failure_->setText(text.value_or(QString()));
  failure_->setVisible(text.has_value());
}

void FormShell::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
      // Ctrl+Enter saves, whatever has the focus (the form's shortcuts take it first while the
      // window is active); it never presses the focused control.
      if (isSaveKey(e)) save();
    } else if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
               button && isAncestorOf(button)) {
      // Enter on a focused button presses it; anywhere else in the form it saves.
      button->click();
    } else {
      save();
    }
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void FormShell::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(e);
}

void FormShell::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  cancel_->setText(cancelLabel_.value_or(t.cancel()));
  save_->setText(t.save());
}

}  // namespace kestrava::forms
