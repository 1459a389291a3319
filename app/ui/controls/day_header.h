/*
 * A plain text label that takes its look from the theme.
 */
#pragma once
#include <QLabel>

namespace kestrava {

class DayHeader : public QLabel {
  Q_OBJECT
 public:
  explicit DayHeader(const QString& text, QWidget* parent = nullptr);
};

}  // namespace kestrava
