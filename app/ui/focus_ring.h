#pragma once
// Keyboard help for the whole application: one focus ring that follows the shape of the focused
// control, shown unless the focus came from a mouse click (a key press shows it then), and Enter
// (or keypad Enter) pressing the focused button as Space does. A control that shows the ring is
// scrolled into view with the ring whole, in every scroll area around it.
#include <QPointer>
#include <QWidget>

class QApplication;

namespace kestrava {

class FocusRing : public QWidget {
  Q_OBJECT
 public:
  // Once per process; the theme calls it.
  static void install(QApplication& app);
  // The ring of the window of `w`, or null while that window has none yet.
  static FocusRing* of(const QWidget* w);
  // Whether `w` gets the ring when focused: buttons, chips and widgets marked "focusRing".
  static bool wantsRing(const QWidget* w);
  // The corner radius of the control's own shape.
  static qreal shapeRadius(const QWidget* w);
  // How far the ring stands out of the control: controls that fill their bar to the window's edge
  // (property "focusRingInside") carry it inside their own rectangle.
  static int outset(const QWidget* w);
  // Widens the margins of the content of a scroll area to at least the ring's width, so that a
  // control at the content's edge shows its whole ring inside the viewport.
  static void makeRoom(QWidget* content);
  // Scrolls every scroll area around `w` so that the control, with its ring where it draws one,
  // shows whole; again once the frame is laid out.
  static void bringIntoView(QWidget* w);

  QWidget* target() const { return target_; }
  // The ring is drawn (a target is set and the ring is visible).
  bool isShown() const { return target_ && isVisible(); }

  static constexpr int kGap = 2;
  static constexpr int kWidth = 3;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  explicit FocusRing(QWidget* window);
  void follow(QWidget* target, bool show, bool reveal = true);
  void place();
  void watchChain(bool on);

  friend class KeyboardAid;
  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> watched_;
  bool wanted_ = false;
  QRect clip_;  // in ring coordinates
};

}  // namespace kestrava
