/*
 * Draws an item's code as a small rounded label, either filled or outlined.
 */
#include "ui/controls/code_tag.h"

#include "domain/rows.h"
#include "ui/theme.h"

namespace kestrava {

CodeTag::CodeTag(const QString& code, bool outlined, QWidget* parent) : QLabel(code, parent) {
  setObjectName(QStringLiteral("codeTag"));
  setFont(theme::font(theme::TextStyle::labelSmall));
  setStyleSheet(outlined ? QStringLiteral("QLabel { color: #1A1A1A; border: 1px solid #E4E6EA; border-radius: 6px; "
                                          "padding: 1px 6px; }")
                         : QStringLiteral("QLabel { color: #1A1A1A; background: #E4E6EA; border-radius: 6px; "
                                          "padding: 1px 6px; }"));
  // Keeps the tag at its text's size, so a layout cannot stretch the fill or border.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A missing code and an empty one count alike. The new tag has no parent, so the caller must place
// or delete it.
CodeTag* CodeTag::of(const Item& item) {
  if (!item.code || item.code->empty()) return nullptr;
  return new CodeTag(QString::fromStdString(*item.code));
}

}  // namespace kestrava
