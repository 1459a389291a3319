#pragma once
#include <QFrame>

class QVBoxLayout;

namespace kestrava {

// A white card with round corners and an outline; taps and long presses cover the whole card.
// A tappable card is also a keyboard stop: Return, Enter or Space taps it.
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
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QVBoxLayout* body_;
  bool tappable_ = false;
  bool longFired_ = false;
};

}  // namespace kestrava
