#pragma once
#include <QWidget>

class QTimer;

namespace kestrava {

// A centred circular progress indicator.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace kestrava
