#pragma once
#include <QString>

class QPushButton;

namespace kestrava {

// A pill button of the theme: kind "filled", "outlined", "text", "tonal", "fab" or "fabLight".
QPushButton* makeButton(const QString& text, const char* kind, const QString& key = QString());

}  // namespace kestrava
