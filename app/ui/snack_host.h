#pragma once
// Snack bars: one short message at a time at the bottom of the window, optionally with one
// action, gone after its duration. They never take keyboard focus or dim the window; a new
// one replaces the one shown. Each window has its own host, made on first use.
#include <QFrame>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace kestrava {

struct SnackAction {
  QString label;
  std::function<void()> onPressed;
  QString key = QStringLiteral("snackAction");  // object name of the action button
};

// The toolkit's usual time for a plain message.
inline constexpr std::chrono::milliseconds kSnackDefaultDuration{4000};

class SnackBar : public QFrame {
  Q_OBJECT
 public:
  QString text() const;
  // The action button, or null.
  QPushButton* actionButton() const { return action_; }
  // Takes the bar away at once; its action can no longer run.
  void withdraw();
  bool isWithdrawn() const { return withdrawn_; }
  // Presses the action as a click would: the bar goes, then the action runs once.
  void press();

 signals:
  void gone();

 private:
  friend class SnackHost;
  SnackBar(QWidget* window, const QString& text, std::optional<SnackAction> action, std::chrono::milliseconds duration);

  QLabel* text_;
  QPushButton* action_ = nullptr;
  std::function<void()> onPressed_;
  QTimer* timer_;
  bool withdrawn_ = false;
};

// What showSnack answers: the bar while it is shown. Withdrawing an old handle after its bar
// went (or was replaced) does nothing.
class SnackHandle {
 public:
  SnackHandle() = default;
  explicit SnackHandle(SnackBar* bar) : bar_(bar) {}
  void withdraw();
  bool isShown() const { return bar_ && !bar_->isWithdrawn(); }
  SnackBar* bar() const { return isShown() ? bar_.data() : nullptr; }

 private:
  QPointer<SnackBar> bar_;
};

// A widget with this property set to true shows the messages of the widgets inside it at its own
// bottom (the purchase side sheet has its own message area); all others use the window's.
inline constexpr const char* kSnackAreaProperty = "snackArea";

// Messages stand beside or above `w` while it is shown where they would cover it (the bottom bar's
// entries: a late click on the message's spot must not land on another tab; the purchase form's
// footer, pressed just after a save).
void keepMessagesClearOf(QWidget* w);

// Shows `text` at the bottom of the window of `context` for `duration`, replacing the snack bar
// shown there. The bar's object name is `objectName`; its text label is "snackText".
SnackHandle showSnack(QWidget* context, const QString& text, std::optional<SnackAction> action = std::nullopt,
                      std::chrono::milliseconds duration = kSnackDefaultDuration,
                      const QString& objectName = QStringLiteral("snack"));
// Takes away the snack bar shown on the window of `context`, if any.
void hideCurrentSnack(const QWidget* context);
// The snack bar shown on the window of `context`, or null.
SnackBar* currentSnack(const QWidget* context);

}  // namespace kestrava
