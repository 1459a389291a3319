/*
 * A label that shows a round-off, a note that it was reset, or nothing. The constructor, setValues
 * and a language change all end in refresh, which sets object name, text and visibility together.
 */
#include "ui/controls/round_off_line.h"

#include <QEvent>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"

namespace kestrava {

RoundOffLine::RoundOffLine(int64_t roundOff, bool reset, theme::TextStyle style, QWidget* parent)
    : QLabel(parent), roundOff_(roundOff), reset_(reset) {
  theme::apply(this, style);
  refresh();
}

void RoundOffLine::setValues(int64_t roundOff, bool reset) {
  roundOff_ = roundOff;
  reset_ = reset;
  refresh();
}

void RoundOffLine::refresh() {
  const AppLocalizations& t = l10nOf(this);
  // An amount other than zero wins over the reset flag: 200 with reset set still shows the amount.
  if (roundOff_ != 0) {
    setObjectName(QStringLiteral("roundOffLine"));
    setText(t.roundOffLine(format::signedMoney(roundOff_)));
    setVisible(true);
  } else if (reset_) {
    setObjectName(QStringLiteral("roundOffReset"));
    setText(t.roundOffReset());
    setVisible(true);
  } else {
    setObjectName(QString());
    setText(QString());
    setVisible(false);
  }
}

void RoundOffLine::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QLabel::changeEvent(e);
}

}  // namespace kestrava
