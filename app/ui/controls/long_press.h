#pragma once
#include <QObject>

class QTimer;
class QWidget;

namespace kestrava {

// Emits a long press after a hold; a held press is then not also a click.
class LongPress : public QObject {
  Q_OBJECT
 public:
  explicit LongPress(QWidget* target);
 signals:
  void longPressed();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* target_;
  QTimer* timer_;
  bool fired_ = false;
};

}  // namespace kestrava
