#pragma once
// The bottom sheet in which the party of a keypad bill is picked: recent farmers, a search over
// names and places, a new name, or walk-in. It changes nothing itself.
#include <QWidget>

#include <vector>

#include "ui/purchase/farmer_option.h"
#include "ui/purchase/farmer_option_row.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestrava {

class LedgerCubit;

class FarmerSheet : public QWidget {
  Q_OBJECT
 public:
  explicit FarmerSheet(LedgerCubit& ledger, QWidget* parent = nullptr);
  const std::vector<FarmerOption>& options() const { return options_; }
 signals:
  void picked(const FarmerOption& option);

 protected:
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void refresh();
  LedgerCubit& ledger_;
  QLabel* label_;
  QLineEdit* search_;
  QWidget* recent_;
  QVBoxLayout* rows_;
  QScrollArea* area_;
  std::vector<FarmerOption> options_;
  std::vector<QWidget*> made_;
};

}  // namespace kestrava
