/*
 * Implements the input controls the book forms are built from: a text field, a drop-down, a
 * two-button switch and an account chip. The text field and the drop-down run their check in
 * validate(), and setError() then turns the outcome into a message and a red border through a
 * style property. The switch and the chip keep their own value and redraw from it, so what is
 * shown follows the stored state. User choices leave through signals, while the plain setters of
 * the switch and the chip stay silent.
 */
#include "ui/forms/form_field.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/controls/list_row.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/theme.h"

namespace kestrava::forms {

namespace {

// Style sheet rules that select on a dynamic property are not evaluated again when the property
// changes. Removing and reapplying the style makes the new "focused" or "invalid" value visible.
void repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
}
}  // namespace

// ---- FormField ----

FormField::FormField(const QString& key, const QString& label, QWidget* parent) : QWidget(parent) {
  setObjectName(key + QStringLiteral("Field"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(4);
  // A row gives every field the height of its tallest one: the parts stay at the top, so a
  // message under one field never moves the one beside it.
  col->setAlignment(Qt::AlignTop);
  label_ = new QLabel(label);
  label_->setObjectName(key + QStringLiteral("Label"));
  theme::apply(label_, theme::TextStyle::labelMedium, theme::muted);
  col->addWidget(label_);
  frame_ = new QFrame;
  frame_->setObjectName(QStringLiteral("formFieldFrame"));
  frame_->setStyleSheet(
      QStringLiteral("QFrame#formFieldFrame { background: #F0F1F3; border-radius: 12px; border: 1px solid #F0F1F3; }"
                     "QFrame#formFieldFrame[focused=\"true\"] { border: 1px solid #1A1A1A; }"
                     "QFrame#formFieldFrame[invalid=\"true\"] { border: 1px solid #DC2626; }"
                     "QLineEdit { background: transparent; border: none; padding: 0; }"));
  auto* row = new QHBoxLayout(frame_);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(4);
  prefix_ = new QLabel;
  theme::apply(prefix_, theme::TextStyle::bodyLarge);
  prefix_->hide();
  edit_ = new QLineEdit;
  edit_->setObjectName(key);
  edit_->setFont(theme::font(theme::TextStyle::bodyLarge));
  edit_->setFrame(false);
  suffix_ = new QLabel;
  theme::apply(suffix_, theme::TextStyle::bodyLarge, theme::muted);
  suffix_->hide();
  row->addWidget(prefix_);
  row->addWidget(edit_, 1);
  row->addWidget(suffix_);
  col->addWidget(frame_);
  hintLabel_ = new QLabel;
  hintLabel_->setObjectName(key + QStringLiteral("Hint"));
  hintLabel_->setWordWrap(true);
  theme::apply(hintLabel_, theme::TextStyle::bodySmall, theme::muted);
  errorLabel_ = new QLabel;
  errorLabel_->setObjectName(key + QStringLiteral("Error"));
  errorLabel_->setWordWrap(true);
  theme::apply(errorLabel_, theme::TextStyle::bodySmall, theme::error);
  col->addWidget(hintLabel_);
  col->addWidget(errorLabel_);
  // With no error and no hint yet, this hides both lines, so they take no room under the frame.
  refreshLine();
  // Focus events go to the line edit, not to this widget, so a filter is needed to see them.
  edit_->installEventFilter(this);
  // The live check runs before the signal is passed on, so listeners that read error() already see
  // the result for the new text. This also fires for setText(), not just for typing.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (live_) validate();
    emit textChanged(text);
  });
  // textEdited comes from user edits and not from setText(), so the replacement below does not
  // call this handler again. It does emit textChanged a second time, with the upper-case text.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!upper_) return;
    const QString up = text.toUpper();
    if (up == text) return;
    // Upper-casing can change the length ("ß"): keep the cursor at the same distance from the end.
    const int fromEnd = static_cast<int>(text.size()) - edit_->cursorPosition();
    // Replacing the text moves the cursor to the end, so it is put back afterwards. With "straße"
    // and the cursor after "ß", fromEnd is 6 - 5 = 1; "STRASSE" has 7 characters, so the cursor
    // lands at 6, after the second "S".
    edit_->setText(up);
    edit_->setCursorPosition(std::max(0, static_cast<int>(up.size()) - fromEnd));
  });
}

bool FormField::eventFilter(QObject* watched, QEvent* e) {
  // The frame shows the focus of its line edit.
  if (watched == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
    frame_->setProperty("focused", e->type() == QEvent::FocusIn);
    repolish(frame_);
  }
  // The event is only observed: passing it to the base leaves the line edit's own focus handling
  // in place.
  return QWidget::eventFilter(watched, e);
}

void FormField::setLabel(const QString& label) { label_->setText(label); }

void FormField::setPrefix(const QString& prefix) {
  prefix_->setText(prefix);
  prefix_->setVisible(!prefix.isEmpty());
}

void FormField::setSuffix(const QString& suffix) {
  suffix_->setText(suffix);
  suffix_->setVisible(!suffix.isEmpty());
}

void FormField::setHint(const QString& hint) {
  hint_ = hint;
  refreshLine();
}

// Converts text already in the field at once. Text set by code later is not converted, because the
// conversion hangs on user edits.
void FormField::setUpperCase(bool on) {
  upper_ = on;
  if (on && edit_->text() != edit_->text().toUpper()) edit_->setText(edit_->text().toUpper());
}

// A field without a check passes, and running this also clears a message set earlier through
// setError().
bool FormField::validate() {
  setError(check_ ? check_(edit_->text()) : std::nullopt);
  return !error_;
}

void FormField::setError(const std::optional<QString>& error) {
  error_ = error;
  frame_->setProperty("invalid", error.has_value());
  repolish(frame_);
  refreshLine();
}

// The error takes the place of the hint rather than joining it, and the hint returns once the
// error is cleared. hint_ is kept apart from its label for that reason.
void FormField::refreshLine() {
  errorLabel_->setText(error_.value_or(QString()));
  errorLabel_->setVisible(error_.has_value());
  hintLabel_->setText(hint_);
  hintLabel_->setVisible(!error_ && !hint_.isEmpty());
}

// ---- ChoiceField ----

ChoiceField::ChoiceField(const QString& key, const QString& label, QWidget* parent) : QWidget(parent) {
  setObjectName(key + QStringLiteral("Field"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(4);
  col->setAlignment(Qt::AlignTop);  // as a text field's
  label_ = new QLabel(label);
  label_->setObjectName(key + QStringLiteral("Label"));
  theme::apply(label_, theme::TextStyle::labelMedium, theme::muted);
  col->addWidget(label_);
  combo_ = new QComboBox;
  combo_->setObjectName(key);
  combo_->setFont(theme::font(theme::TextStyle::bodyLarge));
  combo_->setMinimumHeight(44);
  combo_->setStyleSheet(QStringLiteral(
      "QComboBox { background: #F0F1F3; border: 1px solid #F0F1F3; border-radius: 12px; padding: 6px 12px; }"
      "QComboBox:focus { border: 1px solid #1A1A1A; }"
      "QComboBox[invalid=\"true\"] { border: 1px solid #DC2626; }"
      "QComboBox::drop-down { border: none; width: 28px; }"));
  col->addWidget(combo_);
  errorLabel_ = new QLabel;
  errorLabel_->setObjectName(key + QStringLiteral("Error"));
  errorLabel_->setWordWrap(true);
  theme::apply(errorLabel_, theme::TextStyle::bodySmall, theme::error);
  errorLabel_->hide();
  col->addWidget(errorLabel_);
  // Reports index changes made by the user or by setSelected(), but not those caused by refilling
  // the list.
  connect(combo_, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!filling_) emit chosen(selected());
  });
}

void ChoiceField::setLabel(const QString& label) { label_->setText(label); }

void ChoiceField::setEntries(const std::vector<std::pair<std::string, QString>>& entries,
                             const std::string& selectedId) {
  // Clearing the list, adding the first item and setting the index each can change the current
  // index. The flag keeps those steps from being reported as choices.
  filling_ = true;
  combo_->clear();
  int at = -1;
  for (const auto& [id, text] : entries) {
    // The count before the item is added is the index it will get: for the third entry it is 2. If
    // an id occurs twice, the later entry wins.
    if (id == selectedId) at = combo_->count();
    combo_->addItem(text, QString::fromStdString(id));
  }
  // An entry no longer in the list shows as no choice, never as some other entry.
  combo_->setCurrentIndex(at);
  filling_ = false;
}

std::string ChoiceField::selected() const {
  const int i = combo_->currentIndex();
  return i < 0 ? std::string() : combo_->itemData(i).toString().toStdString();
}

void ChoiceField::setSelected(const std::string& id) {
  // findData() gives -1 for an unknown id, which leaves the drop-down without a choice. Unlike
  // setEntries(), a change made here emits chosen.
  combo_->setCurrentIndex(combo_->findData(QString::fromStdString(id)));
}

bool ChoiceField::validate() {
  setError(check_ ? check_(selected()) : std::nullopt);
  // isHidden() reads the label's own hidden flag. isVisible() would also be false while the form
  // itself is not on screen, and a failed check would then pass.
  return errorLabel_->isHidden();
}

void ChoiceField::setError(const std::optional<QString>& error) {
  errorLabel_->setText(error.value_or(QString()));
  errorLabel_->setVisible(error.has_value());
  combo_->setProperty("invalid", error.has_value());
  repolish(combo_);
}

// ---- TwoWayChooser ----

TwoWayChooser::TwoWayChooser(const QString& keyA, const QString& keyB, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(0);
  a_ = new QPushButton;
  b_ = new QPushButton;
  a_->setObjectName(keyA);
  b_->setObjectName(keyB);
  int i = 0;
  for (QPushButton* b : {a_, b_}) {
    b->setCheckable(true);
    // The buttons do not exclude each other by themselves; refresh() sets both from second_.
    b->setAutoExclusive(false);
    b->setFont(theme::font(theme::TextStyle::labelLarge));
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("segment", i++ == 0 ? "first" : "last");
    row->addWidget(b, 1);
  }
  setStyleSheet(QStringLiteral(
      "QPushButton { background: #F0F1F3; color: #1A1A1A; border: 1px solid #E4E6EA; padding: 8px; }"
      "QPushButton[segment=\"first\"] { border-top-left-radius: 20px; border-bottom-left-radius: 20px; }"
      "QPushButton[segment=\"last\"] { border-top-right-radius: 20px; border-bottom-right-radius: 20px; }"
      "QPushButton:checked { background: #1A1A1A; color: white; }"
      "QPushButton:focus { border: 2px solid #7C818B; }"));
  // A click on the button already selected would uncheck it, and setSecond() checks it again. The
  // signal is sent even then, so listeners may receive the same value twice in a row.
  connect(a_, &QPushButton::clicked, this, [this] {
    setSecond(false);
    emit changed(false);
  });
  connect(b_, &QPushButton::clicked, this, [this] {
    setSecond(true);
    emit changed(true);
  });
  refresh();
}

void TwoWayChooser::setLabels(const QString& a, const QString& b) {
  a_->setText(a);
  b_->setText(b);
}

void TwoWayChooser::setSecond(bool second) {
  second_ = second;
  refresh();
}

void TwoWayChooser::refresh() {
  a_->setChecked(!second_);
  b_->setChecked(second_);
}

// ---- AccountChooser ----

AccountChooser::AccountChooser(LedgerCubit& ledger, std::function<Paise()> total,
                               std::function<const Account*(const std::string&)> find, QWidget* parent)
    : PillChip(QString(), false, icons::wallet, std::nullopt, parent),
      ledger_(ledger),
      total_(std::move(total)),
      find_(std::move(find)) {
  setObjectName(QStringLiteral("accountChip"));
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { pick(); });
}

void AccountChooser::setAccount(const std::string& id) {
  id_ = id;
  refresh();
}

// The id is looked up anew each time, so a renamed account shows its current name after a refresh.
// An id that is not found keeps its value and shows "?".
void AccountChooser::refresh() {
  const Account* a = find_ ? find_(id_) : nullptr;
  setLabel(a ? accountLabel(l10nOf(this), *a) : QStringLiteral("?"));
}

void AccountChooser::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  PillChip::changeEvent(e);
}

// Enter opens the sheet and stops here, so the key does not travel on to the form around the chip.
void AccountChooser::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    pick();
    return;
  }
  PillChip::keyPressEvent(e);
}

// Runs as a coroutine started from a click or key press that does not wait for it, so exceptions
// are logged here instead of escaping. The chip may be gone when the sheet closes, hence the
// guarded pointer. No answer or an empty one leaves the account as it was; otherwise the first
// row's account is taken and announced.
QCoro::Task<> AccountChooser::pick() {
  QPointer<AccountChooser> self(this);
  try {
    auto ask = showPaidWith(this, ledger_, total_ ? total_() : 0, {{id_, std::string()}}, received_, true);
    const auto rows = co_await std::move(ask);
    if (!self || !rows || rows->empty()) co_return;
    id_ = rows->front().accountId;
    refresh();
    emit chosen(id_);
  } catch (const std::exception& e) {
    qWarning("account sheet failed: %s", e.what());
  } catch (...) {
    qWarning("account sheet failed");
  }
}

}  // namespace kestrava::forms
