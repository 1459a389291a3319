#include "ui/keypad/farmer_sheet.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/controls.h"
#include "ui/purchase/flow_layout.h"
#include "ui/theme.h"

namespace kestrava {

FarmerSheet::FarmerSheet(LedgerCubit& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger) {
  setObjectName(QStringLiteral("farmerSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 16);
  col->setSpacing(10);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("farmerSearch"));
  search_->setPlaceholderText(l10nOf(parent).farmerLabel());
  col->addWidget(search_);
  recent_ = new QWidget;
  col->addWidget(recent_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  col->addLayout(rows_);
  col->addStretch(1);
  connect(search_, &QLineEdit::textChanged, this, &FarmerSheet::refresh);
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (!options_.empty()) emit picked(options_.front());
  });
  connect(&ledger_, &StateHolderBase::changed, this, &FarmerSheet::refresh);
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
  search_->setPlaceholderText(t.farmerLabel());
  for (QWidget* w : made_) {
    w->hide();
    w->deleteLater();
  }
  made_.clear();
  delete recent_->layout();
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
      const Party party = *p;
      connect(chip, &QAbstractButton::clicked, this, [this, party] { emit picked(FarmerOption{party, std::nullopt}); });
      flow->addWidget(chip);
    }
  }
  options_ = q.isEmpty() ? std::vector<FarmerOption>{FarmerOption{}} : farmerOptions(L.parties(), q);
  for (size_t i = 0; i < options_.size(); ++i) {
    auto* row = new FarmerOptionRow(options_[i], false, this);
    const FarmerOption opt = options_[i];
    connect(row, &FarmerOptionRow::tapped, this, [this, opt] { emit picked(opt); });
    rows_->addWidget(row);
    made_.push_back(row);
  }
}

}  // namespace kestrava
