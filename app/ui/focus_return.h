#pragma once
// The control that had the keyboard focus when a sheet, form or page opened over it, to give the
// focus back when that closes: to the control itself, or, when it was made anew meanwhile (a save
// rebuilt its list or card), to the control of the same name in what replaced it. Left to Qt, the
// focus would move on along the window's chain to the side navigation.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace kestrava {

class FocusReturn : public QObject {
  Q_OBJECT
 public:
  // Remembers `from` (may be null); lives as long as `holder`.
  FocusReturn(QWidget* from, QObject* holder);
  // The one `holder` keeps, or null.
  static FocusReturn* of(const QObject* holder);

  // Gives the focus back; false when neither the control nor a namesake is there to take it.
  bool restore() const;
  QWidget* from() const { return from_; }

 private:
  QPointer<QWidget> from_;
  QString name_;
  // The widgets around it, nearest first, short of the window: where a namesake is looked for.
  std::vector<QPointer<QWidget>> around_;
};

}  // namespace kestrava
