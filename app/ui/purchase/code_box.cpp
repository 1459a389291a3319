/*
 * Parses the typed line into a result and errors, marks the faulty spans under the text, and
 * builds the menu that explains the item codes. The box stores no parse result: result() and
 * errors() work from the current text, the ledger's codes and the submitted flag, and each paint
 * asks for the errors again. Whatever alters one of these three through the setters or by typing
 * repaints the box and emits entryChanged(). The help button keeps its own sorted copy of the
 * items that have a code and makes the menu from it.
 */
#include "ui/purchase/code_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/widget_format.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

bool onlySeparators(std::u16string_view rest) {
  for (char16_t c : rest) {
    const bool sep = c == u',' || c == u'+' || c == u';' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' ||
                     c == u'\f' || c == u'\v';
    if (!sep) return false;
  }
  return true;
}

QString q(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace

std::vector<CodeError> shownCodeErrors(std::u16string_view text, const std::vector<CodeError>& errors, bool submitted) {
  if (submitted || errors.empty()) return errors;
  const CodeError& last = errors.back();
  // Neither more typing nor a new pair mends these.
  if (last.reason == CodeErrorReason::badText || last.reason == CodeErrorReason::tooLarge) return errors;
  // substr throws when its start lies past the end, so the error's end is capped at the text's
  // length. With an error ending at 4 in a text of 6 characters whose last two are a comma and a
  // space, only that last error is dropped; earlier ones are still returned.
  const size_t end = std::min(last.end, text.size());
  if (onlySeparators(text.substr(end))) return {errors.begin(), errors.end() - 1};
  return errors;
}

QString codeErrorText(const AppLocalizations& t, const CodeError& e) {
  const QString x = q(e.text);
  switch (e.reason) {
    case CodeErrorReason::unknownCode:
      return t.unknownCodeError(x.toUpper());
    case CodeErrorReason::noCode:
      return t.noItemCodeError(x);
    case CodeErrorReason::noWeight:
      return t.noWeightError(x.toUpper());
    case CodeErrorReason::zeroWeight:
      return t.zeroWeightError();
    case CodeErrorReason::noRate: {
      // "@" with a figure of 0: the rate is there, but no use.
      const QString rate = x.mid(1).trimmed();
      // The first character is skipped as the "@". Nothing after it, or a figure parseMoney cannot
      // read (taken as -1), gives the missing-rate message; only a figure that reads as exactly 0
      // gives the zero-rate one.
      if (!rate.isEmpty() && parseMoney(rate.toStdString()).value_or(-1) == 0) return t.rateZeroError();
      return t.rateMissingError();
    }
    case CodeErrorReason::badText:
      return t.cantReadError(x);
    case CodeErrorReason::tooLarge:
      return x.startsWith(QLatin1Char('@')) ? t.amountTooLarge() : t.weightTooLarge();
  }
  return x;
}

// ---- CodeBox ----

CodeBox::CodeBox(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("codeBox"));
  // Plain letters and digits: no prediction, no hidden text.
  setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
  connect(this, &QLineEdit::textChanged, this, [this] {
    // Reset before the signal, so that listeners calling errors() judge the new text as not yet
    // submitted.
    submitted_ = false;
    update();
    emit entryChanged();
  });
}

void CodeBox::setLedger(const LedgerState& ledger) {
  if (ledger_.sameAs(ledger)) return;
  ledger_ = ledger;
  update();
  emit entryChanged();
}

void CodeBox::setSubmitted(bool on) {
  if (submitted_ == on) return;
  submitted_ = on;
  update();
  emit entryChanged();
}

// Parsed anew on each call, so a caller needing several parts of the result should keep the
// returned value.
CodeEntryResult CodeBox::result() const { return parseCodeEntry(text().toStdU16String(), ledger_.codes()); }

std::vector<CodeError> CodeBox::errors() const {
  return shownCodeErrors(text().toStdU16String(), result().errors, submitted_);
}

void CodeBox::inputMethodEvent(QInputMethodEvent* e) {
  // Composed text is not yet part of text(), so error positions would not match what is drawn;
  // paintEvent leaves out the underlines while this is set.
  composing_ = !e->preeditString().isEmpty();
  QLineEdit::inputMethodEvent(e);
  update();
}

qreal CodeBox::xAt(int pos) const {
  // The box's own layout of its text; cursorRect() ties it to where the box draws it (it also
  // carries the horizontal scroll of a long text).
  QTextLayout layout(text(), font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return 0;
  const qreal cursorX = line.cursorToX(cursorPosition());
  // Qt's cursor rectangle starts 5 pixels left of the cursor, hence the + 5. With the rectangle at
  // 45 and the cursor 30 into the layout, the text starts at 20, and a position 12 into it is
  // drawn at 32.
  const qreal origin = cursorRect().x() + 5 - qRound(cursorX);
  return origin + line.cursorToX(pos);
}

QRect CodeBox::spanRect(int start, int end) const {
  const int x0 = qRound(xAt(start));
  const int x1 = qRound(xAt(end));
  const QRect cr = cursorRect();
  const int baseline = cr.y() + fontMetrics().ascent() + 3;
  // At least one pixel wide, so that an empty span still leaves a mark.
  return QRect(x0, baseline, std::max(1, x1 - x0), 2);
}

void CodeBox::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  // Emptied before the early returns, so underlinedSpans() never reports spans from an earlier
  // paint.
  underlined_.clear();
  if (composing_) return;
  const std::vector<CodeError> shown = errors();
  if (shown.empty()) return;
  QPainter p(this);
  // A long text scrolls, and a span's ends may then lie outside the box; the clip also keeps the
  // marks 2 pixels off its left and right edges.
  const QRect clip = rect().adjusted(2, 0, -2, 0);
  p.setClipRect(clip);
  for (const CodeError& err : shown) {
    const int start = static_cast<int>(err.start), end = static_cast<int>(err.end);
    underlined_.emplace_back(start, end);
    p.fillRect(spanRect(start, end), theme::error);
  }
}

// ---- CodeHelp ----

CodeHelp::CodeHelp(QWidget* menuHost, QWidget* parent) : QToolButton(parent), menuHost_(menuHost) {
  setObjectName(QStringLiteral("codeHelp"));
  setIcon(icons::icon(purchase_glyphs::help, theme::muted, 18));
  setIconSize(QSize(18, 18));
  setAutoRaise(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setToolTip(l10nOf(this).itemCodes());
  connect(this, &QToolButton::clicked, this, &CodeHelp::toggleMenu);
}

// Items without a code are dropped first, because the sort and the menu rows dereference the code
// unchecked. Sorting before the comparison means that the same items with distinct codes, arriving
// in another order, count as unchanged.
void CodeHelp::setItems(const RowList<Item>& items) {
  std::vector<Item> next;
  for (const Item& i : items)
    if (i.code && !i.code->empty()) next.push_back(i);
  std::sort(next.begin(), next.end(), [](const Item& a, const Item& b) { return *a.code < *b.code; });
  const bool same = next.size() == items_.size() &&
                    std::equal(next.begin(), next.end(), items_.begin(), [](const Item& a, const Item& b) {
                      return a.id == b.id && a.code == b.code && a.nameEn == b.nameEn && a.nameMl == b.nameMl;
                    });
  if (same) return;
  items_ = std::move(next);
  if (menu_ && menu_->isVisible()) buildMenu();
}

void CodeHelp::toggleMenu() {
  if (menu_ && menu_->isVisible()) {
    menu_->hide();
    return;
  }
  // Built afresh at each opening, so it has the current items, language and host width. A child
  // added to a visible parent stays hidden until show(), and raise() puts it above its siblings.
  buildMenu();
  menu_->show();
  menu_->raise();
}

void CodeHelp::buildMenu() {
  const AppLocalizations& t = l10nOf(this);
  if (menu_) {
    discardWidget(menu_);
  }
  menu_ = new QFrame(menuHost_);
  menu_->setObjectName(QStringLiteral("codeHelpMenu"));
  menu_->setAttribute(Qt::WA_StyledBackground);
  menu_->setStyleSheet(
      QStringLiteral("QFrame#codeHelpMenu { background: white; border: 1px solid #ECEDF0; "
                     "border-radius: 12px; }"));
  auto* col = new QVBoxLayout(menu_);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(6);
  auto* title = new QLabel(t.itemCodes());
  theme::apply(title, theme::TextStyle::titleSmall);
  col->addWidget(title);
  if (items_.empty()) {
    auto* none = new QLabel(t.noItemCodes());
    none->setObjectName(QStringLiteral("noItemCodes"));
    none->setWordWrap(true);
    theme::apply(none, theme::TextStyle::bodySmall);
    col->addWidget(none);
  }
  for (const Item& i : items_) {
    auto* row = new QHBoxLayout;
    row->addWidget(new CodeTag(QString::fromStdString(*i.code)));
    auto* name = new QLabel(itemName(this, i));
    theme::apply(name, theme::TextStyle::bodyMedium);
    row->addWidget(name, 1);
    col->addLayout(row);
  }
  auto* example = new QLabel(t.codeExample());
  example->setObjectName(QStringLiteral("codeExample"));
  example->setWordWrap(true);
  theme::apply(example, theme::TextStyle::bodySmall);
  col->addWidget(example);
  // From 200 to 320 wide, with 16 left over where the host allows: a host of 360 gives 320, one of
  // 250 gives 234. The width is fixed before adjustSize() so that the height follows from the
  // wrapped labels.
  const int w = std::min(320, std::max(200, menuHost_->width() - 16));
  menu_->setFixedWidth(w);
  menu_->adjustSize();
  QPoint at = mapTo(menuHost_, QPoint(width() - w, height() + 4));
  // The menu's right edge lines up with the button's unless that brings it within 8 pixels of the
  // host's sides. The inner max keeps the upper bound from falling below 8, which std::clamp does
  // not allow: a host of 210 with a menu of 200 would give 2.
  at.setX(std::clamp(at.x(), 8, std::max(8, menuHost_->width() - w - 8)));
  menu_->move(at);
}

void CodeHelp::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    setToolTip(l10nOf(this).itemCodes());
    if (menu_ && menu_->isVisible()) buildMenu();
  }
  QToolButton::changeEvent(e);
}

}  // namespace kestrava
