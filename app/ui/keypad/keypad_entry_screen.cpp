#include "ui/keypad/keypad_entry_screen.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "logic/purchase_draft_cubit.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/keypad/keypad_phone_layout.h"
#include "ui/keypad/keypad_tablet_layout.h"
#include "ui/overlay_host.h"
#include "ui/screen_factory.h"

namespace kestrava {

namespace {

bool takesText(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// The keyboard's digits reach the keypad wherever the shell has put the focus: on a bottom-bar
// entry or a header button they would go nowhere. Text fields, the open sheets and other
// windows keep their keys.
class KeyboardToKeypad : public QObject {
 public:
  explicit KeyboardToKeypad(KeypadEntryScreen* screen) : QObject(screen), screen_(screen) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType() || !screen_->isVisible()) return false;
    auto* w = static_cast<QWidget*>(o);
    QWidget* window = screen_->window();
    // Only where the key starts: the focused control, or the window when nothing has the focus.
    const bool start = w->hasFocus() || (w == window && !QApplication::focusWidget());
    if (!start || w->window() != window || w == screen_ || screen_->isAncestorOf(w) || takesText(w)) return false;
    if (!openOverlays(window).isEmpty()) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Enter on a focused button presses that button.
    if (enter && qobject_cast<QAbstractButton*>(w)) return false;
    if (!KeypadEntryScreen::isKeypadKey(*k)) return false;
    // From now on the keys go to the keypad straight away, Enter included.
    screen_->setFocus(Qt::OtherFocusReason);
    return screen_->typeKey(*k);
  }

 private:
  KeypadEntryScreen* screen_;
};

}  // namespace

QWidget* makeKeypadEntryScreen(BookGeneration& gen, QObject* editDraft) {
  auto* edit = qobject_cast<PurchaseDraftCubit*>(editDraft);
  return new KeypadEntryScreen(gen, edit ? *edit : gen.purchaseDraft(), isTablet(nullptr));
}

KeypadEntryScreen::KeypadEntryScreen(BookGeneration& gen, PurchaseDraftCubit& draft, bool tablet, QWidget* parent)
    : QWidget(parent), tablet_(tablet) {
  setObjectName(QStringLiteral("KeypadEntryScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#KeypadEntryScreen { background: #F5F6F8; }"));
  // Keyboard digits act once the screen was clicked; Tab reaches its controls, not the screen.
  setFocusPolicy(Qt::ClickFocus);
  input_ = new KeypadEntryInput(gen, draft, *this);
  if (tablet)
    layout_ = new KeypadTabletLayout(*input_, this);
  else
    layout_ = new KeypadPhoneLayout(*input_, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(layout_);
  // Only the controls take Tab, in reading order; the scroll areas and labels around them do not.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  layout_->markStops();
  new KeyboardToKeypad(this);
  layout_->refresh();
}

// The layout goes first: its controls call into the input.
KeypadEntryScreen::~KeypadEntryScreen() { delete layout_; }

// ---- keyboard ----

bool KeypadEntryScreen::isKeypadKey(const QKeyEvent& e) {
  const Qt::KeyboardModifiers mods = e.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (mods & Qt::AltModifier) return false;
  // Ctrl+Enter saves here as it does in the purchase form.
  if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) return true;
  if (mods != Qt::NoModifier) return false;
  if (e.key() == Qt::Key_Backspace) return true;
  const QString t = e.text();
  return t.size() == 1 && t[0].unicode() < 128 && (t[0].isDigit() || t[0] == QLatin1Char('.') || t[0].isLetter());
}

bool KeypadEntryScreen::typeKey(const QKeyEvent& e) {
  if (!isKeypadKey(e)) return false;
  const QString t = e.text();
  const bool enter = e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter;
  if (!enter && t.size() == 1 && t[0].isLetter()) {
    input_->codeLetter(t[0]);
    return true;
  }
  if (e.key() == Qt::Key_Backspace) {
    if (!input_->codeBackspace()) input_->backspace(false);
    return true;
  }
  // Letters still waiting (a code that a longer one starts with): Enter picks that code's item;
  // any other key drops them first.
  if (enter) {
    if (input_->endCode(/*pick=*/true)) return true;
    if (!input_->saving() && !e.isAutoRepeat()) input_->save();
    return true;
  }
  input_->endCode(/*pick=*/false);
  input_->key(t);
  return true;
}

void KeypadEntryScreen::keyPressEvent(QKeyEvent* e) {
  if (!typeKey(*e)) {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
}

}  // namespace kestrava
