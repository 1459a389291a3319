/*
 * Shows a signed balance as an amount above a word, with the sign carried by colour and word
 * instead of a minus. Construction, setBalance and a language change all go through refresh(),
 * which rewrites both labels from balance_.
 */
#include "ui/controls/balance_text.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/theme.h"

namespace kestrava {

BalanceText::BalanceText(int64_t balance, bool large, QWidget* parent)
    : QWidget(parent), balance_(balance), large_(large) {
  setObjectName(QStringLiteral("balanceText"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  amount_ = new QLabel(this);
  word_ = new QLabel(this);
  const Qt::Alignment a = large ? Qt::AlignLeft : Qt::AlignRight;
  amount_->setAlignment(a | Qt::AlignVCenter);
  word_->setAlignment(a | Qt::AlignVCenter);
  col->addWidget(amount_);
  col->addWidget(word_);
  // Needs both labels to exist, since it writes to them.
  refresh();
}

void BalanceText::setBalance(int64_t balance) {
  balance_ = balance;
  refresh();
}

QColor BalanceText::colour() const {
  if (balance_ > 0) return theme::green;
  if (balance_ < 0) return theme::amber;
  return theme::muted;
}

// Read back from the labels, so callers get exactly what is shown, such as the dash for a zero
// balance.
QString BalanceText::amountText() const { return amount_->text(); }
QString BalanceText::wordText() const { return word_->text(); }

// Derives everything from the sign: -25000 gives amber, the amount of 25000 and the youOwe word;
// 25000 gives the same amount in green with owesYou.
void BalanceText::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const QColor c = colour();
  theme::apply(amount_, large_ ? theme::TextStyle::displaySmall : theme::TextStyle::titleMedium, c);
  theme::apply(word_, large_ ? theme::TextStyle::labelLarge : theme::TextStyle::labelSmall, c);
  if (balance_ == 0) {
    amount_->setText(QString::fromUtf8("—"));
  } else {
    // The magnitude, without a sign; INT64_MIN has no positive counterpart.
    const int64_t mag = balance_ == INT64_MIN ? INT64_MAX : (balance_ < 0 ? -balance_ : balance_);
    amount_->setText(format::money(mag));
  }
  word_->setText(balance_ > 0 ? t.owesYou() : balance_ < 0 ? t.youOwe() : t.settled());
}

void BalanceText::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
