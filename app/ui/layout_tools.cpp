#include "ui/layout_tools.h"

#include <QLayout>

#include "ui/purchase/discard.h"

namespace kestrava {

void emptyLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    discardWidget(item->widget());
    delete item;
  }
}

}  // namespace kestrava
