/*
 * Builds the strip of widgets under the bill once, then refreshes it from the purchase draft in
 * update(), the one method here that writes figures into it after construction. Nothing here
 * changes the draft: typing, taps and button presses go out as signals, and new values come back
 * through the next update(). hasLines_ is kept between those calls because eventFilter() needs it
 * to decide whether a tap on the total counts. rest_ exists just while the draft asks for a
 * choice, so the Tab order changes with it.
 */
#include "ui/purchase/entry_footer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/buttons.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/rest_choice.h"
#include "ui/controls/round_off_line.h"
#include "ui/controls/widget_format.h"
#include "ui/layout_tools.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava {

namespace {
const QColor kAmountColour(0xB4, 0x53, 0x09);
}

EntryFooter::EntryFooter(LedgerCubit& ledger, QWidget* parent) : QFrame(parent), ledger_(ledger) {
  setObjectName(QStringLiteral("entryFooter"));
  setAttribute(Qt::WA_StyledBackground);
  // The rule names the object, because QLabel is a QFrame too and a bare QFrame rule would put the
  // border on every label inside.
  setStyleSheet(QStringLiteral("QFrame#entryFooter { background: white; border-top: 1px solid #ECEDF0; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 8, 16, 10);
  col->setSpacing(4);

  auto* totals = new QHBoxLayout;
  totalLabel_ = new QLabel;
  theme::apply(totalLabel_, theme::TextStyle::labelMedium, theme::muted);
  totals->addWidget(totalLabel_);
  // The zeros here and in the total are placeholders until the first update().
  roundOff_ = new RoundOffLine(0, false);
  totals->addWidget(roundOff_, 1);
  totalKgLabel_ = new QLabel;
  theme::apply(totalKgLabel_, theme::TextStyle::labelMedium, theme::muted);
  totals->addWidget(totalKgLabel_);
  totalKg_ = new QLabel;
  totalKg_->setObjectName(QStringLiteral("entryTotalKg"));
  theme::apply(totalKg_, theme::TextStyle::labelLarge);
  totals->addWidget(totalKg_);
  col->addLayout(totals);

  // Kept as a member because update() adds the rest choice to this row later.
  amountRow_ = new QHBoxLayout;
  // The total takes the keyboard's focus while there are lines: Enter or Space types it over, as
  // a tap does. It stays a plain label, so the footer keeps its height.
  total_ = new AmountText(0, kAmountColour, theme::TextStyle::headlineMedium, Qt::AlignLeft);
  total_->setObjectName(QStringLiteral("entryTotal"));
  total_->setCursor(Qt::PointingHandCursor);
  total_->setProperty("focusRing", true);
  // Starts out of the Tab order, matching hasLines_ = false; update() changes both together.
  total_->setFocusPolicy(Qt::NoFocus);
  // The total has no click signal connected here; eventFilter() turns its mouse and key events
  // into totalTapped().
  total_->installEventFilter(this);
  amountRow_->addWidget(total_, 1);
  col->addLayout(amountRow_);

  // The paid field's label and its note (pending, extra or error) share the row above it.
  paidHead_ = new QWidget;
  paidHead_->setObjectName(QStringLiteral("paidHead"));
  auto* headRow = new QHBoxLayout(paidHead_);
  headRow->setContentsMargins(0, 0, 0, 0);
  headRow->setSpacing(12);
  paidLabel_ = new QLabel;
  theme::apply(paidLabel_, theme::TextStyle::bodySmall);
  headRow->addWidget(paidLabel_, 1);
  paidNote_ = new QLabel;
  paidNote_->setObjectName(QStringLiteral("paidNote"));
  paidNote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  theme::apply(paidNote_, theme::TextStyle::bodySmall);
  headRow->addWidget(paidNote_);
  col->addWidget(paidHead_);

  paidRow_ = new QWidget;
  paidRow_->setObjectName(QStringLiteral("paidRow"));
  auto* paidCol = new QVBoxLayout(paidRow_);
  paidCol->setContentsMargins(0, 0, 0, 0);
  paidCol->setSpacing(2);
  auto* paidLine = new QHBoxLayout;
  auto* prefix = new QLabel(QStringLiteral("₹ "));
  paidLine->addWidget(prefix);
  paid_ = new QLineEdit;
  paid_->setObjectName(QStringLiteral("paidField"));
  paid_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  paidLine->addWidget(paid_, 1);
  full_ = new PillChip(QString());
  full_->setObjectName(QStringLiteral("paidFullChip"));
  full_->setFocusPolicy(Qt::StrongFocus);
  paidLine->addWidget(full_);
  paidCol->addLayout(paidLine);
  // textEdited fires for the user's typing but not for setText(), so the text written by update()
  // does not come back as an edit.
  connect(paid_, &QLineEdit::textEdited, this, &EntryFooter::paidEdited);
  connect(full_, &QAbstractButton::clicked, this, &EntryFooter::fullTapped);

  // The paid part, its account and Save share one row, so the footer leaves the lines room.
  auto* saveRow = new QHBoxLayout;
  saveRow->setSpacing(8);
  saveRow->addWidget(paidRow_, 3);
  // Holds a single cash row until update() hands over the draft's own rows.
  account_ = new AccountChip(ledger_, {{kCashAccount, ""}});
  connect(account_, &AccountChip::clicked, this, &EntryFooter::accountTapped);
  saveRow->addWidget(account_, 0, Qt::AlignVCenter);
  save_ = makeButton(QString(), "filled", QStringLiteral("saveButton"));
  save_->setMinimumHeight(48);
  connect(save_, &QPushButton::clicked, this, &EntryFooter::saveClicked);
  saveRow->addWidget(save_, 2, Qt::AlignVCenter);
  col->addLayout(saveRow);
  // "Saved" with its Undo, or a failed save, comes just when the trader's next press is here:
  // the total, the paid row and Save.
  keepMessagesClearOf(this);
}

// Gives an order, not a filter: a widget in it can be hidden or unable to take focus at the
// moment. The list must be fetched again after an update() that made or discarded rest_, or it
// would hold a stale pointer or miss the new choices.
QList<QWidget*> EntryFooter::tabStops() const {
  QList<QWidget*> out{total_};
  if (rest_) out += rest_->choices();
  out += {paid_, full_};
  out += account_->findChildren<QWidget*>();
  out.append(save_);
  return out;
}

QWidget* EntryFooter::totalButton() const { return total_; }

bool EntryFooter::eventFilter(QObject* o, QEvent* e) {
  if (o == total_) {
    // The release is consumed with or without lines, so the total of an empty bill simply does not
    // react.
    if (e->type() == QEvent::MouseButtonRelease) {
      if (hasLines_) emit totalTapped();
      return true;
    }
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      // Return and the keypad's Enter are separate keys in Qt. Other keys, Tab among them, go on
      // to the normal handling, so focus can still leave the total.
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (hasLines_) emit totalTapped();
        return true;
      }
    }
  }
  return QFrame::eventFilter(o, e);
}

// Can be called after each change of the draft, even in the middle of typing: the fields and notes
// are compared with their new value first and left alone when equal.
void EntryFooter::update(const PurchaseDraft& d, bool showErrors, bool saving) {
  const AppLocalizations& t = l10nOf(this);
  const format::FormatContext ctx = fmtOf(this);
  hasLines_ = !d.lines.empty();
  totalLabel_->setText(t.total());
  roundOff_->setValues(d.roundOff(), d.roundOffReset);
  totalKgLabel_->setText(t.totalKg());
  const QString kgText = format::kg(ctx, d.totalKg());
  if (totalKg_->text() != kgText) totalKg_->setText(kgText);
  const Paise total = d.total();
  // total_ starts with amount 0, so a first draft totalling 0 would pass for unchanged; the test
  // for empty text lets it be drawn even so.
  if (total_->amount() != total || total_->text().isEmpty()) total_->setAmount(total);
  // Only a bill with lines has a total to type over.
  total_->setFocusPolicy(hasLines_ ? Qt::StrongFocus : Qt::NoFocus);

  // The round-off or pending choice of a short payment.
  const bool choice = d.restChoice();
  const Paise rest = d.rest();
  // The pointer is cleared along with the widget, because tabStops() and the branches below take a
  // non-null rest_ to mean a live one.
  if (!choice && rest_) {
    discardWidget(rest_);
    rest_ = nullptr;
  }
  if (choice && !rest_) {
    rest_ = new RestChoice(rest, d.keepPending, [this](bool pending) { emit keepPendingChosen(pending); });
    rest_->setObjectName(QStringLiteral("restChoice"));
    amountRow_->addWidget(rest_);
    rest_->show();
  } else if (choice) {
    // Changed in place: the chip the trader just chose keeps the focus.
    rest_->setValues(rest, d.keepPending);
  }

  // Without a party the label, note and paid field are hidden together and keep their old texts;
  // the block below rewrites them once a party is set.
  const bool party = d.partyId.has_value();
  paidHead_->setVisible(party);
  paidRow_->setVisible(party);
  if (party) {
    paidLabel_->setText(t.paidNowPaid());
    const QString text = QString::fromStdString(d.paid);
    // setText() moves the cursor to the end, so writing back the same text would disturb someone
    // typing in the middle of the number.
    if (paid_->text() != text) paid_->setText(text);
    paid_->setEnabled(!d.paidFull);
    full_->setLabel(t.full());
    full_->setSelected(d.paidFull);
    // A bad number outranks the other notes. Otherwise, with a total of 50000 paise, 60000 paid
    // shows the extra note, while 50000 or less shows the pending one.
    const bool bad = showErrors && !d.validPaid();
    QString note;
    if (bad)
      note = t.enterValidNumber();
    else if (d.paidAmount() > total)
      note = t.extraToBalance(format::money(d.extra()));
    else
      note = t.pendingAmount(format::money(d.pending()));
    if (paidNote_->text() != note) paidNote_->setText(note);
    // An unset property reads as false, so a first valid note needs no restyling: the constructor
    // already gave it the plain style.
    if (paidNote_->property("bad").toBool() != bad) {
      paidNote_->setProperty("bad", bad);
      theme::apply(paidNote_, theme::TextStyle::bodySmall, bad ? theme::error : QColor());
    }
    // Qt does not re-evaluate style sheet rules when a dynamic property changes; unpolish and
    // polish make it do so.
    if (paid_->property("invalid").toBool() != bad) {
      paid_->setProperty("invalid", bad);
      paid_->style()->unpolish(paid_);
      paid_->style()->polish(paid_);
    }
  }

  // Depends on the paid amount alone, not on the party, so the chip can show while the paid field
  // is hidden.
  account_->setVisible(d.paidAmount() > 0);
  account_->setRows(d.paidWith);
  save_->setText(t.save());
  // Disabled during a save, so a second press cannot emit saveClicked() again.
  save_->setEnabled(!saving);
  // The button turns red when splitRows() gives no result for the paid amount and its account
  // rows, but not before errors are to be shown. The property remembers the state, so the style
  // sheet is replaced only on a change.
  const bool red = showErrors && !splitRows(d.paidAmount(), d.paidWith);
  if (save_->property("splitBad").toBool() != red) {
    save_->setProperty("splitBad", red);
    save_->setStyleSheet(red ? QStringLiteral("QPushButton { background: #DC2626; color: white; }") : QString());
  }
}

}  // namespace kestrava
