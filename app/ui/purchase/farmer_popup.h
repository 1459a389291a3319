#pragma once
// The party list of the purchase form: drawn over the form just below the party field while a
// search is typed into it, walked with Up and Down, closed with Esc, picked with Enter or a tap.
// It only tells which option was picked; the form sets the party.
#include <QFrame>

#include <vector>

#include "ui/purchase/farmer_option.h"
#include "ui/purchase/farmer_option_row.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestrava {

class LedgerCubit;

class FarmerPopup : public QFrame {
  Q_OBJECT
 public:
  // Follows what is typed into `field`; drawn over `over`, the widget the field stands in.
  FarmerPopup(QLineEdit* field, LedgerCubit& ledger, QWidget* over);

  // Forgets the search's options and closes.
  void dismiss();
 signals:
  void picked(const FarmerOption& option);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void updateOptions();
  void showRows();
  void hideRows();
  void moveHighlight(int by);

  QLineEdit* field_;
  LedgerCubit& ledger_;
  QScrollArea* scroll_;
  QVBoxLayout* rows_;
  std::vector<FarmerOption> options_;
  std::vector<FarmerOptionRow*> optionRows_;
  int highlight_ = 0;
};

}  // namespace kestrava
