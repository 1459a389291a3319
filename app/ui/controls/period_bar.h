#pragma once
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;

namespace kestrava {

class PeriodCubit;
class PillChip;

// The report-period chips, with the range as a caption below for week, month and picked dates.
class PeriodBar : public QWidget {
  Q_OBJECT
 public:
  explicit PeriodBar(PeriodCubit& period, QMargins outer = QMargins(20, 0, 20, 0), QWidget* parent = nullptr);
  QLabel* caption() const { return caption_; }
  // Opens the range picker; a picked range goes to the holder.
  void pickRange();

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Cuts the longest labels with "…" until all five chips stand in the bar's width.
  void fitChips();
  QMargins outer_;
  QCoro::Task<> pick();
  void refresh();
  QPointer<PeriodCubit> period_;
  std::vector<PillChip*> chips_;
  QLabel* caption_;
};

}  // namespace kestrava
