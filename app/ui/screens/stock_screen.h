#pragma once
// The stock tab: the value of all stock and one card per item, whatever the report period.
#include <memory>
#include <vector>

#include "logic/ledger_state.h"
#include "ui/screens/screen_kit.h"

namespace kestrava::screens {

class StockScreen : public RebuildingPage {
  Q_OBJECT
 public:
  explicit StockScreen(BookGeneration& gen, QWidget* parent = nullptr);
  ~StockScreen() override;
  // Columns of cards for the width available to them.
  static int columnsFor(int width) { return width >= 600 ? width / 320 : 1; }

 protected:
  void build(QVBoxLayout* column) override;
  bool refreshInPlace() override;
  QString arrangementKey() const override;

 private:
  struct CardTexts;
  struct Shown;
  // Every item's card, and the value of all stock.
  std::vector<CardTexts> cardsNow(const LedgerState& state, Paise* total) const;
  std::unique_ptr<Shown> shown_;  // what the last build made
};

}  // namespace kestrava::screens
