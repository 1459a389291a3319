#include "ui/purchase/purchase_entry.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "domain/market_rates.h"
#include "domain/number_text.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/drag_scroll.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/two_row_chips.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/focus_ring.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/overlay_host.h"
#include "ui/purchase/bill_date_picker.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/purchase/purchase_save.h"
#include "ui/purchase/scroll_bars.h"
#include "ui/save_keys.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

bool sameLocalDay(const DateTime& a, const DateTime& b) {
  const DateTime la = a.toLocal(), lb = b.toLocal();
  return la.year() == lb.year() && la.month() == lb.month() && la.day() == lb.day();
}

}  // namespace

// ---- PurchaseEntry ----

PurchaseEntry::PurchaseEntry(BookGeneration& gen, PurchaseDraftCubit& draft, PurchaseEntryOptions options,
                             QWidget* parent)
    : QWidget(parent), gen_(gen), ledger_(gen.ledger()), draft_(&draft), opts_(std::move(options)) {
  setObjectName(QStringLiteral("PurchaseEntry"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  setStyleSheet(slimScrollBars());
  // The party, the code box and the chips stay in view; only the lines scroll between them and
  // the footer, so a short window still shows the bill's head and its total together.
  outer->addWidget(buildHead());
  outer->addWidget(buildLines(), 1);
  outer->addWidget(buildFooter());
  // The party list, drawn over the form below the field.
  popup_ = new FarmerPopup(farmerField_, ledger_, this);
  connect(popup_, &FarmerPopup::picked, this, [this](const FarmerOption& option) { pickFarmer(option); });
  addFormKeys(this);
  followChanges(draft);
  retranslate();
  refresh();
  if (opts_.focusFarmer) QTimer::singleShot(0, this, &PurchaseEntry::focusFarmer);
}

PurchaseEntry::~PurchaseEntry() = default;

QWidget* PurchaseEntry::buildHead() {
  auto* top = new QWidget;
  top->setObjectName(QStringLiteral("entryTop"));
  auto* col = new QVBoxLayout(top);
  // No margin below: the lines under the head keep the focus ring's room at their top. The chip
  // strip keeps that room round its chips, which the closer rows of the panel give back.
  col->setContentsMargins(16, 6, 16, 0);
  col->setSpacing(opts_.wide ? 4 : 8);
  col->addLayout(buildPartyRow());
  buildCodeBox(col);
  // The item chips; refreshChips makes them.
  chipsBox_ = new QVBoxLayout;
  chipsBox_->setContentsMargins(0, 0, 0, 0);
  col->addLayout(chipsBox_);
  return top;
}

QHBoxLayout* PurchaseEntry::buildPartyRow() {
  // The search for a party until the draft has one, then that party; the date beside either.
  auto* partyRow = new QHBoxLayout;
  partyRow->setSpacing(8);
  partyRow->addWidget(buildFarmerBox(), 1);
  partyRow->addWidget(buildPartyBox(), 1);
  dateChip_ = new PillChip(QString(), false, icons::calendar);
  dateChip_->setObjectName(QStringLiteral("dateChip"));
  // Out of the Tab order: a stray Space and a typed day would change the bill's date unseen. The
  // keyboard has its own key for it, named in the tooltip.
  dateChip_->setFocusPolicy(Qt::NoFocus);
  partyRow->addWidget(dateChip_, 0, Qt::AlignBottom);
  connect(dateChip_, &QAbstractButton::clicked, this, &PurchaseEntry::pickDate);
  return partyRow;
}

QWidget* PurchaseEntry::buildFarmerBox() {
  farmerBox_ = new QWidget;
  auto* fcol = new QVBoxLayout(farmerBox_);
  fcol->setContentsMargins(0, 0, 0, 0);
  fcol->setSpacing(2);
  farmerLabel_ = new QLabel;
  theme::apply(farmerLabel_, theme::TextStyle::bodySmall);
  fcol->addWidget(farmerLabel_);
  farmerField_ = new QLineEdit;
  farmerField_->setObjectName(QStringLiteral("farmerField"));
  farmerField_->addAction(icons::icon(purchase_glyphs::search, theme::muted, 20), QLineEdit::LeadingPosition);
  farmerField_->installEventFilter(this);
  fcol->addWidget(farmerField_);
  walkInHint_ = new QLabel;
  walkInHint_->setObjectName(QStringLiteral("walkInHint"));
  theme::apply(walkInHint_, theme::TextStyle::bodySmall);
  if (opts_.wide) {
    // Inside the field at its right end.
    walkInHint_->setParent(farmerField_);
    walkInHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else {
    fcol->addWidget(walkInHint_);
  }
  connect(farmerField_, &QLineEdit::textEdited, this, &PurchaseEntry::farmerEdited);
  return farmerBox_;
}

QWidget* PurchaseEntry::buildPartyBox() {
  partyBox_ = new QWidget;
  auto* pcol = new QVBoxLayout(partyBox_);
  pcol->setContentsMargins(0, 0, 0, 0);
  pcol->setSpacing(2);
  partyLabel_ = new QLabel;
  theme::apply(partyLabel_, theme::TextStyle::bodySmall);
  pcol->addWidget(partyLabel_);
  auto* prow = new QHBoxLayout;
  partyField_ = new QLineEdit;
  partyField_->setObjectName(QStringLiteral("partyField"));
  partyField_->setReadOnly(true);
  prow->addWidget(partyField_, 1);
  clearParty_ = new QToolButton;
  clearParty_->setObjectName(QStringLiteral("clearParty"));
  clearParty_->setIcon(icons::icon(icons::close, theme::ink, 20));
  clearParty_->setAutoRaise(true);
  prow->addWidget(clearParty_);
  pcol->addLayout(prow);
  connect(clearParty_, &QToolButton::clicked, this, [this] {
    if (!live()) return;
    draft_->setParty(std::nullopt);
    QTimer::singleShot(0, this, &PurchaseEntry::focusFarmer);
  });
  return partyBox_;
}

void PurchaseEntry::buildCodeBox(QVBoxLayout* col) {
  codeLabel_ = new QLabel;
  theme::apply(codeLabel_, theme::TextStyle::bodySmall);
  col->addWidget(codeLabel_);
  code_ = new CodeBox;
  col->addWidget(code_);
  // The help button and "Add" stand inside the box at its right end.
  auto* inside = new QHBoxLayout(code_);
  inside->setContentsMargins(0, 0, 6, 0);
  inside->setSpacing(2);
  inside->addStretch(1);
  help_ = new CodeHelp(this);
  inside->addWidget(help_);
  add_ = makeButton(QString(), "text", QStringLiteral("codeAdd"));
  add_->setFocusPolicy(Qt::StrongFocus);
  inside->addWidget(add_);
  codeErrors_ = new QLabel;
  codeErrors_->setObjectName(QStringLiteral("codeErrors"));
  codeErrors_->setWordWrap(true);
  theme::apply(codeErrors_, theme::TextStyle::bodySmall, theme::error);
  // At most three lines.
  codeErrors_->setMaximumHeight(QFontMetrics(codeErrors_->font()).lineSpacing() * 3 + 2);
  col->addWidget(codeErrors_);
  // The lines understood so far, as chips below the box.
  preview_ = new QWidget;
  preview_->setObjectName(QStringLiteral("codePreview"));
  previewFlow_ = new FlowLayout(preview_, 8);
  col->addWidget(preview_);
  connect(code_, &QLineEdit::returnPressed, this, &PurchaseEntry::addCodes);
  connect(add_, &QPushButton::clicked, this, &PurchaseEntry::addCodes);
  connect(code_, &CodeBox::entryChanged, this, &PurchaseEntry::refreshCode);
  // The text is the draft's, so the panel of every tab and the side sheet show one and the same.
  connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (live()) draft_->setCode(text.toStdString());
  });
}

QScrollArea* PurchaseEntry::buildLines() {
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("entryScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("entryContent"));
  auto* linesCol = new QVBoxLayout(content);
  linesCol->setContentsMargins(16, 0, 16, 8);
  linesCol->setSpacing(0);
  // The column grows with its lines and scrolls; it is never squeezed to the view's height.
  linesCol->setSizeConstraint(QLayout::SetMinimumSize);
  FocusRing::makeRoom(content);
  noLines_ = new QLabel;
  noLines_->setObjectName(QStringLiteral("noLinesHint"));
  linesCol->addWidget(noLines_);
  // One editor per line; refreshLines makes them.
  linesBox_ = new QVBoxLayout;
  linesBox_->setSpacing(0);
  linesCol->addLayout(linesBox_);
  linesCol->addStretch(1);
  scroll_->setWidget(content);
  return scroll_;
}

EntryFooter* PurchaseEntry::buildFooter() {
  footer_ = new EntryFooter(ledger_);
  connect(footer_, &EntryFooter::saveClicked, this, [this] {
    // A click is meant: an empty bill says what it lacks.
    quietEmptySave_ = false;
    startSave();
  });
  connect(footer_, &EntryFooter::paidEdited, this, [this](const QString& s) {
    if (live()) draft_->setPaid(s.toStdString());
  });
  connect(footer_, &EntryFooter::fullTapped, this, &PurchaseEntry::toggleFull);
  connect(footer_, &EntryFooter::keepPendingChosen, this, [this](bool pending) {
    if (live()) draft_->setKeepPending(pending);
  });
  connect(footer_, &EntryFooter::totalTapped, this, [this] { typeTotal(); });
  connect(footer_, &EntryFooter::accountTapped, this, [this] { choosePaidWith(); });
  return footer_;
}

void PurchaseEntry::followChanges(PurchaseDraftCubit& draft) {
  // A field reached by the keyboard is scrolled into view, in the lines and in the chip strip.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && isAncestorOf(now)) revealFocused(now);
  });
  connect(&ledger_, &StateHolderBase::changed, this, &PurchaseEntry::refresh);
  connect(&draft, &StateHolderBase::changed, this, &PurchaseEntry::refresh);
  // The date chip and the market-rate notes read today's day.
  connect(&gen_.day(), &StateHolderBase::changed, this, &PurchaseEntry::refresh);
  connect(&draft, &StateHolderBase::changed, this, [this] { quietEmptySave_ = false; });
}

void PurchaseEntry::revealFocused(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(w)) continue;
    // The whole control, not only a text field's cursor (all that ensureWidgetVisible takes in);
    // again after the frame, when a line added just now is laid out and the scroll area has had
    // its own say.
    QPointer<QScrollArea> a(area);
    QPointer<QWidget> target(w);
    auto reveal = [a, target] {
      if (!a || !target || !a->widget()) return;
      const QPoint at = target->mapTo(a->widget(), QPoint(0, 0));
      a->ensureVisible(at.x() + target->width() / 2, at.y() + target->height() / 2, target->width() / 2 + 8,
                       target->height() / 2 + 8);
    };
    reveal();
    QTimer::singleShot(0, this, [reveal, target] {
      if (target && target->hasFocus()) reveal();
    });
  }
}

QList<QWidget*> PurchaseEntry::tabStops() const {
  QList<QWidget*> all;
  auto add = [&all](QWidget* w) {
    if (w) all.append(w);
  };
  add(farmerField_);
  add(partyField_);
  add(clearParty_);
  add(code_);
  add(help_);
  add(add_);
  if (chips_) {
    // The chips in the order they stand.
    QList<QWidget*> chips;
    for (PillChip* c : chips_->findChildren<PillChip*>()) chips.append(c);
    std::stable_sort(chips.begin(), chips.end(), [this](QWidget* a, QWidget* b) {
      const QPoint pa = a->mapTo(chips_, QPoint(0, 0)), pb = b->mapTo(chips_, QPoint(0, 0));
      return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    all += chips;
  }
  if (live()) {
    for (const DraftLine& l : draft_->state().lines) {
      if (LineEditor* e = editorOf(l.id)) all += e->tabStops();
    }
  }
  all += footer_->tabStops();
  QList<QWidget*> out;
  for (QWidget* w : all) {
    if (w->isVisibleTo(const_cast<PurchaseEntry*>(this)) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
      out.append(w);
  }
  return out;
}

bool PurchaseEntry::live() const { return draft_ && !draft_->isClosed(); }

LineEditor* PurchaseEntry::editorOf(int64_t lineId) const {
  auto it = editors_.find(lineId);
  return it == editors_.end() ? nullptr : it->second;
}

void PurchaseEntry::focusFarmer() {
  if (farmerBox_->isVisible() || !partyBox_->isVisible())
    farmerField_->setFocus(Qt::OtherFocusReason);
  else
    partyField_->setFocus(Qt::OtherFocusReason);
}

void PurchaseEntry::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  farmerLabel_->setText(t.farmerLabel());
  farmerField_->setAccessibleName(t.farmerLabel());
  walkInHint_->setText(t.walkIn());
  partyLabel_->setText(t.partyLabel());
  clearParty_->setToolTip(t.deleteLabel());
  codeLabel_->setText(t.typeWeightAndCode());
  code_->setPlaceholderText(t.codeBoxHint());
  code_->setAccessibleName(t.typeWeightAndCode());
  add_->setText(t.addCodes());
  // The typed text stops short of the buttons inside the box.
  code_->setTextMargins(0, 0, help_->sizeHint().width() + add_->sizeHint().width() + 10, 0);
  chipsKey_.clear();
}

void PurchaseEntry::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    retranslate();
    dirty_ = true;
    refresh();
  }
  QWidget::changeEvent(e);
}

void PurchaseEntry::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (dirty_) refresh();
}

void PurchaseEntry::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // A search left in a form that goes out of sight (its tab left, its sheet closed) is dropped:
  // another form on the same draft may pick the party or save the bill meanwhile, and the field
  // must come back showing the draft's party, not an old search with its list open.
  if (e->spontaneous()) return;
  if (!farmerField_->text().isEmpty()) farmerField_->clear();
  popup_->dismiss();
  if (opts_.wide) walkInHint_->setVisible(true);
}

void PurchaseEntry::refresh() {
  if (!live()) return;
  // A hidden form catches up when it is shown again.
  if (!isVisible()) {
    // What it drew from goes: it is drawn again from the book of then.
    if (!dirty_) {
      code_->letGoOfLedger();
      for (const auto& [id, e] : editors_) e->letGoOfLedger();
    }
    dirty_ = true;
    return;
  }
  dirty_ = false;
  refreshParty();
  refreshDate();
  const QString code = QString::fromStdString(draft_->state().code);
  if (code_->text() != code) code_->setText(code);
  code_->setLedger(ledger_.state());
  help_->setItems(ledger_.state().items());
  refreshChips();
  refreshLines();
  footer_->update(draft_->state(), showErrors_, saving_);
  refreshCode();
}

void PurchaseEntry::refreshParty() {
  const PurchaseDraft& d = draft_->state();
  const Party* p = ledger_.state().party(d.partyId);
  farmerBox_->setVisible(!p);
  partyBox_->setVisible(p != nullptr);
  if (p) {
    QString text = QString::fromStdString(p->name);
    if (!p->place.empty()) text += QStringLiteral(" (") + QString::fromStdString(p->place) + QLatin1Char(')');
    if (partyField_->text() != text) {
      partyField_->setText(text);
      partyField_->setCursorPosition(0);
    }
    // A search typed here is void once the draft has a party, however it got one (another form on
    // the same draft, a party's page, an Undo): it must not come back when the draft is emptied.
    if (!farmerField_->text().isEmpty()) farmerField_->clear();
    popup_->dismiss();
  }
  if (opts_.wide) {
    const QSize s = walkInHint_->sizeHint();
    walkInHint_->setGeometry(farmerField_->width() - s.width() - 14, (farmerField_->height() - s.height()) / 2,
                             s.width(), s.height());
    walkInHint_->setVisible(farmerField_->text().isEmpty());
  }
}

void PurchaseEntry::refreshDate() {
  const PurchaseDraft& d = draft_->state();
  const DateTime now = DateTime::now();
  const QString label =
      !d.date || sameLocalDay(*d.date, now) ? l10nOf(this).today() : format::fmtDate(fmtOf(this), *d.date);
  if (dateChip_->text() != label) dateChip_->setLabel(label);
  const QString tip = label + QStringLiteral(" (") + dateKey().toString(QKeySequence::NativeText) + QLatin1Char(')');
  if (dateChip_->toolTip() != tip) dateChip_->setToolTip(tip);
}

QKeySequence PurchaseEntry::dateKey() { return QKeySequence(Qt::CTRL | Qt::Key_D); }

void PurchaseEntry::pickDate() {
  if (!live() || pickingDate_) return;
  pickingDate_ = true;
  QPointer<PurchaseEntry> self(this);
  QPointer<QWidget> before(QApplication::focusWidget());
  QCoro::connect(pickBillDate(this, *draft_), this, [self, before] {
    if (!self) return;
    self->pickingDate_ = false;
    self->keepFocusIn(before);
  });
}

void PurchaseEntry::keepFocusIn(QPointer<QWidget> before) {
  // After the frame: a sheet that closed, or a control made again, has settled by then.
  QPointer<PurchaseEntry> self(this);
  QTimer::singleShot(0, this, [self, before] {
    if (!self || !self->isVisible()) return;
    QWidget* f = self->window()->focusWidget();
    // A sheet or question opened meanwhile keeps its own focus.
    if (f && (self->isAncestorOf(f) || Overlay::of(f))) return;
    // The host's title row, beside the form, is in the bill too.
    if (f && self->parentWidget() && self->parentWidget()->isAncestorOf(f)) return;
    if (before && before->isVisible() && before->isEnabled() && self->isAncestorOf(before))
      before->setFocus(Qt::OtherFocusReason);
    else
      self->code_->setFocus(Qt::OtherFocusReason);
  });
}

void PurchaseEntry::refreshCode() {
  const AppLocalizations& t = l10nOf(this);
  const CodeEntryResult r = code_->result();
  const std::vector<CodeError> shown = shownCodeErrors(code_->text().toStdU16String(), r.errors, code_->submitted());
  QStringList texts;
  for (const CodeError& e : shown) texts << codeErrorText(t, e);
  const QString errors = texts.join(QString::fromUtf8(" · "));
  if (codeErrors_->text() != errors) codeErrors_->setText(errors);
  codeErrors_->setVisible(!errors.isEmpty());
  add_->setEnabled(!code_->text().trimmed().isEmpty());
  // The lines understood so far, one chip each.
  const format::FormatContext ctx = fmtOf(this);
  QStringList labels;
  for (const CodeLine& l : r.lines) {
    QString label = itemName(this, l.item) + QLatin1Char(' ') + format::qty(l.kg) + QLatin1Char(' ') + t.kgUnit();
    if (l.rate) label += QStringLiteral(" @ ") + format::money(*l.rate);
    labels << label;
  }
  (void)ctx;
  // The chips are kept and relabelled, so typing a weight digit by digit makes no new widgets.
  while (previewChips_.size() > static_cast<size_t>(labels.size())) {
    PillChip* chip = previewChips_.back();
    previewChips_.pop_back();
    previewFlow_->removeWidget(chip);
    discardWidget(chip);
  }
  for (int i = 0; i < labels.size(); ++i) {
    if (static_cast<size_t>(i) < previewChips_.size()) {
      if (previewChips_[i]->text() != labels[i]) previewChips_[i]->setLabel(labels[i]);
      continue;
    }
    auto* chip = new PillChip(labels[i]);
    chip->setObjectName(QStringLiteral("codeLineChip"));
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setCursor(Qt::ArrowCursor);
    previewFlow_->addWidget(chip);
    chip->show();
    previewChips_.push_back(chip);
  }
  preview_->setVisible(!labels.isEmpty());
}

void PurchaseEntry::refreshChips() {
  const LedgerState& L = ledger_.state();
  QString key = l10nOf(this).localeName();
  for (const Item& i : L.items())
    key += QString::fromStdString(i.id.str() + '|' + i.nameEn + '|' + i.nameMl + '|' + i.code.value_or(std::string()) +
                                  ';');
  if (!opts_.wide) {
    for (const auto& [id, n] : L.purchaseCounts()) key += QString::fromStdString(id) + QString::number(n);
  }
  if (key == chipsKey_) return;
  chipsKey_ = key;
  if (chips_) {
    discardWidget(chips_);
    chips_ = nullptr;
  }
  std::vector<Item> items;
  if (opts_.wide) {
    for (const Item& i : L.items()) items.push_back(i);
  } else {
    items = mostPurchasedFirst(L.items(), L.purchaseCounts());
  }
  std::vector<QWidget*> chips;
  for (const Item& i : items) {
    std::optional<QString> code;
    if (i.code && !i.code->empty()) code = QString::fromStdString(*i.code);
    auto* chip = new PillChip(itemName(this, i), false, icons::add, code);
    chip->setObjectName(QStringLiteral("itemChip_") + QString::fromStdString(i.id));
    chip->setFocusPolicy(Qt::StrongFocus);
    const Item item = i;
    connect(chip, &QAbstractButton::clicked, this, [this, item] { addItem(item); });
    chips.push_back(chip);
  }
  if (opts_.wide) {
    auto* strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(8);
    for (QWidget* c : chips) row->addWidget(c);
    row->addStretch();
    FocusRing::makeRoom(inner);
    strip->setWidget(inner);
    strip->setFixedHeight(inner->sizeHint().height() + kSlimScrollBar);
    DragScroll::install(strip);
    chips_ = strip;
  } else {
    chips_ = new TwoRowChips(chips);
  }
  chips_->setObjectName(QStringLiteral("itemChips"));
  chipsBox_->addWidget(chips_);
  chips_->show();
}

LineEditor* PurchaseEntry::makeEditor(int64_t id) {
  const PurchaseDraft& d = draft_->state();
  const DraftLine* line = nullptr;
  for (const auto& l : d.lines)
    if (l.id == id) line = &l;
  auto* e = new LineEditor(*line);
  connect(e, &LineEditor::kgEdited, this, [this, id](const QString& s) {
    if (live()) draft_->updateLine(id, {.kg = s.toStdString()});
  });
  connect(e, &LineEditor::rateEdited, this, [this, id](const QString& s) {
    if (live()) draft_->updateLine(id, {.rate = s.toStdString()});
  });
  connect(e, &LineEditor::bagEdited, this, [this, id](const QString& s) {
    if (live()) draft_->updateLine(id, {.bag = s.toStdString()});
  });
  connect(e, &LineEditor::moreToggled, this, [this, id] {
    if (!live()) return;
    for (const auto& l : draft_->state().lines)
      if (l.id == id) {
        draft_->updateLine(id, {.more = !l.more});
        return;
      }
  });
  connect(e, &LineEditor::removeClicked, this, [this, id] {
    if (live()) draft_->removeLine(id);
  });
  connect(e, &LineEditor::rateSubmitted, this, [this, id] {
    if (!live()) return;
    const auto& lines = draft_->state().lines;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].id != id) continue;
      if (i + 1 < lines.size()) {
        if (LineEditor* next = editorOf(lines[i + 1].id)) next->focusKg();
      } else {
        // The last line gives the focus back to the code box, ready for the next pair.
        code_->setFocus(Qt::OtherFocusReason);
      }
      return;
    }
  });
  return e;
}

void PurchaseEntry::refreshLines() {
  const PurchaseDraft& d = draft_->state();
  const LedgerState& L = ledger_.state();
  std::set<int64_t> ids;
  for (const auto& l : d.lines) ids.insert(l.id);
  // A line going with the focus in it (its remove button, most often) hands the focus on to the
  // line that takes its place, or to the code box; never out of the bill.
  QWidget* f = window()->focusWidget();
  int focusAt = -1;
  for (const auto& [id, e] : editors_)
    if (!ids.count(id) && f && e->isAncestorOf(f)) focusAt = linesBox_->indexOf(e);
  if (focusAt >= 0) code_->setFocus(Qt::OtherFocusReason);
  for (auto it = editors_.begin(); it != editors_.end();) {
    if (!ids.count(it->first)) {
      // Taken out at once, released after the frame.
      linesBox_->removeWidget(it->second);
      discardWidget(it->second);
      it = editors_.erase(it);
    } else {
      ++it;
    }
  }
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const DraftLine& l = d.lines[i];
    LineEditor*& e = editors_[l.id];
    if (!e) e = makeEditor(l.id);
    if (linesBox_->indexOf(e) != static_cast<int>(i)) {
      linesBox_->removeWidget(e);
      linesBox_->insertWidget(static_cast<int>(i), e);
      e->show();
    }
    e->update(l, d, L, showErrors_, i + 1 == d.lines.size());
    // A thin line between two editors.
    if (e->property("divider").toBool() != (i != 0) || !e->property("divider").isValid()) {
      e->setProperty("divider", i != 0);
      e->setStyleSheet(i == 0 ? QString()
                              : QStringLiteral("QWidget#lineEditor%1 { border-top: 1px solid #ECEDF0; }").arg(l.id));
      e->setAttribute(Qt::WA_StyledBackground, i != 0);
    }
  }
  if (focusAt >= 0 && static_cast<size_t>(focusAt) < d.lines.size())
    if (LineEditor* next = editorOf(d.lines[static_cast<size_t>(focusAt)].id)) next->focusKg();
  const AppLocalizations& t = l10nOf(this);
  noLines_->setVisible(d.lines.empty());
  if (d.lines.empty()) {
    noLines_->setText(showErrors_ ? t.addAtLeastOneItem() : t.tapItemToAdd());
    theme::apply(noLines_, theme::TextStyle::bodySmall, showErrors_ ? theme::error : QColor());
  }
}

// ---- party field ----

void PurchaseEntry::farmerEdited() {
  if (opts_.wide) walkInHint_->setVisible(farmerField_->text().isEmpty());
}

bool PurchaseEntry::eventFilter(QObject* o, QEvent* e) {
  if (o == farmerField_ && e->type() == QEvent::Resize && opts_.wide) refreshParty();
  return QWidget::eventFilter(o, e);
}

QCoro::Task<> PurchaseEntry::pickFarmerImpl(FarmerOption option) {
  if (addingParty_ || !live()) co_return;
  QPointer<PurchaseEntry> self(this);
  const QString typed = farmerField_->text();
  farmerField_->clear();
  popup_->dismiss();
  std::optional<std::string> id;
  if (option.newName) {
    addingParty_ = true;
    try {
      auto task = ledger_.addParty(PartiesCompanion::insert(option.newName->toStdString()));
      id = co_await std::move(task);
    } catch (const std::exception&) {
      if (!self) co_return;
      addingParty_ = false;
      // The typed name comes back, so nothing is lost.
      farmerField_->setText(typed);
      showSnack(this, l10nOf(this).partyAddFailed());
      co_return;
    }
    if (!self) co_return;
    addingParty_ = false;
  } else if (option.party) {
    id = option.party->id;
  }
  if (!live()) co_return;
  draft_->setParty(id);
  code_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PurchaseEntry::pickFarmer(FarmerOption option) {
  try {
    auto task = pickFarmerImpl(std::move(option));
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

// ---- lines ----

void PurchaseEntry::addItem(const Item& item) {
  if (!live()) return;
  const LedgerState& L = ledger_.state();
  const auto rate = suggestedRate(item.id, L.latest(), L.bills(), L.trades());
  const int64_t id = draft_->addLine(item.id, rate);
  QTimer::singleShot(0, this, [this, id] {
    if (LineEditor* e = editorOf(id)) e->focusKg();
  });
}

void PurchaseEntry::addCodes() {
  code_->setFocus(Qt::OtherFocusReason);
  if (!live()) return;
  const LedgerState L = ledger_.state();
  code_->setLedger(L);
  const CodeEntryResult r = parseCodeEntry(code_->text().toStdU16String(), L.codes());
  if (!r.errors.empty()) {
    code_->setSubmitted(true);
    return;
  }
  if (r.lines.empty()) return;
  std::vector<DraftEntry> entries;
  for (const CodeLine& l : r.lines) {
    const auto rate = l.rate ? l.rate : suggestedRate(l.item.id, L.latest(), L.bills(), L.trades());
    entries.push_back({l.item.id, l.kg, rate});
  }
  draft_->addLines(entries);
  // Set, not cleared: that also empties the box's undo, so Ctrl+Z cannot bring back text that is
  // a line now (and Enter would add it twice).
  code_->setText(QString());
  code_->setSubmitted(false);
}

// ---- footer ----

void PurchaseEntry::toggleFull() {
  if (!live()) return;
  const bool next = !draft_->state().paidFull;
  draft_->setPaidFull(next);
  if (!next) {
    QTimer::singleShot(0, this, [this] {
      footer_->paidField()->setFocus(Qt::OtherFocusReason);
      footer_->paidField()->selectAll();
    });
  }
}

QCoro::Task<> PurchaseEntry::typeTotal() {
  try {
    if (!live() || draft_->state().lines.empty()) co_return;
    QPointer<PurchaseEntry> self(this);
    QPointer<QWidget> before(QApplication::focusWidget());
    const PurchaseDraft& d = draft_->state();
    auto task = askFinalAmount(this, d.total(), d.lineTotal());
    const auto amount = co_await std::move(task);
    if (!self) co_return;
    keepFocusIn(before);
    if (!live() || !amount) co_return;
    draft_->setTotal(*amount);
  } catch (const std::exception&) {
  }
}

QCoro::Task<> PurchaseEntry::choosePaidWith() {
  try {
    if (!live()) co_return;
    QPointer<PurchaseEntry> self(this);
    const PurchaseDraft& d = draft_->state();
    auto task = showPaidWith(this, ledger_, d.paidAmount(), d.paidWith);
    const auto rows = co_await std::move(task);
    if (!self || !live() || !rows) co_return;
    draft_->setPaidWith(*rows);
    // The chip is made again for a split; the keyboard goes on from it, not from nowhere.
    QTimer::singleShot(0, this, [this] {
      QWidget* chip = footer_->accountChip()->findChild<QWidget*>(QStringLiteral("accountChip"));
      QWidget* f = QApplication::focusWidget();
      if (chip && chip->isVisible() && (!f || !isAncestorOf(f))) chip->setFocus(Qt::OtherFocusReason);
    });
  } catch (const std::exception&) {
  }
}

// ---- saving ----

void PurchaseEntry::startSave() { save(); }

void PurchaseEntry::addFormKeys(QWidget* scope) {
  // Held keys repeat: the form stays for the next bill.
  addSaveKeys(
      scope, this, [this] { saveByKey(); }, /*repeats=*/true);
  auto* date = new QShortcut(dateKey(), scope);
  date->setObjectName(QStringLiteral("billDateKey"));
  date->setContext(Qt::WidgetWithChildrenShortcut);
  date->setAutoRepeat(false);
  connect(date, &QShortcut::activated, this, &PurchaseEntry::pickDate);
  if (scope != this) connect(this, &QObject::destroyed, date, &QObject::deleteLater);
}

void PurchaseEntry::saveByKey() {
  // A second press (or a held key) just after a save meets the bill the save emptied: it asks
  // for nothing, so the next bill does not start with "Add at least one item".
  if (quietEmptySave_ && live() && draft_->state().isEmpty()) return;
  startSave();
}

QCoro::Task<> PurchaseEntry::save() {
  if (saving_ || !live()) co_return;
  QPointer<PurchaseEntry> self(this);
  const AppLocalizations* t = &l10nOf(this);
  try {
    const QString farmerAtStart = farmerField_->text();
    PurchaseSaveHooks hooks;
    hooks.beforeWrite = [this] {
      saving_ = true;
      refresh();
    };
    hooks.afterWrite = [this] {
      saving_ = false;
      showErrors_ = false;
    };
    auto task = savePurchase(this, ledger_, *draft_, std::move(hooks));
    const PurchaseSaveResult r = co_await std::move(task);
    if (!self) co_return;
    using O = PurchaseSaveOutcome;
    switch (r.outcome) {
      case O::refused:
        showErrors_ = true;
        refresh();
        break;
      case O::declined:
        break;
      case O::failed:
      case O::nothing:
        refresh();
        break;
      case O::deleted:
        refresh();
        if (opts_.onDone) opts_.onDone();
        break;
      case O::savedEdit:
      case O::savedNew:
        // What was typed into the party field while saving stays.
        if (farmerField_->text() == farmerAtStart) farmerField_->clear();
        refresh();
        if (r.outcome == O::savedEdit) {
          if (opts_.onDone) opts_.onDone();
        } else {
          quietEmptySave_ = live() && draft_->state().isEmpty();
          QTimer::singleShot(0, this, &PurchaseEntry::focusFarmer);
        }
        break;
    }
  } catch (const std::exception&) {
    if (!self) co_return;
    saving_ = false;
    refresh();
    showSnack(this, t->billSaveFailed());
  }
}

}  // namespace kestrava
