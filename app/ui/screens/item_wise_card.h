#pragma once
// The summary's item-wise card: what each item that moved in the period was bought, sold and
// lost for, and its profit; a table on a wide card, a list on a narrow one.
#include <memory>

#include "ui/screens/summary_cards.h"

namespace kestrava::screens {

std::unique_ptr<SummaryCard> makeItemWiseCard(QWidget* ctx, const SummaryFigures& f);

}  // namespace kestrava::screens
