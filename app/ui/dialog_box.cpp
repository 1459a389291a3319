/*
 * Builds the parts of a dialog box and puts them together in showQuestion: a column with the text,
 * then the button rows from top to bottom. It returns the overlay without waiting, so the caller
 * can connect the buttons first and then await the answer.
 */
#include "ui/dialog_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/overlay_host.h"

namespace kestrava {

QVBoxLayout* dialogColumn(QWidget* box, int spacing) {
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(spacing);
  return col;
}

QLabel* dialogText(const QString& text, theme::TextStyle style, const QString& key, bool wrap) {
  auto* label = new QLabel(text);
  if (!key.isEmpty()) label->setObjectName(key);
  if (wrap) label->setWordWrap(true);
  theme::apply(label, style);
  return label;
}

QHBoxLayout* dialogButtons(const std::vector<QPushButton*>& buttons) {
  auto* row = new QHBoxLayout;
  // The stretch goes in before the buttons; that is what pushes them to the end. Skipping null
  // pointers lets a caller list an optional button in its place.
  row->addStretch();
  for (QPushButton* b : buttons)
    if (b) row->addWidget(b);
  return row;
}

Overlay* showQuestion(QWidget* context, const QString& key, QLabel* text,
                      const std::vector<std::vector<QPushButton*>>& rows, int width) {
  auto* box = new QWidget;
  box->setObjectName(key);
  QVBoxLayout* col = dialogColumn(box, 20);
  col->addWidget(text);
  for (const std::vector<QPushButton*>& buttons : rows) col->addLayout(dialogButtons(buttons));
  return Overlay::show(context, box, Overlay::Placement::dialog, width);
}

}  // namespace kestrava
