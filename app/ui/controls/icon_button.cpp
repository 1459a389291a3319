/*
 * Builds a tool button from an IconLook, calling a setter only for what the look asks for.
 */
#include "ui/controls/icon_button.h"

#include <QToolButton>

#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

QToolButton* iconButton(char16_t glyph, const QString& key, const IconLook& look, const QString& tip) {
  // Made without a parent: the caller must give it one or put it in a layout.
  auto* b = new QToolButton;
  b->setObjectName(key);
  if (look.themed) b->setProperty("kind", "icon");
  b->setIcon(icons::icon(glyph, theme::ink, look.glyphPx));
  // A default QSize is invalid and skipped; 0 x 0 counts as valid and would be applied.
  if (look.iconSize.isValid()) b->setIconSize(look.iconSize);
  if (look.fixedSize.isValid()) b->setFixedSize(look.fixedSize);
  if (!tip.isEmpty()) b->setToolTip(tip);
  if (look.pointer) b->setCursor(Qt::PointingHandCursor);
  if (look.autoRaise) b->setAutoRaise(true);
  if (look.focus) b->setFocusPolicy(*look.focus);
  return b;
}

}  // namespace kestrava
