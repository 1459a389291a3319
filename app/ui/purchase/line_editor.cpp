#include "ui/purchase/line_editor.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "domain/entry_limits.h"
#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "domain/number_text.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/widget_format.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/keypad/fit_label.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

const QColor kAmountColour(0xB4, 0x53, 0x09);
const QColor kBlue(0x1D, 0x4E, 0xD8);

QLabel* smallLabel(const QString& key) {
  auto* l = new QLabel;
  l->setObjectName(key);
  theme::apply(l, theme::TextStyle::bodySmall);
  l->setWordWrap(true);
  return l;
}

QLineEdit* field(const QString& key) {
  auto* f = new QLineEdit;
  f->setObjectName(key);
  f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return f;
}

// A field with its label above, or beside it where the lines must stay short, and a prefix or
// suffix beside it; its note goes below.
QWidget* framed(QLabel* label, QLabel* prefix, QLineEdit* f, QLabel* suffix, QLabel* note, bool labelBeside = false) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  if (labelBeside) {
    label->setWordWrap(false);
    row->addWidget(label);
    row->addSpacing(4);
  } else {
    col->addWidget(label);
  }
  if (prefix) row->addWidget(prefix);
  row->addWidget(f, 1);
  if (suffix) row->addWidget(suffix);
  col->addLayout(row);
  col->addWidget(note);
  return box;
}

// The head row of every line holds the net weight between the item's name and the amount: the
// name keeps its whole width, and the net weight takes the rest, on up to three lines where the
// row is narrow (a long Malayalam name with a bag deduction in the side sheet), so that no line
// needs a row of its own for it and three lines still show between the bill's head and footer.
class HeadFit : public QObject {
 public:
  HeadFit(FitLabel* name, FitLabel* net) : QObject(net), name_(name), net_(net) {
    setObjectName(QStringLiteral("headFit"));
    name->installEventFilter(this);
    net->installEventFilter(this);
  }
  void place() {
    const QMargins m = name_->contentsMargins();
    const int whole =
        name_->fontMetrics().horizontalAdvance(name_->text()) + 2 * name_->margin() + m.left() + m.right() + 1;
    if (name_->minimumWidth() != whole) name_->setMinimumWidth(whole);
    const int high = net_->heightForWidth(net_->width());
    if (net_->minimumHeight() != high) net_->setMinimumHeight(high);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) place();
    (void)watched;
    return false;
  }

 private:
  FitLabel* name_;
  FitLabel* net_;
};

}  // namespace

bool weightTextInLimits(const std::string& text) {
  const std::string plain = withoutGrouping(text);
  const auto kg = parseWeight(trimBlanks(plain));
  return kg && kgWithinEntryLimit(*kg);
}

LineFieldErrors lineFieldErrors(const AppLocalizations& t, const DraftLine& line) {
  LineFieldErrors e;
  const QString kg = QString::fromStdString(line.kg), rate = QString::fromStdString(line.rate);
  const QString bag = QString::fromStdString(line.bag);
  // The draft's own tests decide; the shared checks name the fault. A text they pass that the
  // draft still refuses is only "not a number".
  if (!line.validKg() || (!trimBlanks(line.kg).empty() && !weightTextInLimits(line.kg)))
    e.kg = forms::weightCheck(t, /*required=*/true, /*positive=*/true)(kg).value_or(t.enterValidNumber());
  if (!line.validRate())
    e.rate = forms::moneyCheck(t, forms::MoneyRule{.required = true, .allowNegative = false, .positive = true})(rate)
                 .value_or(t.enterValidNumber());
  if (!line.validBag()) e.bag = forms::readWeight(bag) ? t.mustBeLessThanWeight() : forms::figureError(t, bag, false);
  return e;
}

LineEditor::LineEditor(const DraftLine& line, QWidget* parent) : QWidget(parent), id_(line.id) {
  setObjectName(QStringLiteral("lineEditor%1").arg(line.id));
  auto* col = new QVBoxLayout(this);
  // Tight: three lines must show between the bill's head and footer on a laptop screen.
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(2);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // The name keeps its whole width; the net weight wraps beside it (HeadFit), and ends in "…" with
  // the whole text as its tooltip only where three lines would not hold it.
  name_ = new FitLabel;
  name_->setObjectName(QStringLiteral("lineName"));
  theme::apply(name_, theme::TextStyle::titleMedium);
  head->addWidget(name_);
  tagBox_ = new QWidget;
  auto* tagRow = new QHBoxLayout(tagBox_);
  tagRow->setContentsMargins(0, 0, 0, 0);
  head->addWidget(tagBox_);
  // The net weight stands in the head row, so a line takes two rows until its bag field opens.
  net_ = new FitLabel(1.0, 3);
  net_->setObjectName(QStringLiteral("lineNet"));
  theme::apply(net_, theme::TextStyle::bodySmall);
  net_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  net_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  head->addWidget(net_, 1);
  amount_ = new QLabel;
  amount_->setObjectName(QStringLiteral("lineAmount"));
  theme::apply(amount_, theme::TextStyle::titleMedium, kAmountColour);
  head->addWidget(amount_);
  remove_ = new QToolButton;
  remove_->setObjectName(QStringLiteral("lineRemove"));
  remove_->setIcon(icons::icon(icons::close, theme::muted, 18));
  remove_->setAutoRaise(true);
  remove_->setFocusPolicy(Qt::StrongFocus);
  connect(remove_, &QToolButton::clicked, this, &LineEditor::removeClicked);
  head->addWidget(remove_);
  col->addLayout(head);

  auto* fields = new QHBoxLayout;
  fields->setSpacing(12);
  auto* kgLabel = smallLabel(QStringLiteral("lineKgLabel"));
  kg_ = field(QStringLiteral("lineKg"));
  kgUnit_ = smallLabel(QString());
  kgNote_ = smallLabel(QStringLiteral("lineKgNote"));
  // The labels stand beside their fields: three lines of a bill fit a laptop screen's panel.
  fields->addWidget(framed(kgLabel, nullptr, kg_, kgUnit_, kgNote_, true), 1);
  // "More" (the bag weight) beside the quantity it belongs to, level with the fields.
  more_ = makeButton(QString(), "text", QStringLiteral("lineMore"));
  more_->setFocusPolicy(Qt::StrongFocus);
  connect(more_, &QPushButton::clicked, this, &LineEditor::moreToggled);
  auto* moreCol = new QVBoxLayout;
  moreCol->setSpacing(0);
  moreCol->addWidget(more_);
  moreCol->addStretch(1);
  fields->addLayout(moreCol);
  auto* rateLabel = smallLabel(QStringLiteral("lineRateLabel"));
  ratePrefix_ = smallLabel(QString());
  ratePrefix_->setText(QStringLiteral("₹ "));
  rate_ = field(QStringLiteral("lineRate"));
  rateNote_ = smallLabel(QStringLiteral("lineRateNote"));
  fields->addWidget(framed(rateLabel, ratePrefix_, rate_, nullptr, rateNote_, true), 1);
  col->addLayout(fields);
  new HeadFit(name_, net_);
  connect(kg_, &QLineEdit::textEdited, this, &LineEditor::kgEdited);
  connect(rate_, &QLineEdit::textEdited, this, &LineEditor::rateEdited);
  connect(kg_, &QLineEdit::returnPressed, this, [this] { rate_->setFocus(Qt::TabFocusReason); });
  connect(rate_, &QLineEdit::returnPressed, this, &LineEditor::rateSubmitted);

  bagLabel_ = smallLabel(QStringLiteral("lineBagLabel"));
  bag_ = field(QStringLiteral("lineBag"));
  // Reached by Tab once "More" has opened it: after More, before the rate.
  bag_->setFocusPolicy(Qt::StrongFocus);
  bagUnit_ = smallLabel(QString());
  bagNote_ = smallLabel(QStringLiteral("lineBagNote"));
  bagBox_ = framed(bagLabel_, nullptr, bag_, bagUnit_, bagNote_);
  bagBox_->setMaximumWidth(220);
  col->addWidget(bagBox_);
  connect(bag_, &QLineEdit::textEdited, this, &LineEditor::bagEdited);

  // Never squeezed by the scrolling column it stands in.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  kgLabel->setProperty("role", "kgLabel");
  rateLabel->setProperty("role", "rateLabel");
}

QList<QWidget*> LineEditor::tabStops() const { return {kg_, more_, bag_, rate_, remove_}; }

void LineEditor::focusKg() {
  kg_->setFocus(Qt::OtherFocusReason);
  kg_->selectAll();
}

void LineEditor::setText(QLineEdit* f, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (f->text() != t) f->setText(t);
}

void LineEditor::setError(QLineEdit* f, QLabel* label, const QString& error, const QString& hint) {
  const bool bad = !error.isEmpty();
  if (f->property("invalid").toBool() != bad) {
    f->setProperty("invalid", bad);
    f->style()->unpolish(f);
    f->style()->polish(f);
  }
  const QString text = bad ? error : hint;
  if (label->text() != text) label->setText(text);
  if (label->property("bad").toBool() != bad || !label->property("bad").isValid()) {
    label->setProperty("bad", bad);
    theme::apply(label, theme::TextStyle::bodySmall, bad ? theme::error : QColor());
  }
  label->setVisible(!text.isEmpty());
}

void LineEditor::update(const DraftLine& line, const PurchaseDraft& draft, const LedgerState& ledger, bool showErrors,
                        bool last) {
  (void)last;
  const AppLocalizations& t = l10nOf(this);
  Drawn now{line.kg,           line.rate,    line.bag,
            line.more,         line.ruleBag, draft.amountOfLine(line),
            showErrors,        t.isMl(),     draft.date ? draft.date->microsecondsSinceEpoch() : -1,
            draft.lineRounding};
  if (drawn_ && drawnLedger_.sameAs(ledger) && drawn_->kg == now.kg && drawn_->rate == now.rate &&
      drawn_->bag == now.bag && drawn_->more == now.more && drawn_->ruleBag == now.ruleBag &&
      drawn_->amount == now.amount && drawn_->showErrors == now.showErrors && drawn_->ml == now.ml &&
      drawn_->day == now.day && drawn_->rounding == now.rounding)
    return;
  const bool languageChanged = !drawn_ || drawn_->ml != now.ml;
  drawn_ = now;
  drawnLedger_ = ledger;
  const format::FormatContext ctx = fmtOf(this);
  const Item* item = ledger.item(line.itemId);
  const QString name = item ? itemName(this, *item) : QStringLiteral("?");
  if (name_->text() != name) name_->setText(name);
  const std::string code = item && item->code ? *item->code : std::string();
  if (code != tagCode_) {
    tagCode_ = code;
    for (QWidget* w : tagBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
    if (!code.empty()) tagBox_->layout()->addWidget(new CodeTag(QString::fromStdString(code)));
  }
  amount_->setText(format::money(now.amount));
  if (languageChanged) {
    remove_->setToolTip(t.deleteLabel());
    for (QLabel* l : findChildren<QLabel*>()) {
      const QVariant role = l->property("role");
      if (role == QLatin1String("kgLabel"))
        l->setText(t.quantity());
      else if (role == QLatin1String("rateLabel"))
        l->setText(t.rate());
    }
    kgUnit_->setText(t.kgUnit());
    bagUnit_->setText(t.kgUnit());
    bagLabel_->setText(t.bagKg());
    more_->setText(t.more());
  }

  setText(kg_, line.kg);
  setText(rate_, line.rate);
  setText(bag_, line.bag);

  // Quantity and rate: only after a refused save, never while the trader is still typing; the
  // save also refuses a weight or rate beyond the entry limits.
  const LineFieldErrors errors = lineFieldErrors(t, line);
  setError(kg_, kgNote_, showErrors ? errors.kg : QString());

  const QString rateError = showErrors ? errors.rate : QString();
  QString rateHint;
  bool blue = false;
  if (line.validRate()) {
    const auto typed = parseMoney(line.rate);
    const DateTime day = draft.date ? *draft.date : DateTime::now();
    const MarketRate* market = rateOn(line.itemId, ledger.rates(), day);
    if (typed && market && *typed != market->rate) {
      blue = true;
      rateHint = t.todayRate(format::money(market->rate));
    }
  }
  setError(rate_, rateNote_, rateError, rateHint);
  const QString rateStyle = blue && rateError.isEmpty() ? QStringLiteral("color: #1D4ED8;") : QString();
  if (rate_->styleSheet() != rateStyle) rate_->setStyleSheet(rateStyle);

  if (more_->property("open").toBool() != line.more || !more_->property("open").isValid()) {
    more_->setProperty("open", line.more);
    more_->setIcon(icons::icon(line.more ? purchase_glyphs::expandLess : purchase_glyphs::expandMore, theme::ink, 18));
  }
  net_->setText(format::netWeightText(ctx, line.netKg(), line.bagKg()));

  bagBox_->setVisible(line.more);
  bag_->setPlaceholderText(format::qty(line.ruleBag));
  setError(bag_, bagNote_, errors.bag);
  // The texts' widths changed.
  if (auto* fit = net_->findChild<HeadFit*>(QStringLiteral("headFit"), Qt::FindDirectChildrenOnly)) fit->place();
}

}  // namespace kestrava
