#include "ui/controls/buttons.h"

#include <QPushButton>

#include "ui/theme.h"

namespace kestrava {

QPushButton* makeButton(const QString& text, const char* kind, const QString& key) {
  auto* b = new QPushButton(text);
  b->setProperty("kind", kind);
  b->setFont(theme::font(theme::TextStyle::labelLarge));
  b->setCursor(Qt::PointingHandCursor);
  // The usual button height; callers that need taller buttons set their own minimum.
  b->setMinimumHeight(40);
  if (!key.isEmpty()) b->setObjectName(key);
  return b;
}

}  // namespace kestrava
