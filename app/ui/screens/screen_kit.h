#pragma once
// What the book screens share: a page that builds its content anew from the current state, the
// meaning colours, small label and figure makers, and the way tasks are started from a tap.
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

#include "domain/date_time.h"

class QVBoxLayout;
class QScrollArea;

namespace kestrava {

class BookGeneration;
class StateHolderBase;

namespace screens {

inline const QColor kGreen{0x15, 0x80, 0x3D};
inline const QColor kAmber{0xB4, 0x53, 0x09};
inline const QColor kRed{0xDC, 0x26, 0x26};
inline const QColor kGrey{0x7C, 0x81, 0x8B};

// Runs an action's task to its end; a failure is logged, never thrown into Qt.
void launch(QObject* context, std::function<QCoro::Task<>()> action);

// "Now" of the screens: the forms' clock, which tests fix.
DateTime nowStamp();

// A label in a text style and colour, with an object name when given.
QLabel* textLabel(const QString& text, int style, const QColor& colour = QColor(), const QString& key = QString());

// A page whose content is built again on every change of the holders it watches, once per turn
// of the event loop. `build` fills `column`, a fresh widget each time.
class RebuildingPage : public QWidget {
  Q_OBJECT
 public:
  explicit RebuildingPage(BookGeneration& gen, bool scrolls = true, QWidget* parent = nullptr);
  // Builds now (tests and the first paint).
  void rebuildNow();
  int builds() const { return builds_; }

 protected:
  virtual void build(QVBoxLayout* column) = 0;
  // A key of the size-dependent arrangement; a resize that changes it builds again.
  virtual QString arrangementKey() const { return QString(); }
  void watch(StateHolderBase& holder);
  void scheduleRebuild();
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

  BookGeneration& gen_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;

 private:
  bool scheduled_ = false;
  bool built_ = false;
  int builds_ = 0;
  QString lastKey_;
  QPointer<QWidget> watchedWindow_;
};

}  // namespace screens
}  // namespace kestrava
