/*
 * Makes one shortcut for each key combination that saves a form, and recognises the same keys in a
 * raw key event.
 */
#include "ui/save_keys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace kestrava {

QList<QShortcut*> addSaveKeys(QWidget* scope, QObject* context, std::function<void()> save, bool repeats) {
  QList<QShortcut*> out;
  // The keypad's Enter carries its own modifier.
  for (const QKeyCombination& k :
       {QKeyCombination(Qt::ControlModifier, Qt::Key_Return), QKeyCombination(Qt::ControlModifier, Qt::Key_Enter),
        QKeyCombination(Qt::MetaModifier, Qt::Key_Return), QKeyCombination(Qt::MetaModifier, Qt::Key_Enter),
        QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter),
        QKeyCombination(Qt::MetaModifier | Qt::KeypadModifier, Qt::Key_Enter)}) {
    auto* sc = new QShortcut(QKeySequence(k), scope);
    sc->setObjectName(QStringLiteral("saveKey"));
    // The keys work only while the focus is on the scope or a widget inside it.
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    sc->setAutoRepeat(repeats);
    QObject::connect(sc, &QShortcut::activated, context, [save] { save(); });
    // The scope already owns the shortcuts as their parent; a separate context has to take them
    // along when it is destroyed, or they would stay and do nothing.
    if (context != scope) QObject::connect(context, &QObject::destroyed, sc, &QObject::deleteLater);
    out.append(sc);
  }
  return out;
}

bool isSaveKey(const QKeyEvent* e) {
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
  // With the keypad flag removed, both Enter keys compare alike. The exact comparison then turns
  // down Shift, Alt, and Ctrl with Meta together.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  return mods == Qt::ControlModifier || mods == Qt::MetaModifier;
}

}  // namespace kestrava
