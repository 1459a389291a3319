#pragma once
// The Entry/Summary switch of a phone-sized window's first tab: two segments side by side,
// aligned left, the chosen one in ink. When the header gives it less than its natural width the
// whole switch shrinks, text included, so neither segment is cut.
#include <QWidget>

#include <array>

class QAbstractButton;

namespace kestrava {

class HomeSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit HomeSwitch(QWidget* parent = nullptr);

  void setLabels(const QString& entry, const QString& summary);
  void setSummary(bool on);
  QAbstractButton* segment(int i) const { return segments_[i]; }
  // How far the switch is shrunk now (1: its natural size).
  qreal scale() const { return scale_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void chosen(bool summary);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  int naturalWidth(int i) const;
  void place();
  std::array<QAbstractButton*, 2> segments_{};
  qreal scale_ = 1;
};

}  // namespace kestrava
