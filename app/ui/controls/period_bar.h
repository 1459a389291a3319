#pragma once
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace kestrava {

class DayClock;
class PeriodCubit;
class PillChip;

// The report-period chips, with the range as a caption below: the day for today, the first and
// last days for week, month and picked dates. With `day`, the caption moves on at midnight.
class PeriodBar : public QWidget {
  Q_OBJECT
 public:
  explicit PeriodBar(PeriodCubit& period, DayClock* day, QMargins outer = QMargins(20, 0, 20, 0),
                     QWidget* parent = nullptr);
  QLabel* caption() const { return caption_; }
  const std::vector<PillChip*>& chips() const { return chips_; }
  // Opens the range picker; a picked range goes to the holder.
  void pickRange();

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // The strip as high as the chips, and its scroll bar below them while it scrolls.
  void fitHeight();
  QMargins outer_;
  QCoro::Task<> pick();
  void refresh();
  QPointer<PeriodCubit> period_;
  std::vector<PillChip*> chips_;
  QLabel* caption_;
  QScrollArea* scroll_;
  QWidget* chipsRow_;
};

}  // namespace kestrava
