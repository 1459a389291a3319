#pragma once
#include <QSize>
#include <QString>
#include <Qt>

#include <optional>

class QToolButton;

namespace kestrava {

// How an icon-only button is drawn and reached. Whatever is left unset stays as Qt has it, so a
// button keeps the size, hover and Tab stop its place was laid out for.
struct IconLook {
  int glyphPx = 24;                      // the glyph's drawn size
  QSize iconSize;                        // the shown size; invalid: the style's
  QSize fixedSize;                       // invalid: as its layout gives it
  bool themed = false;                   // the theme's "icon" kind: its round hover and focus ring
  bool autoRaise = false;                // flat until hovered
  bool pointer = false;                  // a pointing hand over it
  std::optional<Qt::FocusPolicy> focus;  // none: Qt's, Tab only
};

// An icon-only tool button named `key`, its glyph in ink; `tip` is its tooltip when given.
QToolButton* iconButton(char16_t glyph, const QString& key, const IconLook& look, const QString& tip = QString());

}  // namespace kestrava
