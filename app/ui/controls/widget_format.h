#pragma once
#include <QString>

#include "l10n/format.h"

class QWidget;

namespace kestrava {

struct Item;

// The format context (language and unit words) of a place in the window.
format::FormatContext fmtOf(const QWidget* w);
// The item's name in the interface language of `w`.
QString itemName(const QWidget* w, const Item& item);

}  // namespace kestrava
