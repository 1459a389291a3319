#pragma once
#include <QMargins>

class QWidget;

namespace kestrava {

// A card holding EmptyState, inside the caller's outer spacing.
QWidget* sliverEmptyCard(QMargins outer = QMargins(20, 0, 20, 0));

}  // namespace kestrava
