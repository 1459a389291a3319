/*
 * Places the shared controls in three panels side by side and adds the tablet's own net weight,
 * labels, new-line badge and clear key. The panels have no common layout: place() sets their
 * geometry from the widget's size, once at the end of construction and again on each resize.
 * Inside a panel, ordinary Qt layouts do the work. The two refresh overrides supply the texts and
 * the states that vary, while a release on the total box and a click on the clear key go straight
 * to the input object.
 */
#include "ui/keypad/keypad_tablet_layout.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/keypad_key.h"
#include "ui/controls/round_off_line.h"
#include "ui/controls/widget_format.h"
#include "ui/icons.h"
#include "ui/keypad/keypad_geometry.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/theme.h"

namespace kestrava {

// Takes controls the base class has made and reparents them into this layout's panels. The texts
// of the tablet's own labels stay empty until the first refresh, so that they can follow the
// language.
KeypadTabletLayout::KeypadTabletLayout(KeypadEntryInput& input, QWidget* parent)
    : KeypadLayout(input, theme::TextStyle::headlineMedium, /*accountIcon=*/true, parent) {
  farmerRow_->setMinimumHeight(56);
  // Chips on the tablet: the date (or "Today") and "Sale".
  for (QToolButton* b : {dateButton_, newSale_}) {
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumSize(0, 40);
    // Lifts any maximum width, so that a chip can grow with its date or word.
    b->setMaximumWidth(QWIDGETSIZE_MAX);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setAutoRaise(false);
  }
  linesBox_->setContentsMargins(12, 12, 12, 12);
  linesBox_->setSpacing(8);
  newLineBadge_ = new QLabel;
  newLineBadge_->setObjectName(QStringLiteral("newLineBadge"));
  newLineBadge_->setStyleSheet(
      QStringLiteral("QLabel { background: #DCFCE7; color: #15803D; border-radius: 8px; "
                     "padding: 2px 8px; font-size: 11px; font-weight: 600; }"));
  // Hidden until refreshOwnPanel learns that the keys would make a line.
  newLineBadge_->setVisible(false);
  displayRow_->layout()->addWidget(newLineBadge_);
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("keypadSummary"));
  summary_->setWordWrap(true);
  theme::apply(summary_, theme::TextStyle::bodySmall, theme::muted);
  // The name keypadTotal goes to the box around the total here, while on the phone the amount
  // itself has it. The box's style sheet selects by that name.
  total_->setObjectName(QStringLiteral("billTotal"));
  save_->setMinimumHeight(52);

  // The bill column.
  billColumn_ = new QWidget(this);
  billColumn_->setObjectName(QStringLiteral("tabletBill"));
  auto* col = new QVBoxLayout(billColumn_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(editBar_);
  // A widget and not plain layout spacing, so that the gap can disappear when no saved bill is
  // being edited.
  editGap_ = new QWidget;
  editGap_->setFixedHeight(8);
  col->addWidget(editGap_);
  auto* farmerBar = new QHBoxLayout;
  farmerBar->setContentsMargins(0, 4, 0, 4);
  farmerBar->setSpacing(8);
  farmerBar->addWidget(farmerRow_, 1);
  farmerBar->addWidget(dateButton_);
  farmerBar->addWidget(newSale_);
  col->addLayout(farmerBar);
  col->addWidget(hints_);
  col->addSpacing(8);
  col->addWidget(undoBar_);
  col->addSpacing(4);
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("tabletLines"));
  panel->setStyleSheet(
      QStringLiteral("#tabletLines { background: white; border: 1px solid #E4E6EA; border-radius: 20px; } "
                     "#tabletLines > QScrollArea, #linesHost { background: transparent; }"));
  auto* pl = new QVBoxLayout(panel);
  pl->setContentsMargins(2, 2, 2, 2);
  pl->addWidget(lines_);
  col->addWidget(panel, 1);

  // The side panel of totals.
  sidePanel_ = new QFrame(this);
  sidePanel_->setObjectName(QStringLiteral("tabletFooter"));
  sidePanel_->setStyleSheet(QStringLiteral("#tabletFooter { background: white; border-radius: 20px; }"));
  auto* side = new QVBoxLayout(sidePanel_);
  side->setContentsMargins(12, 12, 12, 12);
  side->setSpacing(0);
  auto* netBox = new QFrame;
  netBox->setObjectName(QStringLiteral("tabletNetBox"));
  netBox->setStyleSheet(QStringLiteral("#tabletNetBox { background: #F0F1F3; border-radius: 12px; }"));
  auto* nb = new QVBoxLayout(netBox);
  nb->setContentsMargins(12, 8, 12, 8);
  nb->setSpacing(0);
  netLabel_ = new QLabel;
  theme::apply(netLabel_, theme::TextStyle::labelMedium, theme::muted);
  nb->addWidget(netLabel_);
  netValue_ = new QLabel;
  netValue_->setObjectName(QStringLiteral("tabletNet"));
  theme::apply(netValue_, theme::TextStyle::titleMedium);
  nb->addWidget(netValue_);
  side->addWidget(netBox);
  side->addSpacing(8);
  totalBox_ = new QFrame;
  totalBox_->setObjectName(QStringLiteral("keypadTotal"));
  // Listens on the whole box, so a release on one of the labels counts too when the label passes
  // it up to its parent.
  totalBox_->installEventFilter(this);
  auto* tb = new QVBoxLayout(totalBox_);
  tb->setContentsMargins(12, 8, 12, 8);
  tb->setSpacing(0);
  totalLabel_ = new QLabel;
  theme::apply(totalLabel_, theme::TextStyle::labelMedium, theme::muted);
  tb->addWidget(totalLabel_);
  tb->addWidget(total_);
  tb->addWidget(roundOff_);
  tb->addWidget(summary_);
  side->addWidget(totalBox_);
  side->addStretch(1);
  side->addWidget(paidChip_, 0, Qt::AlignLeft);
  // A widget for the same reason as editGap_: it goes away when the paid mode is later.
  accountGap_ = new QWidget;
  accountGap_->setFixedHeight(8);
  side->addWidget(accountGap_);
  side->addWidget(accountChip_, 0, Qt::AlignLeft);
  side->addSpacing(8);
  side->addWidget(save_);

  // The keys panel.
  keysPanel_ = new QWidget(this);
  keysPanel_->setObjectName(QStringLiteral("tabletKeys"));
  auto* kc = new QVBoxLayout(keysPanel_);
  kc->setContentsMargins(0, 0, 0, 0);
  kc->setSpacing(0);
  // Spare height collects at the top, which keeps the keys at the bottom of the panel.
  kc->addStretch(1);
  auto* readout = new QFrame;
  readout->setObjectName(QStringLiteral("tabletReadout"));
  readout->setStyleSheet(QStringLiteral("#tabletReadout { background: white; border-radius: 14px; }"));
  readout->setFixedHeight(48);
  auto* ro = new QVBoxLayout(readout);
  ro->setContentsMargins(12, 2, 12, 2);
  ro->addWidget(displayRow_);
  ro->addWidget(editingRow_);
  boxValue_->setFont(theme::font(theme::TextStyle::headlineSmall));
  kc->addWidget(readout);
  kc->addSpacing(8);
  kc->addWidget(grid_);
  kc->addSpacing(8);
  keyRows_ = new QWidget;
  auto* rows = new QGridLayout(keyRows_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  clearKey_ = new KeypadKey(QString());
  clearKey_->setObjectName(QStringLiteral("keyClear"));
  // With its size hint ignored, the key takes the size of its grid cell, and a long translated
  // word cannot widen the column.
  clearKey_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  connect(clearKey_, &QAbstractButton::clicked, this, [this] { input_.clearTyped(); });
  // The fourth column from top to bottom, one key for each row of digits.
  KeypadKey* ends[4] = {backKey_, rupee_, bag_, clearKey_};
  for (int r = 0; r < 4; ++r) {
    // Row 2, column 1 takes digit key 2 * 3 + 1 = 7, the same reading order as on the phone.
    for (int c = 0; c < 3; ++c) rows->addWidget(digitKeys_[static_cast<size_t>(r * 3 + c)], r, c);
    rows->addWidget(ends[r], r, 3);
  }
  kc->addWidget(keyRows_);
  // Must come last, since it uses all three panels, the item grid and keyRows_.
  place();
}

// One key height, cut to whole pixels, sets both blocks of keys. For a height of 52 the item grid
// gets 2 * 52 + 6 = 110, two rows and one gap, and the digits 4 * 52 + 18 = 226, four rows and
// three gaps of 6. A change to either spacing or row count has to be made here as well.
void KeypadTabletLayout::place() {
  const TabletMetrics m = tabletMetrics(size());
  const int k = static_cast<int>(m.k);
  billColumn_->setGeometry(m.bill);
  sidePanel_->setGeometry(m.side);
  keysPanel_->setGeometry(m.keys);
  grid_->setFixedHeight(2 * k + 6);
  keyRows_->setFixedHeight(4 * k + 18);
}

void KeypadTabletLayout::resizeEvent(QResizeEvent* e) {
  KeypadLayout::resizeEvent(e);
  place();
}

// The row count and the gap must agree with the grid height that place() sets.
KeypadLayout::GridShape KeypadTabletLayout::gridShape() const {
  // 2 rows in pages three columns wide, 6 apart.
  return {2, 3, 6, &tabletGridColumns, &tabletGridIndex};
}

QString KeypadTabletLayout::lineStyle(bool selected, int64_t lineId) const {
  return selected ? QStringLiteral(
                        "QFrame#selectedLine { background: #F0F1F3; border: 1px solid #7C818B; "
                        "border-radius: 14px; }")
                  : QStringLiteral(
                        "QFrame#line%1 { background: white; border: 1px solid #E4E6EA; "
                        "border-radius: 14px; }")
                        .arg(lineId);
}

void KeypadTabletLayout::refreshOwnBars(const PurchaseDraft& D, bool otherDay) {
  const AppLocalizations& t = l10nOf(this);
  // The date is read only when otherDay is true, so the caller must pass true only for a draft
  // that has a date.
  dateButton_->setText(otherDay ? format::fmtDate(fmtOf(this), *D.date) : t.today());
  newSale_->setText(t.sale());
  // %1 is the border colour and %2 the background. Another day gets the amber pair, so that a bill
  // not dated today stands out.
  const QString chip = QStringLiteral(
      "QToolButton { border-radius: 20px; padding: 0 14px; border: 1px solid %1; "
      "background: %2; color: #1A1A1A; }");
  dateButton_->setStyleSheet(otherDay ? chip.arg(QStringLiteral("#D97706"), QStringLiteral("#FEF3C7"))
                                      : chip.arg(QStringLiteral("#E4E6EA"), QStringLiteral("white")));
  newSale_->setStyleSheet(chip.arg(QStringLiteral("#E4E6EA"), QStringLiteral("white")));
  newSale_->setIcon(icons::icon(icons::northEast, theme::ink, 18));
  // The gap belongs to the edit bar and shows only for a draft that has a bill id.
  editGap_->setVisible(D.billId.has_value());
}

// Runs on each refresh and sets everything again, including fixed words, so a change of language
// needs no separate path here.
void KeypadTabletLayout::refreshOwnPanel(const PurchaseDraft& D, PaidMode mode, const QString& owed,
                                         bool keysMakeALine) {
  const AppLocalizations& t = l10nOf(this);
  const bool typingTotal = input_.typingTotal();
  newLineBadge_->setText(t.kpNewLine());
  newLineBadge_->setVisible(keysMakeALine);
  summary_->setText(owed);
  // An empty label would still take up space in the total box, so it is hidden when nothing is
  // owed.
  summary_->setVisible(!owed.isEmpty());
  netLabel_->setText(t.kpNetWt());
  netValue_->setText(format::kg(fmtOf(this), D.totalKg()));
  totalLabel_->setText(t.kpBillTotal());
  // The thicker dark border marks that the keys now type into the total; otherwise the box keeps a
  // thin green one.
  totalBox_->setStyleSheet(typingTotal
                               ? QStringLiteral("#keypadTotal { background: #F0FDF4; border: 2px solid #1A1A1A; "
                                                "border-radius: 14px; }")
                               : QStringLiteral("#keypadTotal { background: #F0FDF4; border: 1px solid #16A34A; "
                                                "border-radius: 14px; }"));
  totalBox_->setProperty("totalMode", typingTotal);
  accountGap_->setVisible(mode != PaidMode::later);
  clearKey_->setText(t.kpClear());
}

// The release is not consumed here: rounding is toggled, then the base class decides whether the
// event goes on.
bool KeypadTabletLayout::eventFilter(QObject* o, QEvent* e) {
  if (o == totalBox_ && e->type() == QEvent::MouseButtonRelease) input_.toggleRounding();
  return KeypadLayout::eventFilter(o, e);
}

}  // namespace kestrava
