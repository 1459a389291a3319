#pragma once
// The box of a dialog: what every question and small form shown as a dialog is built on.
#include <QString>

#include <vector>

#include "ui/theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestrava {

class Overlay;

// The box's column: 24 in at the sides and the top, 16 below its buttons, `spacing` between its parts.
QVBoxLayout* dialogColumn(QWidget* box, int spacing);
// A text of the box (its title or its message) in `style`; long texts wrap unless `wrap` is off.
QLabel* dialogText(const QString& text, theme::TextStyle style, const QString& key = QString(), bool wrap = true);
// The row of buttons at the box's foot, pushed to its end in the given order; null buttons are left out.
QHBoxLayout* dialogButtons(const std::vector<QPushButton*>& buttons);

// A question: `text`, then one or more rows of buttons, in a box named `key` shown as a dialog
// `width` wide at most. The caller connects the buttons and awaits the overlay's answer.
Overlay* showQuestion(QWidget* context, const QString& key, QLabel* text,
                      const std::vector<std::vector<QPushButton*>>& rows, int width = 400);

}  // namespace kestrava
