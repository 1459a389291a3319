#pragma once
// Ctrl+Enter (Meta+Enter on Apple keyboards; either Enter key) saves a form from whichever of its
// controls has the keyboard focus. The keys are shortcuts of the form itself, taken before the
// focused control sees them: a chip, a button or the total would otherwise take Enter as its own
// and open its sheet, and what the trader types next would go into that sheet.
#include <QList>

#include <functional>

class QKeyEvent;
class QObject;
class QShortcut;
class QWidget;

namespace kestrava {

// Shortcuts on `scope` (it and every widget inside it) that run `save`; they go with `context`.
// `repeats`: a held key saves again, for a form that stays open for the next entry. A form that
// closes on save swallows the repeats instead, so they do not reach what has the focus after it.
QList<QShortcut*> addSaveKeys(QWidget* scope, QObject* context, std::function<void()> save, bool repeats = false);

// Whether `e` is one of those keys: Ctrl or Meta with Return or Enter, without Shift or Alt.
bool isSaveKey(const QKeyEvent* e);

}  // namespace kestrava
