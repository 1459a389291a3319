#pragma once
// Dialogs, bottom sheets and side sheets as overlays inside the main window: a dim layer over the
// window and one panel on it. Keyboard focus stays in the panel; Esc or a click on the dim layer
// dismisses it. Answers are awaited with QCoro, never with a nested event loop.
#include <QPointer>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QFrame;

namespace kestrava {

// A side sheet is the smaller of this and the window's width.
inline constexpr int kSideSheetWidth = 440;

class Overlay : public QWidget {
  Q_OBJECT
 public:
  enum class Placement { dialog, bottomSheet, sideSheet };

  // Shows `content` over the top-level window of `context`. The overlay closes unanswered when
  // `owner` (default: `context`) is destroyed, so a sheet goes with the page that opened it.
  static Overlay* show(QWidget* context, QWidget* content, Placement placement, int maxWidth = 520,
                       QWidget* owner = nullptr);
  // The overlay that holds `inside`, or null.
  static Overlay* of(const QWidget* inside);

  ~Overlay() override;

  // Closes with an answer; the first answer counts.
  void finish(const QVariant& answer);
  // Closes without an answer (an invalid QVariant).
  void dismiss() { finish(QVariant()); }
  bool isFinished() const { return finished_; }

  QWidget* content() const { return content_; }
  // Places the panel again now, after a change of its content's height.
  void placeNow();
  QFrame* panel() const { return panel_; }
  Placement placement() const { return placement_; }
  void setDismissible(bool on) { dismissible_ = on; }

  // Waits for the answer; an overlay destroyed before it answered answers nothing.
  static QCoro::Task<QVariant> answer(Overlay* overlay);

 signals:
  void finished(const QVariant& answer);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Overlay(QWidget* host, QWidget* content, Placement placement, int maxWidth);
  void place();
  void ownerGone();

  QWidget* content_;
  QFrame* panel_;
  Placement placement_;
  int maxWidth_;
  bool finished_ = false;
  bool emitted_ = false;
  bool dismissible_ = true;
  bool placing_ = false;
  // The control whose focus waits on the panel while it is disabled (a button busy with its work).
  QPointer<QWidget> parked_;
};

// The rows of a sheet between its title and its buttons. It asks for the rows' whole height, so
// the panel is placed as tall as its content up to the window; it needs only a little of it, so
// on a short window the rows scroll under the theme's slim bar while the title and the buttons
// around it keep their room. Rows shown, hidden or grown after the sheet opened (an error line,
// a list that came in) make the panel be placed again.
class SheetBody : public QScrollArea {
  Q_OBJECT
 public:
  // Takes `rows` as its scrolled widget.
  explicit SheetBody(QWidget* rows, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Asks again for the rows' height and has the sheet placed anew when it changed.
  void refit();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  int rowsHeight() const;
  void settleLater();
  void reveal(QWidget* w, int margin);

  int asked_ = -1;
  bool settling_ = false;
  bool revealing_ = false;
  // The row control that has the focus: kept whole in view while the sheet settles its height,
  // until the rows are scrolled by other hands.
  QPointer<QWidget> revealed_;
};

// The most a sheet's rows insist on keeping when the window is short.
inline constexpr int kSheetBodyMinimum = 120;

// Open overlays on the window of `w`, topmost last.
QList<Overlay*> openOverlays(const QWidget* w);

}  // namespace kestrava
