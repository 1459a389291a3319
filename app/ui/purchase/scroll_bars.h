#pragma once
// The slim scroll bars of the purchase entry and the lists beside it: a rounded handle on a clear
// track, no arrow buttons.
#include <QString>

namespace kestrava {

inline constexpr int kSlimScrollBar = 10;

inline QString slimScrollBars() {
  return QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 2px; border: none; }"
      "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px 2px 2px 2px; border: none; }"
      "QScrollBar::handle:vertical { background: #C9CDD3; border-radius: 3px; min-height: 32px; }"
      "QScrollBar::handle:horizontal { background: #C9CDD3; border-radius: 3px; min-width: 32px; }"
      "QScrollBar::handle:hover { background: #A3A9B2; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

}  // namespace kestrava
