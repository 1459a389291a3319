#pragma once
#include <QScrollArea>

#include <vector>

class QHBoxLayout;

namespace kestrava {

// Chips in two rows (even positions above, odd below) that scroll together sideways.
class TwoRowChips : public QScrollArea {
  Q_OBJECT
 public:
  explicit TwoRowChips(const std::vector<QWidget*>& chips, QWidget* parent = nullptr);
  QHBoxLayout* row(int i) const { return i == 0 ? row0_ : row1_; }

 private:
  QHBoxLayout* row0_;
  QHBoxLayout* row1_;
};

}  // namespace kestrava
