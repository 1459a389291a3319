#pragma once
#include <QFrame>

class QVBoxLayout;

namespace kestrava {

// A white card with round corners and an outline; taps and long presses cover the whole card.
class AppCard : public QFrame {
  Q_OBJECT
 public:
  explicit AppCard(QWidget* child = nullptr, int padding = 16, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  void setTappable(bool on);
 signals:
  void tapped();
  void longPressed();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QVBoxLayout* body_;
  bool tappable_ = false;
  bool longFired_ = false;
};

}  // namespace kestrava
