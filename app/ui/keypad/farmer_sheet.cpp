/*
 * Lets the user find a farmer by typing or pick a recent one, and reports the choice through
 * picked. Typing, a ledger change, a language change and a new parent all lead to refresh, which
 * discards the widgets it made before and builds the chips and option rows again from the current
 * ledger state. options_ holds what the rows show, in the same order, so Return picks the first
 * row. The options area reports the height of its content, which lets the sheet grow and shrink
 * with the list.
 */
#include "ui/keypad/farmer_sheet.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/controls/pill_chip.h"
#include "ui/flow_layout.h"
#include "ui/purchase/scroll_bars.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// Names are typed with each word capitalised, as the phone keyboard does for them; a letter
// without case stays as it is.
class WordCapitals : public QValidator {
 public:
  using QValidator::QValidator;
  // Rewrites the text in place, so "anna maria" becomes "Anna Maria". It accepts everything, since
  // QLineEdit holds back returnPressed while its validator finds the input unacceptable.
  State validate(QString& input, int&) const override {
    for (qsizetype i = 0; i < input.size(); ++i)
      if (i == 0 || input[i - 1].isSpace()) input[i] = input[i].toUpper();
    return Acceptable;
  }
};

// The recent chips and the options: only the height they need, scrolling once the sheet is as
// high as the window.
class OptionsArea : public QScrollArea {
 public:
  OptionsArea() {
    setObjectName(QStringLiteral("farmerOptions"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(slimScrollBars());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // The height is that of the content at the present viewport width, as narrower chips rows wrap
  // into more lines. Without a viewport width yet, the content's own preferred width is used.
  QSize sizeHint() const override {
    QWidget* w = widget();
    if (!w) return QScrollArea::sizeHint();
    const int width = viewport()->width() > 0 ? viewport()->width() : w->sizeHint().width();
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return {w->sizeHint().width(), h + 2 * frameWidth()};
  }
  QSize minimumSizeHint() const override { return {0, 48}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    // The wrapped chips' height follows the width.
    if (e->size().width() != e->oldSize().width()) updateGeometry();
  }
};

}  // namespace

FarmerSheet::FarmerSheet(LedgerCubit& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger) {
  setObjectName(QStringLiteral("farmerSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 16);
  col->setSpacing(4);
  // A label of its own, so that it stays once typing starts.
  label_ = new QLabel;
  label_->setObjectName(QStringLiteral("farmerSearchLabel"));
  theme::apply(label_, theme::TextStyle::bodySmall);
  col->addWidget(label_);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("farmerSearch"));
  search_->setValidator(new WordCapitals(search_));
  label_->setBuddy(search_);
  col->addWidget(search_);
  col->addSpacing(6);
  auto* area = area_ = new OptionsArea;
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("farmerOptionsBody"));
  auto* bcol = new QVBoxLayout(body);
  bcol->setContentsMargins(0, 0, 0, 0);
  bcol->setSpacing(10);
  recent_ = new QWidget;
  bcol->addWidget(recent_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  bcol->addLayout(rows_);
  bcol->addStretch(1);
  area->setWidget(body);
  col->addWidget(area, 1);
  connect(search_, &QLineEdit::textChanged, this, &FarmerSheet::refresh);
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    // With nothing typed the first option is the default FarmerOption, so Return emits that one. A
    // search without options makes Return do nothing.
    if (!options_.empty()) emit picked(options_.front());
  });
  connect(&ledger_, &StateHolderBase::changed, this, &FarmerSheet::refresh);
  // Waits for the event loop, because the sheet is not yet placed in its window while it is being
  // constructed. With search_ as the context, the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, search_, [this] { search_->setFocus(Qt::OtherFocusReason); });
  refresh();
}

void FarmerSheet::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) refresh();
}

bool FarmerSheet::event(QEvent* e) {
  // Made before it is placed in the window: its texts follow the window's language once there.
  if (e->type() == QEvent::ParentChange) refresh();
  return QWidget::event(e);
}

void FarmerSheet::refresh() {
  if (ledger_.isClosed()) return;
  const LedgerState& L = ledger_.state();
  const AppLocalizations& t = l10nOf(this);
  label_->setText(t.farmerLabel());
  search_->setAccessibleName(t.farmerLabel());
  for (QWidget* w : made_) {
    // Hidden at once so that the old widgets leave the layout's reckoning, but deleted later:
    // refresh can be reached from a click on one of them, and deleting it there would destroy the
    // sender during its own signal.
    w->hide();
    w->deleteLater();
  }
  made_.clear();
  // A widget holds one layout at a time, so the old one must go before a new QVBoxLayout is set
  // below. On the first call there is none, and deleting null does nothing.
  delete recent_->layout();
  // Blanks alone count as nothing typed.
  const QString q = search_->text().trimmed();
  // Recent farmers only while nothing is typed.
  std::vector<const Party*> recent;
  if (q.isEmpty()) {
    for (const std::string& id : recentFarmers(L.bills()))
      if (const Party* p = L.party(id)) recent.push_back(p);
  }
  recent_->setVisible(!recent.empty());
  if (!recent.empty()) {
    auto* box = new QVBoxLayout(recent_);
    box->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(t.kpRecent());
    heading->setObjectName(QStringLiteral("recentHeading"));
    theme::apply(heading, theme::TextStyle::labelMedium, theme::muted);
    box->addWidget(heading);
    made_.push_back(heading);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips);
    box->addWidget(chips);
    made_.push_back(chips);
    for (const Party* p : recent) {
      auto* chip = new PillChip(QString::fromStdString(p->name));
      chip->setObjectName(QStringLiteral("recent") + QString::fromStdString(p->id));
      // The click comes long after this call, when the ledger state may have been replaced, so the
      // handler keeps its own copy of the party.
      const Party party = *p;
      connect(chip, &QAbstractButton::clicked, this, [this, party] { emit picked(FarmerOption{party, std::nullopt}); });
      flow->addWidget(chip);
    }
  }
  // An empty search yields exactly one row, made from a default FarmerOption; otherwise the rows
  // come from matching the ledger's parties.
  options_ = q.isEmpty() ? std::vector<FarmerOption>{FarmerOption{}} : farmerOptions(L.parties(), q);
  for (size_t i = 0; i < options_.size(); ++i) {
    auto* row = new FarmerOptionRow(options_[i], false, this);
    // Copied for the handler, as options_ is replaced at each refresh.
    const FarmerOption opt = options_[i];
    connect(row, &FarmerOptionRow::tapped, this, [this, opt] { emit picked(opt); });
    rows_->addWidget(row);
    made_.push_back(row);
  }
  // The sheet grows or shrinks with the list.
  if (QLayout* l = area_->widget()->layout()) l->activate();
  area_->updateGeometry();
}

}  // namespace kestrava
