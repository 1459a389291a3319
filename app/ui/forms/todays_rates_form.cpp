/*
 * Asks for the opening cash and the rates of the day on which the form was opened, and stores what
 * was filled in. The constructor decides from one ledger state which fields exist: cash only when
 * today has no cash day, rates only on request and for items with a code. fitRates keeps the rate
 * list within a dialog's height and runs again on show, resize and layout requests. onSave writes
 * the rates first and the cash second. showTodaysRates puts the form in a sheet or, on a phone, on
 * a page of its own.
 */
#include "ui/forms/todays_rates_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/code_entry.h"
#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "logic/locale_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/language_chip.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/purchase/scroll_bars.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava::forms {

TodaysRatesForm::TodaysRatesForm(BookGeneration& gen, bool rates, bool withChip)
    : FormShell(gen, QStringLiteral("TodaysRatesForm")), rates_(rates), opened_(now()) {
  const LedgerState state = ledgerState();
  // opened_ stays fixed, so a form left open past midnight still shows and saves the day it was
  // opened on.
  const DateTime today = toDateTime(opened_);
  const DateTime start = today.startOfDay();
  askCash_ = state.cashDay(today) == nullptr;
  carried_ = state.carriedCashOn(today);
  // Finds the latest cash day before today, in whatever order the list comes: from the 3rd and the
  // 5th, with today the 6th, it keeps the 5th.
  for (const CashDay& d : state.cashDays()) {
    if (d.date.isBefore(start) && (!carriedDay_ || d.date.isAfter(*carriedDay_))) carriedDay_ = d.date;
  }
  if (withChip) {
    auto* chip = new LanguageChip(gen.locale());
    setChip(chip);
  }
  day_ = new QLabel;
  day_->setObjectName(QStringLiteral("ratesDay"));
  theme::apply(day_, theme::TextStyle::labelMedium, theme::muted);
  body()->addWidget(day_);
  if (askCash_) {
    cash_ = new FormField(QStringLiteral("openingCash"), QString());
    cash_->setPrefix(QString::fromUtf8("₹ "));
    cash_->setCheck([this](const QString& s) {
      return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = false, .positive = false})(s);
    });
    // A negative carried amount is not filled in, because the check above would refuse it.
    if (carried_ && *carried_ >= 0) cash_->setText(format::moneyField(*carried_));
    body()->addWidget(cash_);
    addChecked(cash_);
  }
  if (rates_) {
    for (const Item& it : state.items()) {
      // Later lines read *it.code without testing it, so an item without a code must not get in
      // here.
      if (it.code) items_.push_back(it);
    }
    // The rate fields scroll inside the card, above Skip and Save, which stay in view.
    ratesScroll_ = new QScrollArea;
    ratesScroll_->setObjectName(QStringLiteral("ratesScroll"));
    ratesScroll_->setWidgetResizable(true);
    ratesScroll_->setFrameShape(QFrame::NoFrame);
    ratesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ratesScroll_->setFocusPolicy(Qt::NoFocus);
    ratesScroll_->setStyleSheet(slimScrollBars());
    auto* ratesBox = new QWidget;
    ratesBox->setObjectName(QStringLiteral("ratesBox"));
    auto* ratesCol = new QVBoxLayout(ratesBox);
    // Room at the right for the scroll bar, so it never lies over a field.
    ratesCol->setContentsMargins(0, 0, kSlimScrollBar + 2, 0);
    ratesCol->setSpacing(8);
    ratesScroll_->setWidget(ratesBox);
    body()->addWidget(ratesScroll_);
    // fields_ gets one entry per entry of items_, in the same order; retranslate pairs them by
    // index.
    for (const Item& it : items_) {
      if (const MarketRate* r = rateBefore(it.id, state.rates(), today)) last_[it.id] = r->rate;
      auto* f = new FormField(QStringLiteral("rate_") + QString::fromStdString(*it.code), QString());
      f->setPrefix(QString::fromUtf8("₹ "));
      f->setCheck([this](const QString& s) {
        // A rate may be blank, and onSave then skips the item, but a filled one must be above
        // zero.
        return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = false, .positive = true})(s);
      });
      // Today's own rate wins over the last one. With 412 before and 415 today the field holds 415
      // and the hint names 412; with none today it holds 412.
      if (const MarketRate* r = rateOn(it.id, state.rates(), today)) {
        f->setText(format::moneyField(r->rate));
      } else if (auto l = last_.find(it.id); l != last_.end()) {
        f->setText(format::moneyField(l->second));
      }
      ratesCol->addWidget(f);
      addChecked(f);
      fields_.emplace_back(it.id, f);
      // A field reached by Tab is scrolled into view.
      f->edit()->installEventFilter(this);
    }
    if (!last_.empty()) {
      same_ = makeButton(QString(), "text", QStringLiteral("sameAsYesterday"));
      same_->setIcon(icons::icon(icons::doneAll, theme::ink, 18));
      connect(same_, &QPushButton::clicked, this, &TodaysRatesForm::sameAsYesterday);
      body()->addWidget(same_, 0, Qt::AlignLeft);
    }
  }
  retranslate();
}

bool TodaysRatesForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn && ratesScroll_ && ratesScroll_->widget() && o->isWidgetType()) {
    // The whole field, not only its cursor.
    auto* w = static_cast<QWidget*>(o);
    const QPoint at = w->mapTo(ratesScroll_->widget(), QPoint(0, 0));
    // The point is the field's centre and the margins are half its size, with 24 more above and
    // below. A field 40 high at y 300 gives centre 320 and margin 44, so 276 to 364 comes into
    // view.
    ratesScroll_->ensureVisible(at.x() + w->width() / 2, at.y() + w->height() / 2, w->width() / 2,
                                w->height() / 2 + 24);
  }
  return FormShell::eventFilter(o, e);
}

void TodaysRatesForm::fitRates() {
  if (!ratesScroll_ || !ratesScroll_->widget()) return;
  const int content = ratesScroll_->widget()->sizeHint().height();
  int rows = content;
  // In a dialog the card is at most the window less its margins: the rates give way, the rest of
  // the form keeps its height.
  if (Overlay* o = Overlay::of(this); o && o->placement() == Overlay::Placement::dialog) {
    const int others = std::max(0, sizeHint().height() - ratesScroll_->height());
    const int room = window()->height() - 48 - 48 - 4 - others;
    // In a window 700 high with 260 for the others, room is 340: rates of 500 are cut to 340,
    // rates of 200 keep 200. The lower bound is 120 or content, whichever is less, because
    // std::clamp needs its low end no higher than its high end.
    rows = std::clamp(room, std::min(content, 120), content);
  }
  ratesScroll_->setFixedHeight(rows);
}

void TodaysRatesForm::resizeEvent(QResizeEvent* e) {
  FormShell::resizeEvent(e);
  fitRates();
}

bool TodaysRatesForm::event(QEvent* e) {
  const bool done = FormShell::event(e);
  // The rows around the rates changed their height (a wrapped line, a message): the dialog
  // stays the same height, so the rates give way without a resize to tell them.
  if (e->type() == QEvent::LayoutRequest) fitRates();
  return done;
}

void TodaysRatesForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  fitRates();
  if (property("focused").toBool()) return;
  setProperty("focused", true);
  // Typing starts in the first field, not on the language chip.
  FormField* first = cash_ ? cash_ : (fields_.empty() ? nullptr : fields_.front().second);
  if (first) first->edit()->setFocus(Qt::OtherFocusReason);
}

// Null when the item has no field, as for one without a code or a form opened without rates.
FormField* TodaysRatesForm::rateField(const std::string& itemId) const {
  for (const auto& [id, f] : fields_) {
    if (id == itemId) return f;
  }
  return nullptr;
}

void TodaysRatesForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setCancelLabel(t.skip());
  setTitle(rates_ ? t.todaysRatesForm() : t.cashInHandForm());
  const format::FormatContext fc = fmtOf(this);
  day_->setText(format::fmtDate(fc, toDateTime(opened_)));
  if (cash_) {
    cash_->setLabel(t.cashInHandForm());
    // carried_ and carriedDay_ are found separately, so the hint needs both.
    if (carried_ && carriedDay_)
      cash_->setHint(t.lastClosing(format::money(*carried_), format::fmtDate(fc, *carriedDay_)));
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Item& it = items_[i];
    FormField* f = fields_[i].second;
    f->setLabel(itemName(this, it) + QString::fromUtf8(" · ") + QString::fromStdString(*it.code));
    f->setSuffix(t.perKg());
    if (auto l = last_.find(it.id); l != last_.end()) f->setHint(t.lastRate(format::money(l->second)));
  }
  if (same_) same_->setText(t.sameAsYesterday());
}

void TodaysRatesForm::sameAsYesterday() {
  for (const auto& [id, f] : fields_) {
    // A field without an earlier rate keeps what it holds. The others are overwritten, even where
    // today's rate was shown.
    if (auto l = last_.find(id); l != last_.end()) f->setText(format::moneyField(l->second));
  }
  // Goes through the normal Save, so the checks run and the cash field is saved along with the
  // rates.
  save();
}

QCoro::Task<> TodaysRatesForm::onSave() {
  QPointer<TodaysRatesForm> self(this);
  const DateTime day = toDateTime(opened_);
  if (rates_) {
    std::vector<std::pair<std::string, int64_t>> rates;
    for (const auto& [id, f] : fields_) {
      // readMoney gives none for a blank field; that item is left out of the write.
      if (const auto r = readMoney(f->text())) rates.emplace_back(id, *r);
    }
    if (!rates.empty()) {
      // The two writes are separate. If the cash write below fails, the rates are already stored,
      // and the next Save sends them again.
      auto write = ledger().setTodayRates(rates, day);
      co_await std::move(write);
    }
    if (!self) co_return;
  }
  if (cash_ && askCash_) {
    if (const auto amount = readMoney(cash_->text())) {
      // Another device may have opened today's cash meanwhile: that amount stays.
      auto write = ledger().setOpeningIfNone(day, *amount);
      const bool written = co_await std::move(write);
      if (!self) co_return;
      // The form closes either way, so the message goes to the window.
      if (!written)
        showSnack(window(), l10nOf(this).openingKeptElsewhere(), std::nullopt, kSnackDefaultDuration,
                  QStringLiteral("openingKeptSnack"));
    }
  }
  if (self->shown()) closeForm();
}

QCoro::Task<> showTodaysRates(QWidget* context, BookGeneration& gen, bool rates) {
  if (!isPhone(context)) {
    auto* form = new TodaysRatesForm(gen, rates, true);
    co_await showFormSheet(context, form);
    co_return;
  }
  // A page of its own: a top bar with the way back and the language chip, the form below.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("todaysRatesPage"));
  page->setAttribute(Qt::WA_StyledBackground);
  page->setStyleSheet(QStringLiteral("QWidget#todaysRatesPage { background: white; }"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 16, 8);
  auto* back = makeButton(QString(), "text", QStringLiteral("todaysRatesBack"));
  back->setIcon(icons::icon(icons::arrowBack, theme::ink, 22));
  bar->addWidget(back);
  bar->addStretch();
  bar->addWidget(new LanguageChip(gen.locale()));
  col->addLayout(bar);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* innerCol = new QVBoxLayout(inner);
  innerCol->setContentsMargins(20, 8, 20, 24);
  // No chip in the title row, as the bar above has one. The placement is sideSheet, not dialog, so
  // fitRates gives the rates their full height and this page's own scroll area does the scrolling.
  innerCol->addWidget(new TodaysRatesForm(gen, rates, false));
  innerCol->addStretch();
  scroll->setWidget(inner);
  col->addWidget(scroll, 1);
  Overlay* o = Overlay::show(context, page, Overlay::Placement::sideSheet, 100000);
  o->setObjectName(QStringLiteral("todaysRatesOverlay"));
  // The way back only dismisses the overlay and starts no save. With o as context, the connection
  // ends together with it.
  QObject::connect(back, &QPushButton::clicked, o, [o] { o->dismiss(); });
  co_await Overlay::answer(o);
}

}  // namespace kestrava::forms
