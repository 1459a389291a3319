#pragma once
// What the checks of texts and controls cut by their window share: where a widget stands in its
// window, how a message names it, and the mark a text shortened to fit ends in.
#include <QAbstractButton>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

namespace kestrava::testing {

inline const QString kEllipsis = QStringLiteral("\u2026");

inline QRect onWindow(const QWidget* w) { return {w->mapTo(w->window(), QPoint(0, 0)), w->size()}; }

// The widget's object name (else its class) and the text it shows, for a check's message.
inline std::string nameAndText(QWidget* w) {
  const QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  QString text;
  if (auto* l = qobject_cast<QLabel*>(w))
    text = l->text();
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    text = b->text();
  return (n + QStringLiteral(" \"") + text + QStringLiteral("\"")).toStdString();
}

}  // namespace kestrava::testing
