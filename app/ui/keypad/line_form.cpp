/*
 * Edits one draft line in place, with the draft as the single source for what is shown. Typing
 * goes from a field through edited() into the draft, whose change signal brings control back to
 * refresh(), and that updates the errors, net weight and amount. refresh() never writes the text
 * of the three fields, so the loop ends there and the cursor is left alone. The line is looked up
 * by id each time, because it or the draft can go away while the form is open.
 */
#include "ui/keypad/line_form.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/app_window.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/icons.h"
#include "ui/purchase/line_editor.h"
#include "ui/theme.h"

namespace kestrava {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// Builds the widgets without words, fills the fields, connects the signals and then refreshes.
// Filling comes before connecting, so that loading the line's own values is not sent back to the
// draft as an edit.
LineForm::LineForm(LedgerCubit& ledger, PurchaseDraftCubit& draft, int64_t lineId, QWidget* parent)
    : QWidget(parent), ledger_(ledger), draft_(&draft), lineId_(lineId) {
  setObjectName(QStringLiteral("lineForm"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget;
  outer->addWidget(body_);
  // Keeps the body at the top when the form is given more height than it needs.
  outer->addStretch(1);
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("lineFormTitle"));
  theme::apply(title_, theme::TextStyle::titleLarge);
  col->addWidget(title_);

  kg_ = new forms::FormField(QStringLiteral("lineKg"), QString());
  rate_ = new forms::FormField(QStringLiteral("lineRate"), QString());
  rate_->setPrefix(QStringLiteral("\u20B9 "));
  bag_ = new forms::FormField(QStringLiteral("lineBag"), QString());
  auto* pair = new QHBoxLayout;
  pair->setSpacing(12);
  pair->addWidget(kg_, 1, Qt::AlignTop);
  pair->addWidget(rate_, 1, Qt::AlignTop);
  col->addLayout(pair);
  col->addWidget(bag_);

  auto* netRow = new QHBoxLayout;
  net_ = new QLabel;
  net_->setWordWrap(true);
  // Ignoring the text's width lets the net weight wrap in whatever the amount leaves over.
  net_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  net_->setObjectName(QStringLiteral("lineNet"));
  theme::apply(net_, theme::TextStyle::bodyMedium, theme::muted);
  netRow->addWidget(net_, 1);
  amount_ = new AmountText(0, theme::amber, theme::TextStyle::titleLarge, Qt::AlignRight);
  amount_->setObjectName(QStringLiteral("lineFormAmount"));
  amount_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  netRow->addWidget(amount_);
  col->addLayout(netRow);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  delete_ = new QPushButton;
  delete_->setObjectName(QStringLiteral("lineDelete"));
  delete_->setIcon(icons::icon(icons::remove, theme::error, 20));
  delete_->setMinimumHeight(44);
  delete_->setStyleSheet(
      QStringLiteral("QPushButton { color: #DC2626; background: white; border: 1px solid #E4E6EA; "
                     "border-radius: 12px; padding: 0 16px; }"));
  ok_ = new QPushButton;
  ok_->setObjectName(QStringLiteral("lineOk"));
  ok_->setMinimumHeight(44);
  ok_->setDefault(true);
  ok_->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: #1A1A1A; border-radius: 12px; "
                     "padding: 0 16px; }"));
  buttons->addWidget(delete_, 1);
  buttons->addWidget(ok_, 1);
  col->addLayout(buttons);

  // Filled once: the fields are the only copy of what is typed.
  if (const DraftLine* l = line()) {
    kg_->setText(qs(l->kg));
    rate_->setText(qs(l->rate));
    bag_->setText(qs(l->bag));
  }
  connect(kg_, &forms::FormField::textChanged, this, [this](const QString& t) { edited(0, t); });
  connect(rate_, &forms::FormField::textChanged, this, [this](const QString& t) { edited(1, t); });
  connect(bag_, &forms::FormField::textChanged, this, [this](const QString& t) { edited(2, t); });
  // Enter in a field does the same as OK. Both just close the form, since the draft already holds
  // the values.
  for (forms::FormField* f : {kg_, rate_, bag_})
    connect(f->edit(), &QLineEdit::returnPressed, this, [this] { closeFormSheet(this); });
  connect(ok_, &QPushButton::clicked, this, [this] { closeFormSheet(this); });
  connect(delete_, &QPushButton::clicked, this, [this] {
    // The draft and the id are copied first, so nothing after the close reads a member of a form
    // that may be gone. The guarded pointer becomes null if the draft object itself is destroyed
    // meanwhile.
    QPointer<PurchaseDraftCubit> holder = draft_;
    const int64_t id = lineId_;
    closeFormSheet(this);
    if (holder && !holder->isClosed()) holder->removeLine(id);
  });
  // The draft signal also brings in changes made elsewhere; the ledger signal matters because the
  // title comes from the ledger's item.
  connect(&draft, &StateHolderBase::changed, this, &LineForm::refresh);
  connect(&ledger_, &StateHolderBase::changed, this, &LineForm::refresh);
  refresh();
}

// Returns null when the draft is destroyed or closed, or no longer has the line. The pointer leads
// into the draft's current state, so use it at once and look it up again after an update.
const DraftLine* LineForm::line() const {
  if (!draft_ || draft_->isClosed()) return nullptr;
  for (const DraftLine& l : draft_->state().lines)
    if (l.id == lineId_) return &l;
  return nullptr;
}

// which is 0 for gross weight, 1 for rate and 2 for bag weight. Only that field of the edit is
// filled in. The text goes on as typed, even when it is empty or not a number, and refresh() then
// shows the error.
void LineForm::edited(int which, const QString& text) {
  // A keystroke can still arrive after the line has gone; it is dropped.
  if (!line()) return;
  LineEdit e;
  if (which == 0) e.kg = text.toStdString();
  if (which == 1) e.rate = text.toStdString();
  if (which == 2) e.bag = text.toStdString();
  draft_->updateLine(lineId_, e);
}

// Runs after each change of draft or ledger and sets all words again, so it also serves a change
// of language.
void LineForm::refresh() {
  const DraftLine* l = line();
  // A line no longer in the draft: an empty area until the form is closed.
  body_->setVisible(l != nullptr);
  if (!l || ledger_.isClosed()) return;
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const Item* item = ledger_.state().item(l->itemId);
  // An item the ledger does not know leaves the title at the general edit wording.
  title_->setText(item ? format::itemName(fc, *item) : t.kpEditLine());
  kg_->setLabel(t.quantity());
  kg_->setSuffix(t.kgUnit());
  rate_->setLabel(t.rate());
  bag_->setLabel(t.bagKg());
  bag_->setSuffix(t.kgUnit());
  // While the bag field is empty, the line's ruleBag shows in it as a grey hint.
  bag_->edit()->setPlaceholderText(format::qty(l->ruleBag));
  // Errors show while typing: the same tests that refuse the bill at Save.
  const LineFieldErrors errors = lineFieldErrors(t, *l);
  // An empty message means no error, and setError takes that as no value rather than as an empty
  // text.
  auto shown = [](const QString& e) { return e.isEmpty() ? std::nullopt : std::optional<QString>(e); };
  kg_->setError(shown(errors.kg));
  rate_->setError(shown(errors.rate));
  bag_->setError(shown(errors.bag));
  net_->setText(format::netWeightText(fc, l->netKg(), l->bagKg()));
  amount_->setAmount(draft_->state().amountOfLine(*l));
  // The amount keeps its whole width; the net weight line gives way.
  amount_->setFixedWidth(QFontMetrics(theme::font(theme::TextStyle::titleLarge)).horizontalAdvance(amount_->text()) +
                         8);
  delete_->setText(t.deleteLabel());
  ok_->setText(t.ok());
}

void LineForm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The words are set nowhere but in refresh(), so a language switch has to run it again.
  if (e->type() == QEvent::LanguageChange) refresh();
}

}  // namespace kestrava
