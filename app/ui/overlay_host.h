#pragma once
// Dialogs, bottom sheets and side sheets as overlays inside the main window: a dim layer over the
// window and one panel on it. Keyboard focus stays in the panel; Esc or a click on the dim layer
// dismisses it. Answers are awaited with QCoro, never with a nested event loop.
#include <QPointer>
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
  QPointer<QWidget> previousFocus_;
  // The control whose focus waits on the panel while it is disabled (a button busy with its work).
  QPointer<QWidget> parked_;
};

// Open overlays on the window of `w`, topmost last.
QList<Overlay*> openOverlays(const QWidget* w);

}  // namespace kestrava
