#pragma once
// The phone screen on which a purchase bill is typed: the bill above an on-screen keypad, or the
// tablet's three panels. The screen holds the input (the number being typed and where the keys
// aim, over the draft of the holder it is given) and one layout drawn from it, and routes the
// keyboard's digits to the keys.
#include <QWidget>

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "ui/keypad/keypad_entry_input.h"
#include "ui/keypad/keypad_geometry.h"

class QKeyEvent;

namespace kestrava {

class BookGeneration;
class KeypadLayout;
class PurchaseDraftCubit;

class KeypadEntryScreen : public QWidget {
  Q_OBJECT
 public:
  using Box = KeypadEntryInput::Box;

  KeypadEntryScreen(BookGeneration& gen, PurchaseDraftCubit& draft, bool tablet = false, QWidget* parent = nullptr);
  ~KeypadEntryScreen() override;

  KeypadEntryInput& input() const { return *input_; }
  // The handlers most callers need, as the on-screen keys call them.
  void backspace(bool held) { input_->backspace(held); }
  void undoRemove() { input_->undoRemove(); }
  QCoro::Task<> pickFarmer() { return input_->pickFarmer(); }
  // The keyboard's digits, ".", Backspace and Enter (Save), as the keypad's keys, and the letters
  // of item codes, as the item keys; false for any other key.
  static bool isKeypadKey(const QKeyEvent& e);
  bool typeKey(const QKeyEvent& e);

  const QString& typed() const { return input_->typed(); }
  const QString& typedTotal() const { return input_->typedTotal(); }
  bool typingTotal() const { return input_->typingTotal(); }
  bool paidBox() const { return input_->paidBox(); }
  bool showErrors() const { return input_->showErrors(); }
  bool saving() const { return input_->saving(); }
  std::optional<int64_t> selected() const { return input_->selected(); }
  std::optional<Box> box() const { return input_->box(); }
  int rejects() const { return input_->rejects(); }
  bool undoRemoveShown() const { return input_->undoRemoveShown(); }
  bool tablet() const { return tablet_; }
  PurchaseDraftCubit* draft() const { return input_->draft(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  const bool tablet_;
  KeypadEntryInput* input_;
  KeypadLayout* layout_;
};

// The screen for the home tab: on the edit holder when one is given, else on the new-purchase one.
QWidget* makeKeypadEntryScreen(BookGeneration& gen, QObject* editDraft);

}  // namespace kestrava
