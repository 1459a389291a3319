/*
 * Detaches widgets and empties layouts from the front until no item is left.
 */
#include "ui/layout_tools.h"

#include <QLayout>
#include <QWidget>

namespace kestrava {

void discardWidget(QWidget* w) {
  if (!w) return;
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

void emptyLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // A spacer has no widget, and discardWidget ignores the null.
    discardWidget(item->widget());
    delete item;
  }
}

}  // namespace kestrava
