/*
 * Builds the settings sheet, fills it from the stored values and writes back the parts the trader
 * changed. The constructor copies the stored state into old_, rule_ and oldRounding_, and onSave
 * compares against those copies. With a prompt only the business fields are made; the rounding,
 * bag, accounts, backup and account members stay null, so methods test unit_, examples_ or
 * accountSlot_ before they touch that part. Typing in a bag field runs through typedRule, usable
 * and workedExamples to the examples line, while the rule itself is written only on Save.
 */
#include "ui/settings/business_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/entry_limits.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/bag_rule_cubit.h"
#include "logic/business_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/language_chip.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_rules.h"
#include "ui/layout_tools.h"
#include "ui/settings/accounts_section.h"
#include "ui/settings/backup_section.h"
#include "ui/settings/button_row.h"
#include "ui/tab_order.h"
#include "ui/theme.h"

namespace kestrava::settings {

namespace {

// A bag weight as typed: digits with at most three decimals, no sign or comma, within the
// limit of the weight fields.
std::optional<double> bagWeight(const QString& text) {
  // Blanks around the number are dropped first, so " 50 " reads as 50.
  const auto w = parseWeight(text.trimmed().toStdString());
  // Unreadable and over the limit give the same empty result; the checks below show one message
  // for both.
  if (!w || !kgWithinEntryLimit(*w)) return std::nullopt;
  return w;
}

// The relations between the four numbers, which typedRule leaves open. A threshold equal to the
// unit fails: with unit 50, a threshold of 49.999 passes and 50 does not.
bool usable(const BagRule& r) {
  return r.small >= 0 && r.perUnit >= 0 && r.unit > 0 && r.threshold >= 0 && r.threshold < r.unit;
}

// Made without text: retranslate sets it, so a language change reaches the heading too.
QLabel* sectionHeading(const QString& key) {
  auto* l = new QLabel;
  l->setObjectName(key);
  l->setWordWrap(true);
  theme::apply(l, theme::TextStyle::titleMedium);
  return l;
}

// Made without a parent; the layout it is added to gives it one.
QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #ECEDF0;"));
  return line;
}

}  // namespace

// The state is copied, not referenced, so a change that arrives while the sheet is open does not
// move the baseline of onSave. rounding_ starts from oldRounding_, which works because the header
// declares oldRounding_ first; keep that order.
BusinessForm::BusinessForm(BookGeneration& gen, std::optional<QString> prompt)
    : FormShell(gen, QStringLiteral("BusinessForm")),
      prompt_(std::move(prompt)),
      old_(gen.business().state()),
      rule_(gen.bagRule().state()),
      oldRounding_(gen.lineRounding().state()),
      rounding_(oldRounding_) {
  if (prompt_) {
    promptLabel_ = new QLabel(*prompt_);
    promptLabel_->setObjectName(QStringLiteral("businessPrompt"));
    promptLabel_->setWordWrap(true);
    theme::apply(promptLabel_, theme::TextStyle::bodyMedium, theme::muted);
    body()->addWidget(promptLabel_);
  } else {
    setChip(new LanguageChip(gen.locale()));
  }
  name_ = new forms::FormField(QStringLiteral("businessName"), QString());
  phone_ = new forms::FormField(QStringLiteral("businessPhone"), QString());
  place_ = new forms::FormField(QStringLiteral("businessPlace"), QString());
  name_->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase);
  phone_->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  // The message is looked up when the check runs, so it follows the language of that moment. A
  // name of blanks only counts as missing, in line with onSave, which trims before it stores.
  name_->setCheck([this](const QString& s) -> std::optional<QString> {
    if (s.trimmed().isEmpty()) return l10nOf(this).required();
    return std::nullopt;
  });
  name_->setText(QString::fromStdString(old_.businessName));
  phone_->setText(QString::fromStdString(old_.phone));
  place_->setText(QString::fromStdString(old_.place));
  for (forms::FormField* f : {name_, phone_, place_}) body()->addWidget(f);
  addChecked(name_);

  // From here to the end of the block the full form only. A new member made in here needs a null
  // default in the header and a test wherever both variants pass.
  if (!prompt_) {
    roundingSwitch_ = new QCheckBox;
    roundingSwitch_->setObjectName(QStringLiteral("lineRounding"));
    // Set before toggled is connected, so filling the box does not write rounding_.
    roundingSwitch_->setChecked(rounding_ == LineRounding::floor);
    connect(roundingSwitch_, &QCheckBox::toggled, this,
            [this](bool on) { rounding_ = on ? LineRounding::floor : LineRounding::none; });
    body()->addWidget(roundingSwitch_);

    body()->addWidget(divider());
    // The reset button goes under the heading when both do not fit on one line.
    auto* headRow = new ButtonRowLayout(nullptr, ButtonRowLayout::Mode::lead);
    // The row belongs to no widget yet; addLayout below hands it, with the heading and the button,
    // to the form.
    headRow->setSpacing(8);
    bagHeading_ = sectionHeading(QStringLiteral("bagWeightHeading"));
    headRow->addWidget(bagHeading_);
    reset_ = makeButton(QString(), "text", QStringLiteral("resetBagRule"));
    headRow->addWidget(reset_);
    body()->addLayout(headRow);
    bagExplanation_ = new QLabel;
    bagExplanation_->setWordWrap(true);
    theme::apply(bagExplanation_, theme::TextStyle::bodySmall, theme::muted);
    body()->addWidget(bagExplanation_);
    unit_ = new forms::FormField(QStringLiteral("bagUnit"), QString());
    perUnit_ = new forms::FormField(QStringLiteral("bagPerUnit"), QString());
    threshold_ = new forms::FormField(QStringLiteral("bagThreshold"), QString());
    small_ = new forms::FormField(QStringLiteral("bagSmall"), QString());
    // Attached only after the four fields exist, because thresholdError reads unit_ as well as its
    // own text.
    unit_->setCheck([this](const QString& s) { return unitError(s); });
    perUnit_->setCheck([this](const QString& s) { return weightError(s); });
    threshold_->setCheck([this](const QString& s) { return thresholdError(s); });
    small_->setCheck([this](const QString& s) { return weightError(s); });
    // Filled before textChanged is connected below, so the examples are not worked out from a
    // half-filled rule; retranslate at the end of the constructor draws them for the first time.
    unit_->setText(forms::fieldNum(rule_.unit));
    perUnit_->setText(forms::fieldNum(rule_.perUnit));
    threshold_->setText(forms::fieldNum(rule_.threshold));
    small_->setText(forms::fieldNum(rule_.small));
    // Pairs side by side; one under the other when their labels do not fit next to each other.
    auto* row1 = new ButtonRowLayout(nullptr, ButtonRowLayout::Mode::fields);
    row1->addWidget(unit_);
    row1->addWidget(perUnit_);
    auto* row2 = new ButtonRowLayout(nullptr, ButtonRowLayout::Mode::fields);
    row2->addWidget(threshold_);
    row2->addWidget(small_);
    body()->addLayout(row1);
    body()->addLayout(row2);
    for (forms::FormField* f : {unit_, perUnit_, threshold_, small_}) {
      f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
      addChecked(f);
      connect(f, &forms::FormField::textChanged, this, &BusinessForm::refreshExamples);
    }
    examples_ = new QLabel;
    examples_->setObjectName(QStringLiteral("bagExamples"));
    examples_->setWordWrap(true);
    theme::apply(examples_, theme::TextStyle::bodySmall, theme::muted);
    body()->addWidget(examples_);
    connect(reset_, &QPushButton::clicked, this, &BusinessForm::resetRule);

    body()->addWidget(divider());
    accounts_ = new AccountsSection(gen);
    body()->addWidget(accounts_);
    // Printer settings would follow here; printing is not offered on the desktop.
    body()->addWidget(divider());
    backup_ = new BackupSection(gen);
    body()->addWidget(backup_);
    // Hidden while empty, so the sheet shows no stray divider or gap until setAccountSection fills
    // it.
    accountSlot_ = new QWidget;
    accountSlot_->setObjectName(QStringLiteral("accountSectionSlot"));
    accountSlot_Layout_ = new QVBoxLayout(accountSlot_);
    accountSlot_Layout_->setContentsMargins(0, 0, 0, 0);
    accountSlot_->hide();
    body()->addWidget(accountSlot_);
  }
  retranslate();
}

// Ignored in the prompt variant, which has no slot, and for a null section. The layout is emptied
// first, so a second call replaces the earlier section and its divider instead of adding below
// them.
void BusinessForm::setAccountSection(QWidget* section) {
  if (!accountSlot_ || !section) return;
  emptyLayout(accountSlot_Layout_);
  accountSlot_Layout_->addWidget(divider());
  accountSlot_Layout_->addWidget(section);
  accountSlot_->show();
}

void BusinessForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  // A dynamic property marks the first show. Later shows, such as after the window was hidden,
  // leave the focus where the trader had it.
  if (!property("focused").toBool()) {
    setProperty("focused", true);
    // The name field takes the focus only when no name is stored; else the sheet's first control
    // does, with its ring, so the keyboard starts from a place the trader can see.
    const QList<QWidget*> stops = layoutStops(this);
    if (old_.businessName.empty()) {
      name_->edit()->setFocus(Qt::OtherFocusReason);
    } else if (!stops.isEmpty()) {
      stops.front()->setFocus(Qt::OtherFocusReason);
    } else {
      // With nothing to stop at, the form takes the focus itself. ClickFocus keeps it out of the
      // Tab order.
      setFocusPolicy(Qt::ClickFocus);
      setFocus(Qt::OtherFocusReason);
    }
  }
}

bool BusinessForm::focusNextPrevChild(bool next) {
  // A control disabled while it held the focus (a busy Export) asks for the next one: the sheet
  // parks the focus and gives it back.
  QWidget* focus = window()->focusWidget();
  if (focus && !focus->isEnabled()) return FormShell::focusNextPrevChild(next);
  // Tab reads the sheet top to bottom; the sections make their rows after their buttons.
  if (!stepFocus(layoutStops(this), next)) return FormShell::focusNextPrevChild(next);
  // The step may land on a control outside the visible part of the sheet, so it is scrolled into
  // view.
  revealInScrollAreas(window()->focusWidget());
  return true;
}

// Zero is accepted here: a bag may weigh nothing per unit or below the threshold. Only the unit
// must be more, see unitError.
std::optional<QString> BusinessForm::weightError(const QString& text) const {
  if (!bagWeight(text)) return l10nOf(this).enterValidNumber();
  return std::nullopt;
}

// Stricter than weightError by one case: zero is refused, as usable asks for a unit above it.
std::optional<QString> BusinessForm::unitError(const QString& text) const {
  const auto w = bagWeight(text);
  if (!w || *w == 0) return l10nOf(this).enterValidNumber();
  return std::nullopt;
}

// Depends on two fields: the same text can be right or wrong as the unit changes. With a unit of
// 50 a typed 50 gets the "below unit" message, while 20 passes.
std::optional<QString> BusinessForm::thresholdError(const QString& text) const {
  const auto w = bagWeight(text);
  if (!w) return l10nOf(this).enterValidNumber();
  // An unreadable unit counts as unlimited here; its own field says what is wrong.
  if (const auto unit = bagWeight(unit_->text()); unit && *unit <= *w) return l10nOf(this).thresholdBelowUnit();
  return std::nullopt;
}

// Asks only that the four texts are weights; a threshold at or above the unit still comes back as
// a rule. It is empty in the prompt variant, which onSave and workedExamples treat as no rule.
std::optional<BagRule> BusinessForm::typedRule() const {
  if (!unit_) return std::nullopt;
  const auto small = bagWeight(small_->text());
  const auto perUnit = bagWeight(perUnit_->text());
  const auto threshold = bagWeight(threshold_->text());
  const auto unit = bagWeight(unit_->text());
  if (!small || !perUnit || !threshold || !unit) return std::nullopt;
  // The values go in by position: small, perUnit, threshold, unit. This is not the order of the
  // fields on the sheet, and since the four are doubles, a swap would still compile.
  return BagRule{*small, *perUnit, *threshold, *unit};
}

QString BusinessForm::workedExamples() const {
  const auto rule = typedRule();
  if (!rule || !usable(*rule)) return {};
  const AppLocalizations& t = l10nOf(this);
  QStringList pieces;
  // Runs the rule as typed, not the stored one, so the trader sees the effect of an edit before
  // saving it.
  for (double w : {25.0, 45.0, 100.0, 130.0}) {
    pieces << format::qty(w) + QLatin1Char(' ') + t.kgUnit() + QStringLiteral(": ") +
                  format::qty(defaultBagKg(w, *rule)) + QLatin1Char(' ') + t.kgUnit() + t.bagSuffix();
  }
  return pieces.join(QString::fromUtf8(" · "));
}

void BusinessForm::refreshExamples() {
  if (!examples_) return;
  const QString text = workedExamples();
  examples_->setText(text);
  // An empty line is hidden, so it takes no room while a field is being edited through an unusable
  // value.
  examples_->setVisible(!text.isEmpty());
}

// Changes the field texts only. The standard rule is stored when the trader saves, and closing the
// sheet without saving drops it.
void BusinessForm::resetRule() {
  if (!unit_) return;
  const BagRule standard = BagRule::standard();
  small_->setText(forms::fieldNum(standard.small));
  perUnit_->setText(forms::fieldNum(standard.perUnit));
  threshold_->setText(forms::fieldNum(standard.threshold));
  unit_->setText(forms::fieldNum(standard.unit));
  // Drawn once more when the four texts belong together; in between, the fields hold a mix of the
  // old and the standard rule.
  refreshExamples();
}

void BusinessForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(t.settings());
  name_->setLabel(t.businessName());
  phone_->setLabel(t.phone());
  place_->setLabel(t.place());
  // The prompt variant ends here; the widgets below were not made.
  if (!unit_) return;
  roundingSwitch_->setText(t.wholeRupees());
  bagHeading_->setText(t.bagWeight());
  reset_->setText(t.resetToStandard());
  bagExplanation_->setText(t.bagRuleExplanation());
  unit_->setLabel(t.unitWeight());
  perUnit_->setLabel(t.bagKgPerUnit());
  threshold_->setLabel(t.thresholdForRest());
  small_->setLabel(t.bagKgBelowThreshold());
  for (forms::FormField* f : {unit_, perUnit_, threshold_, small_}) f->setSuffix(t.kgUnit());
  refreshExamples();
}

// Writes one after the other: business details, bag rule, rounding. The sheet can be closed or
// deleted during each wait, so self and shown() are tested before members are used again. Leaving
// early keeps what is already written and skips the rest.
QCoro::Task<> BusinessForm::onSave() {
  QPointer<BusinessForm> self(this);
  BusinessInfo typed{name_->text().trimmed().toStdString(), phone_->text().trimmed().toStdString(),
                     place_->text().trimmed().toStdString()};
  // Only what the trader changed is written; a text changed on another device meanwhile stays.
  auto business = generation().business().saveChanged(old_, typed);
  co_await std::move(business);
  if (!self || !self->shown()) co_return;
  if (!prompt_) {
    // Compared as numbers, not as text: 50 retyped as 50.0 is no change and writes nothing.
    if (const auto rule = typedRule(); rule && !(*rule == rule_)) {
      auto save = generation().bagRule().save(*rule);
      co_await std::move(save);
      if (!self || !self->shown()) co_return;
    }
    // Compared with the value at opening, so switching the box on and off again writes nothing.
    if (rounding_ != oldRounding_) {
      auto save = generation().lineRounding().save(rounding_);
      co_await std::move(save);
      if (!self || !self->shown()) co_return;
    }
  }
  closeForm();
}

// The form is made without a parent and handed to showFormSheet, whose task is awaited to the end.
QCoro::Task<> showBusinessForm(QWidget* context, BookGeneration& gen, std::optional<QString> prompt) {
  auto* form = new BusinessForm(gen, std::move(prompt));
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::settings
