#pragma once
// The shell of a page that says one thing (a start that failed, a damaged book): its texts in a
// column of readable width, centred on the page.
#include <QColor>
#include <QString>

#include "ui/theme.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kestrava {

// Lays out `page` and answers the column its texts and buttons go into.
QVBoxLayout* centredMessageColumn(QWidget* page);

// A word-wrapped text of the message column, named `name`.
QLabel* messageText(const QString& name, theme::TextStyle style, const QString& text = QString(),
                    const QColor& colour = QColor());

}  // namespace kestrava
