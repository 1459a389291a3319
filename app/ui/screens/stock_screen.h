#pragma once
// The stock tab: the value of all stock and one card per item, whatever the report period.
#include "ui/screens/screen_kit.h"

namespace kestrava::screens {

class StockScreen : public RebuildingPage {
  Q_OBJECT
 public:
  explicit StockScreen(BookGeneration& gen, QWidget* parent = nullptr);
  // Columns of cards for the width available to them.
  static int columnsFor(int width) { return width >= 600 ? width / 320 : 1; }

 protected:
  void build(QVBoxLayout* column) override;
  QString arrangementKey() const override;
};

}  // namespace kestrava::screens
