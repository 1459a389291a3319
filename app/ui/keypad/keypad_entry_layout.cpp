// The keypad screen's widgets and their refresh from the draft and the ledger.
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "root/book_generation.h"
#include "ui/app_window.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/keypad/keypad_entry_screen.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/screen_factory.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

constexpr char16_t kBackspaceGlyph = 0xe14a;
constexpr char16_t kCalendarGlyph = 0xe935;
constexpr char16_t kEditCalendarGlyph = 0xe742;
constexpr char16_t kNorthEastGlyph = 0xf1e1;
constexpr char16_t kScaleGlyph = 0xeb5f;
constexpr char16_t kHistoryGlyph = 0xe889;

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool onSameDay(const DateTime& a, const DateTime& b) {
  const DateTime la = a.toLocal(), lb = b.toLocal();
  return la.year() == lb.year() && la.month() == lb.month() && la.day() == lb.day();
}

QToolButton* iconButton(const char* name, char16_t glyph, int width) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(icons::icon(glyph, theme::ink, 22));
  b->setFixedSize(width, 40);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A name of one word on one line, else its first half of the words over the rest.
QString nameLines(const QString& name) {
  const QStringList w = name.split(QLatin1Char(' '));
  if (w.size() < 2) return name;
  const int first = (static_cast<int>(w.size()) + 1) / 2;
  return w.mid(0, first).join(QLatin1Char(' ')) + QLatin1Char('\n') + w.mid(first).join(QLatin1Char(' '));
}

// One line of the bill: a tap selects it, a hold opens its form, a drag from its end towards its
// start removes it.
class LineRowFrame : public QFrame {
 public:
  std::function<void()> onTap, onSwipe, onHold;
  LineRowFrame() : hold_(new QTimer(this)) {
    hold_->setSingleShot(true);
    hold_->setInterval(500);
    connect(hold_, &QTimer::timeout, this, [this] {
      held_ = true;
      dragging_ = false;
      setContentsMargins(0, 0, 0, 0);
      if (onHold) onHold();
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    start_ = e->position().toPoint();
    dragging_ = true;
    held_ = false;
    hold_->start();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    const int dx = e->position().toPoint().x() - start_.x();
    if (std::abs(dx) >= 8) hold_->stop();
    setContentsMargins(0, 0, std::max(0, -dx), 0);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    hold_->stop();
    if (!dragging_ || held_) return;
    dragging_ = false;
    setContentsMargins(0, 0, 0, 0);
    const int dx = e->position().toPoint().x() - start_.x();
    if (dx < -width() / 3) {
      if (onSwipe) QTimer::singleShot(0, this, onSwipe);
    } else if (std::abs(dx) < 8 && onTap) {
      QTimer::singleShot(0, this, onTap);
    }
  }

 private:
  QTimer* hold_;
  QPoint start_;
  bool dragging_ = false;
  bool held_ = false;
};

}  // namespace

void KeypadEntryScreen::build() {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  editBar_ = new QWidget;
  editBar_->setObjectName(QStringLiteral("tabletEditBar"));
  editBar_->setAttribute(Qt::WA_StyledBackground);
  editBar_->setStyleSheet(QStringLiteral("#tabletEditBar { background: #FEF3C7; }"));
  auto* eb = new QHBoxLayout(editBar_);
  eb->setContentsMargins(16, 4, 8, 4);
  editText_ = new QLabel;
  eb->addWidget(editText_, 1);
  cancelEdit_ = new QPushButton;
  cancelEdit_->setObjectName(QStringLiteral("cancelEdit"));
  cancelEdit_->setFocusPolicy(Qt::NoFocus);
  connect(cancelEdit_, &QPushButton::clicked, this, [this] { gen_.purchasePanel().endEdit(); });
  eb->addWidget(cancelEdit_);
  col->addWidget(editBar_);

  auto* farmerBar = new QHBoxLayout;
  farmerBar->setContentsMargins(12, 6, 8, 6);
  farmerRow_ = new QPushButton;
  farmerRow_->setObjectName(QStringLiteral("farmerRow"));
  farmerRow_->setFocusPolicy(Qt::NoFocus);
  farmerRow_->setFlat(true);
  farmerRow_->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
  connect(farmerRow_, &QPushButton::clicked, this, [this] { pickFarmer(); });
  farmerBar->addWidget(farmerRow_, 1);
  dateButton_ = iconButton("entryDate", kCalendarGlyph, 40);
  connect(dateButton_, &QToolButton::clicked, this, [this] {
    if (draft_) pickBillDate(this, *draft_);
  });
  farmerBar->addWidget(dateButton_);
  newSale_ = iconButton("keypadNewSale", kNorthEastGlyph, 40);
  connect(newSale_, &QToolButton::clicked, this, [this] {
    if (gen_.screens().showNewSale) gen_.screens().showNewSale(this, gen_);
  });
  farmerBar->addWidget(newSale_);
  col->addLayout(farmerBar);

  hints_ = new QScrollArea;
  hints_->setObjectName(QStringLiteral("rateHints"));
  hints_->setFrameShape(QFrame::NoFrame);
  hints_->setWidgetResizable(true);
  hints_->setFixedHeight(44);
  hints_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  col->addWidget(hints_);

  undoBar_ = new QWidget;
  undoBar_->setObjectName(QStringLiteral("undoRemoveBar"));
  undoBar_->setAttribute(Qt::WA_StyledBackground);
  undoBar_->setStyleSheet(QStringLiteral("#undoRemoveBar { background: #1A1A1A; border-radius: 12px; } "
                                         "#undoRemoveBar QLabel { color: white; }"));
  auto* ub = new QHBoxLayout(undoBar_);
  ub->setContentsMargins(16, 4, 8, 4);
  undoText_ = new QLabel;
  ub->addWidget(undoText_, 1);
  undoButton_ = new QPushButton;
  undoButton_->setObjectName(QStringLiteral("undoRemove"));
  undoButton_->setFocusPolicy(Qt::NoFocus);
  connect(undoButton_, &QPushButton::clicked, this, &KeypadEntryScreen::undoRemove);
  ub->addWidget(undoButton_);
  auto* undoWrap = new QHBoxLayout;
  undoWrap->setContentsMargins(12, 0, 12, 4);
  undoWrap->addWidget(undoBar_);
  col->addLayout(undoWrap);

  lines_ = new QScrollArea;
  lines_->setObjectName(QStringLiteral("entryLines"));
  lines_->setFrameShape(QFrame::NoFrame);
  lines_->setWidgetResizable(true);
  lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* linesHost = new QWidget;
  linesHost->installEventFilter(this);
  linesBox_ = new QVBoxLayout(linesHost);
  linesBox_->setContentsMargins(0, 0, 0, 0);
  linesBox_->setSpacing(0);
  noLines_ = new QLabel;
  noLines_->setObjectName(QStringLiteral("noLines"));
  noLines_->setAlignment(Qt::AlignCenter);
  linesBox_->addWidget(noLines_, 1);
  linesBox_->addStretch(1);
  lines_->setWidget(linesHost);
  col->addWidget(lines_, 1);

  // The bottom panel.
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("keypadPanel"));
  panel->setStyleSheet(QStringLiteral("#keypadPanel { background: white; border-top-left-radius: 20px; "
                                      "border-top-right-radius: 20px; }"));
  auto* pc = new QVBoxLayout(panel);
  pc->setContentsMargins(12, 8, 12, 8);
  pc->setSpacing(6);

  displayRow_ = new QWidget;
  displayRow_->setFixedHeight(44);
  auto* dr = new QHBoxLayout(displayRow_);
  dr->setContentsMargins(0, 0, 0, 0);
  displayLead_ = new QHBoxLayout;
  dr->addLayout(displayLead_);
  dr->addStretch(1);
  figure_ = new QLabel;
  figure_->setObjectName(QStringLiteral("keypadDisplay"));
  figure_->setFont(theme::font(theme::TextStyle::headlineMedium));
  figure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figure_->installEventFilter(this);
  dr->addWidget(figure_);
  unit_ = new QLabel;
  dr->addWidget(unit_);
  pc->addWidget(displayRow_);

  editingRow_ = new QWidget;
  editingRow_->setFixedHeight(44);
  auto* er = new QHBoxLayout(editingRow_);
  er->setContentsMargins(0, 0, 0, 0);
  boxValue_ = new QLabel;
  boxValue_->setObjectName(QStringLiteral("boxReadoutValue"));
  boxValue_->setFont(theme::font(theme::TextStyle::headlineSmall));
  er->addWidget(boxValue_);
  editingTag_ = new QLabel;
  theme::apply(editingTag_, theme::TextStyle::labelMedium, theme::muted);
  er->addWidget(editingTag_, 1);
  leaveBox_ = new QPushButton;
  leaveBox_->setObjectName(QStringLiteral("leaveBox"));
  leaveBox_->setFocusPolicy(Qt::NoFocus);
  connect(leaveBox_, &QPushButton::clicked, this, &KeypadEntryScreen::leaveBox);
  er->addWidget(leaveBox_);
  pc->addWidget(editingRow_);

  auto* footer = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("keypadSummary"));
  theme::apply(summary_, theme::TextStyle::bodySmall, theme::muted);
  left->addWidget(summary_);
  roundOff_ = new RoundOffLine(0, false);
  left->addWidget(roundOff_);
  total_ = new AmountText(0, theme::owesGreen, theme::TextStyle::headlineSmall);
  total_->setObjectName(QStringLiteral("keypadTotal"));
  total_->installEventFilter(this);
  left->addWidget(total_);
  footer->addLayout(left, 1);
  paidChip_ = new PillChip(QString());
  paidChip_->setObjectName(QStringLiteral("paidChip"));
  paidChip_->setFocusPolicy(Qt::NoFocus);
  connect(paidChip_, &QAbstractButton::clicked, this, &KeypadEntryScreen::cyclePaid);
  footer->addWidget(paidChip_);
  accountChip_ = new AccountChip(ledger_, draft_->state().paidWith, /*hideIcon=*/true);
  connect(accountChip_, &AccountChip::clicked, this, [this] { choosePaidWith(); });
  footer->addWidget(accountChip_);
  save_ = new QPushButton;
  save_->setObjectName(QStringLiteral("keypadSave"));
  save_->setMinimumHeight(40);
  save_->setFocusPolicy(Qt::NoFocus);
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!saving_) save();
  });
  footer->addWidget(save_);
  pc->addLayout(footer);

  // The keypad: a digit block of 3 parts and a key block of 2, 204 high.
  auto* pad = new QWidget;
  pad->setFixedHeight(204);
  auto* pr = new QHBoxLayout(pad);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(4);
  auto* digits = new QGridLayout;
  digits->setSpacing(4);
  const char* labels[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {".", "0", "00"}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QString l = QString::fromLatin1(labels[r][c]);
      auto* k = new KeypadKey(l);
      k->setObjectName(QStringLiteral("key") + l);
      k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      connect(k, &QAbstractButton::clicked, this, [this, l] { key(l); });
      digits->addWidget(k, r, c);
      digitKeys_.push_back(k);
    }
  }
  pr->addLayout(digits, 3);
  auto* keys = new QVBoxLayout;
  keys->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(4);
  backKey_ = new KeypadKey(QString(), false, kBackspaceGlyph);
  backKey_->setObjectName(QStringLiteral("keyBackspace"));
  connect(backKey_, &QAbstractButton::clicked, this, [this] { backspace(false); });
  connect(backKey_, &KeypadKey::longPressed, this, [this] { backspace(true); });
  rupee_ = new KeypadKey(QString::fromUtf8("\u20B9"));
  rupee_->setObjectName(QStringLiteral("keyRupee"));
  connect(rupee_, &QAbstractButton::clicked, this, &KeypadEntryScreen::rupeeKey);
  bag_ = new KeypadKey(QString());
  bag_->setObjectName(QStringLiteral("keyBag"));
  connect(bag_, &QAbstractButton::clicked, this, &KeypadEntryScreen::bagKey);
  for (KeypadKey* k : {backKey_, rupee_, bag_}) {
    k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    top->addWidget(k);
  }
  auto* topHost = new QWidget;
  topHost->setLayout(top);
  top->setContentsMargins(0, 0, 0, 0);
  topHost->setFixedHeight((204 - 12) / 4);
  keys->addWidget(topHost);
  grid_ = new QScrollArea;
  grid_->setObjectName(QStringLiteral("itemGrid"));
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setWidgetResizable(false);
  grid_->installEventFilter(this);
  keys->addWidget(grid_, 1);
  pr->addLayout(keys, 2);
  pc->addWidget(pad);
  col->addWidget(panel);
}

bool KeypadEntryScreen::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == figure_) tapFigure();
    else if (o == total_) toggleRounding();
    else if (o == lines_->widget() && (box_ || open_)) leaveBox();
  }
  if (o == grid_ && e->type() == QEvent::Resize) {
    gridKey_.clear();
    QTimer::singleShot(0, this, &KeypadEntryScreen::refreshGrid);
  }
  return QWidget::eventFilter(o, e);
}

void KeypadEntryScreen::refresh() {
  if (!live()) return;
  refreshBars();
  refreshLines();
  refreshPanel();
  refreshGrid();
}

void KeypadEntryScreen::refreshBars() {
  if (!live()) return;
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const PurchaseDraft& D = d();
  const LedgerState& L = ledger_.state();
  editBar_->setVisible(D.billId.has_value());
  editText_->setText(t.editPurchase() + (D.date ? QStringLiteral(" · ") + format::dayLabel(fc, *D.date) : QString()));
  cancelEdit_->setText(t.cancel());
  const Party* party = L.party(D.partyId);
  QString who = t.walkIn();
  if (party) {
    who = qs(party->name);
    if (!party->place.empty()) who += QStringLiteral(" (") + qs(party->place) + QLatin1Char(')');
  }
  farmerRow_->setText(who);
  farmerRow_->setIcon(icons::icon(party ? purchase_glyphs::person : purchase_glyphs::payments, theme::ink, 22));
  const bool otherDay = D.date && !onSameDay(*D.date, DateTime::now());
  dateButton_->setIcon(icons::icon(otherDay ? kEditCalendarGlyph : kCalendarGlyph,
                                   otherDay ? theme::oweAmber : theme::ink, 22));
  dateButton_->setToolTip(otherDay ? format::fmtDate(fc, *D.date) : t.today());
  dateButton_->setProperty("otherDay", otherDay);
  newSale_->setToolTip(t.newSale());

  // Rate hints of the party's last purchase, leaving out the bill being edited.
  std::vector<std::pair<std::string, int64_t>> hints;
  if (D.partyId) hints = farmerRateHints(*D.partyId, L.bills(), L.trades(), L.rates(), D.billId);
  hints_->setVisible(!hints.empty());
  if (!hints.empty()) {
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(12, 4, 12, 4);
    for (const auto& [itemId, rate] : hints) {
      const Item* item = L.item(itemId);
      auto* chip = new PillChip(t.kpLastTime() + (item ? format::itemName(fc, *item) : QStringLiteral("?")) +
                                    QLatin1Char(' ') + format::money(rate),
                                false, kHistoryGlyph);
      chip->setObjectName(QStringLiteral("hint") + qs(itemId));
      chip->setFocusPolicy(Qt::NoFocus);
      const std::string id = itemId;
      const int64_t r = rate;
      connect(chip, &QAbstractButton::clicked, this, [this, id, r] {
        const DraftLine* l = selectedLine();
        if (!live() || !l || l->itemId != id) {
          reject();
          return;
        }
        click();
        LineEdit e;
        e.rate = format::moneyField(r).toStdString();
        draft_->updateLine(l->id, e);
      });
      row->addWidget(chip);
    }
    row->addStretch(1);
    hints_->setWidget(host);
  }
  undoBar_->setVisible(undoRemoveShown());
  undoText_->setText(t.kpLineRemoved());
  undoButton_->setText(t.undo());
}

void KeypadEntryScreen::refreshLines() {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const PurchaseDraft& D = d();
  const LedgerState& L = ledger_.state();
  // Rows are remade on each change; old ones go once their events are done.
  for (int i = linesBox_->count() - 1; i >= 0; --i) {
    QWidget* w = linesBox_->itemAt(i)->widget();
    if (w && w != noLines_) {
      linesBox_->removeWidget(w);
      w->hide();
      w->deleteLater();
    }
  }
  noLines_->setVisible(D.lines.empty());
  noLines_->setText(showErrors_ ? t.addAtLeastOneItem() : t.kpTypeKgThenItem());
  theme::apply(noLines_, theme::TextStyle::bodyMedium, showErrors_ ? theme::error : theme::muted);
  const DateTime day = D.date ? *D.date : DateTime::now();
  int at = 0;
  for (const DraftLine& l : D.lines) {
    const int64_t id = l.id;
    const Item* item = L.item(l.itemId);
    const MarketRate* market = rateOn(l.itemId, L.rates(), day);
    const bool rateChanged = l.validRate() && market && market->rate != l.ratePaise();
    auto* frame = new LineRowFrame;
    const bool sel = selected_ == id;
    frame->setObjectName(sel ? QStringLiteral("selectedLine") : QStringLiteral("line%1").arg(id));
    frame->setProperty("lineId", QVariant::fromValue<qlonglong>(id));
    frame->setStyleSheet(sel ? QStringLiteral("QFrame#selectedLine { background: #F0F1F3; border-left: 3px solid #1A1A1A; }")
                             : QString());
    frame->onTap = [this, id] { selectLine(id); };
    frame->onSwipe = [this, id] { removeLine(id); };
    frame->onHold = [this, id] { openLineForm(id); };
    auto* fc2 = new QVBoxLayout(frame);
    fc2->setContentsMargins(12, 6, 8, 6);
    fc2->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->addWidget(new RoundIcon(kScaleGlyph, 32, l.isValid() ? QColor() : theme::error));
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    auto* title = new QLabel(item ? format::itemName(fc, *item) : QStringLiteral("?"));
    theme::apply(title, theme::TextStyle::titleSmall);
    mid->addWidget(title);
    auto* sub = new QLabel(format::weightText(fc, l.grossKg(), l.bagKg(), l.deductionPct(), l.netKg()));
    sub->setWordWrap(true);
    theme::apply(sub, theme::TextStyle::bodySmall, theme::muted);
    mid->addWidget(sub);
    row->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    auto* amount = new QLabel(format::money(D.amountOfLine(l)));
    amount->setObjectName(QStringLiteral("lineAmount%1").arg(id));
    amount->setAlignment(Qt::AlignRight);
    theme::apply(amount, theme::TextStyle::titleSmall);
    right->addWidget(amount);
    auto* rate = new QLabel(l.validRate() ? format::money(l.ratePaise()) + QStringLiteral("/") + t.kgUnit()
                                          : t.kpNoRate());
    rate->setObjectName(QStringLiteral("lineRate%1").arg(id));
    rate->setAlignment(Qt::AlignRight);
    theme::apply(rate, theme::TextStyle::bodySmall,
                 !l.validRate() ? theme::error : rateChanged ? QColor(0x1D, 0x4E, 0xD8) : theme::muted);
    right->addWidget(rate);
    row->addLayout(right);
    const bool isOpen = open_ == id;
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("lineToggle%1").arg(id));
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setIcon(icons::icon(isOpen ? purchase_glyphs::expandLess : purchase_glyphs::expandMore, theme::ink, 22));
    toggle->setToolTip(isOpen ? t.kpHideFields() : t.kpShowFields());
    connect(toggle, &QToolButton::clicked, this, [this, id] { QTimer::singleShot(0, this, [this, id] { toggleOpen(id); }); });
    row->addWidget(toggle);
    fc2->addLayout(row);
    if (isOpen) {
      auto* fields = new QWidget;
      fields->setObjectName(QStringLiteral("lineFields%1").arg(id));
      auto* fr = new QHBoxLayout(fields);
      fr->setContentsMargins(0, 0, 0, 0);
      fr->setSpacing(6);
      struct Spec { Box box; const char* name; QString label, value; bool error, changed; };
      const std::vector<Spec> specs{
          {Box::kg, "kg", t.kgUnit(), qs(l.kg), !l.validKg(), false},
          {Box::bag, "bag", t.kpBagKg(), l.bagEdited() ? qs(l.bag) : format::qty(l.ruleBag), !l.validBag(), l.bagEdited()},
          {Box::rate, "rate", t.kpRatePerKg(), l.rate.empty() ? QString() : QString::fromUtf8("\u20B9") + qs(l.rate),
           !l.validRate(), rateChanged}};
      for (const Spec& s : specs) {
        const bool active = sel && box_ == s.box;
        auto* b = new QPushButton;
        b->setObjectName(QStringLiteral("box") + QString::fromLatin1(s.name) + QString::number(id));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(36);
        b->setText(s.label + QStringLiteral("   ") + s.value + (active ? QStringLiteral("|") : QString()));
        const QString border = active ? QStringLiteral("2px solid #1A1A1A")
                               : s.error ? QStringLiteral("2px solid #DC2626")
                               : s.changed ? QStringLiteral("1px solid #1D4ED8")
                                           : QStringLiteral("1px solid #E4E6EA");
        const QString fill = s.error ? QStringLiteral("#FEF2F2") : (!s.changed || active) ? QStringLiteral("white")
                                                                                          : QStringLiteral("#EFF6FF");
        const QString ink = s.error ? QStringLiteral("#DC2626") : s.changed ? QStringLiteral("#1D4ED8")
                                                                            : QStringLiteral("#1A1A1A");
        b->setStyleSheet(QStringLiteral("QPushButton { border: %1; background: %2; color: %3; border-radius: 8px; }")
                             .arg(border, fill, ink));
        b->setProperty("error", s.error);
        b->setProperty("changed", s.changed);
        b->setProperty("active", active);
        const Box which = s.box;
        connect(b, &QPushButton::clicked, this,
                [this, id, which] { QTimer::singleShot(0, this, [this, id, which] { pickBox(id, which); }); });
        fr->addWidget(b);
      }
      fc2->addWidget(fields);
    }
    linesBox_->insertWidget(at++, frame);
  }
}

void KeypadEntryScreen::refreshPanel() {
  const AppLocalizations& t = l10nOf(this);
  const PurchaseDraft& D = d();
  const LedgerState& L = ledger_.state();
  const PaidMode mode = paidModeOf(D);
  const DraftLine* bl = boxLine();
  displayRow_->setVisible(!bl);
  editingRow_->setVisible(bl != nullptr);
  if (bl) {
    const Item* item = L.item(bl->itemId);
    const QString name = item ? format::itemName(fmtOf(this), *item) : QStringLiteral("?");
    QString value, unit;
    switch (*box_) {
      case Box::rate: value = QString::fromUtf8("\u20B9") + qs(bl->rate); unit = t.kpRatePerKg(); break;
      case Box::bag: value = qs(bl->bag) + QLatin1Char(' ') + t.kgUnit(); unit = t.kpBagKg(); break;
      case Box::kg: value = qs(bl->kg) + QLatin1Char(' ') + t.kgUnit(); unit = t.kgUnit(); break;
    }
    boxValue_->setText(value);
    editingTag_->setText(t.kpEditing() + name + QStringLiteral(" · ") + unit);
    leaveBox_->setText(t.kpNew());
  }
  // What goes before the figure.
  while (QLayoutItem* it = displayLead_->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete it;
  }
  if (typingTotal_) {
    auto* chip = new PillChip(t.exact());
    chip->setObjectName(QStringLiteral("exactChip"));
    chip->setFocusPolicy(Qt::NoFocus);
    connect(chip, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, &KeypadEntryScreen::exact); });
    displayLead_->addWidget(chip);
  } else if (paying() && D.restChoice()) {
    const QString x = format::money(D.rest());
    auto* chip = new PillChip(D.keepPending ? t.pending() + QLatin1Char(' ') + x : t.kpRoundOffSpace() + x,
                              !D.keepPending);
    chip->setObjectName(QStringLiteral("restChoice"));
    chip->setFocusPolicy(Qt::NoFocus);
    connect(chip, &QAbstractButton::clicked, this, [this] {
      QTimer::singleShot(0, this, [this] {
        if (!live()) return;
        click();
        draft_->setKeepPending(!d().keepPending);
      });
    });
    displayLead_->addWidget(chip);
  } else if (!ratesMissing(L.items(), L.rates(), DateTime::now()).empty()) {
    auto* b = new QPushButton(icons::icon(0xe88e, theme::muted, 16), t.kpRatesNotSet());
    b->setObjectName(QStringLiteral("ratesNotSet"));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("color: #7C818B; font-size: 11px;"));
    connect(b, &QPushButton::clicked, this, [this] {
      if (gen_.screens().showTodaysRates) gen_.screens().showTodaysRates(this, gen_, true);
    });
    displayLead_->addWidget(b);
  }
  if (typingTotal_) {
    figure_->setText(t.total() + QStringLiteral(" \u20B9") + (typedTotal_.isEmpty() ? format::moneyField(D.total()) : typedTotal_) +
                     QStringLiteral("|"));
    unit_->clear();
  } else if (paying()) {
    figure_->setText(t.paid() + QString::fromUtf8(" \u20B9") + qs(D.paid) + QStringLiteral("|"));
    unit_->clear();
  } else {
    figure_->setText(typed_ + QStringLiteral("|"));
    unit_->setText(t.kgUnit());
  }

  QString sum = format::kg(fmtOf(this), D.totalKg());
  if (D.extra() > 0) sum += QStringLiteral(" · ") + t.extraToBalance(format::money(D.extra()));
  else if (mode != PaidMode::full) sum += QStringLiteral(" · ") + t.pending() + QLatin1Char(' ') + format::money(D.pending());
  summary_->setText(sum);
  roundOff_->setValues(D.roundOff(), D.roundOffReset);
  total_->setAmount(D.total());
  QString label = t.full();
  if (mode == PaidMode::later) label = t.kpLater();
  if (mode == PaidMode::part) {
    label = t.kpPart();
    if (!D.paid.empty()) label += QLatin1Char(' ') + format::money(parseMoney(D.paid).value_or(0));
  }
  paidChip_->setLabel(label);
  paidChip_->setSelected(mode != PaidMode::full);
  accountChip_->setVisible(mode != PaidMode::later);
  accountChip_->setRows(D.paidWith);
  save_->setText(t.save());
  const bool payBad = !D.validPaid() || !splitRows(D.paidAmount(), D.paidWith);
  const bool red = showErrors_ && payBad;
  save_->setProperty("error", red);
  save_->setStyleSheet(red ? QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 12px; padding: 0 16px; }")
                           : QStringLiteral("QPushButton { background: #1A1A1A; color: white; border-radius: 12px; padding: 0 16px; }"));
  bag_->setText(t.kpBag());
  backKey_->setAccessibleName(t.kpBackspace());
  rupee_->setAccessibleName(t.kpSetRate());
}

void KeypadEntryScreen::refreshGrid() {
  if (!live()) return;
  const LedgerState& L = ledger_.state();
  const std::vector<Item> items = keypadItems(L.items(), L.purchaseCounts());
  const auto fc = fmtOf(this);
  QString key = QString::number(grid_->width()) + QLatin1Char('/') + QString::number(grid_->height());
  for (const Item& i : items) key += QLatin1Char('|') + qs(i.id) + QLatin1Char(':') + format::itemName(fc, i);
  if (key == gridKey_) return;
  gridKey_ = key;
  const int n = static_cast<int>(items.size());
  const int cols = keypadGridColumns(n);
  const int W = std::max(40, grid_->viewport()->width());
  const int H = std::max(30, grid_->viewport()->height());
  const int colW = static_cast<int>(cols > 2 ? (W - 4) / 2.3 : (W - 4) / 2.0);
  const int rowH = (H - 8) / 3;
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("itemGridHost"));
  host->resize(n == 0 ? W : cols * colW + (cols - 1) * 4, H);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < 3; ++r) {
      const int idx = keypadGridIndex(c, r);
      if (idx >= n) continue;
      const Item& item = items[static_cast<size_t>(idx)];
      auto* k = new KeypadKey(nameLines(format::itemName(fc, item)), /*dark=*/true, std::nullopt, host);
      k->setObjectName(QStringLiteral("item") + qs(*item.code));
      k->setProperty("column", c);
      k->setProperty("row", r);
      k->setFont(theme::font(theme::TextStyle::labelMedium));
      k->setGeometry(c * (colW + 4), r * (rowH + 4), colW, rowH);
      const std::string id = item.id;
      connect(k, &QAbstractButton::clicked, this, [this, id] { addItem(id); });
    }
  }
  grid_->setHorizontalScrollBarPolicy(cols > 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  if (QWidget* old = grid_->takeWidget()) old->deleteLater();
  grid_->setWidget(host);
}

}  // namespace kestrava
