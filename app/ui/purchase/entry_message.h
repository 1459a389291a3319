#pragma once
// A short message with an optional action, shown at the bottom of a message area: the nearest
// ancestor marked as one (the purchase side sheet has its own), else the window. One message per
// area; a new one replaces the one shown.
#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace kestrava {

class EntryMessage : public QFrame {
  Q_OBJECT
 public:
  // Shows `text` for `ms`; with an action label, a button that runs `onAction` once and closes.
  static EntryMessage* show(QWidget* context, const QString& text, const QString& actionLabel = QString(),
                            std::function<void()> onAction = {}, int ms = 4000);
  // Hides the message shown in the area of `context`, if any.
  static void hideIn(QWidget* context);
  // The message shown in the area of `context`, or null.
  static EntryMessage* current(QWidget* context);
  // Marks `w` as a message area of its own.
  static void markArea(QWidget* w);

  QString text() const;
  QPushButton* actionButton() const { return action_; }
  // Takes the action away; the text stays until its time is up.
  void withdrawAction();
  void dismiss();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  EntryMessage(QWidget* area);
  void place();

  QWidget* area_;
  QLabel* label_;
  QPushButton* action_;
  QTimer* timer_;
  std::function<void()> onAction_;
};

}  // namespace kestrava
