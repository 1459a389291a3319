/*
 * A centred-on-type text label: the caller's text in the theme's labelMedium style.
 */
#include "ui/controls/day_header.h"

#include "ui/theme.h"

namespace kestrava {

DayHeader::DayHeader(const QString& text, QWidget* parent) : QLabel(text, parent) {
  theme::apply(this, theme::TextStyle::labelMedium);
}

}  // namespace kestrava
