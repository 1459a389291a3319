#pragma once
#include <QLabel>

#include <cstdint>

#include "ui/theme.h"

namespace kestrava {

// "Round off +₹2" (roundOffLine), "Round off reset" (roundOffReset), or nothing.
class RoundOffLine : public QLabel {
  Q_OBJECT
 public:
  RoundOffLine(int64_t roundOff, bool reset, theme::TextStyle style = theme::TextStyle::labelMedium,
               QWidget* parent = nullptr);
  void setValues(int64_t roundOff, bool reset);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  int64_t roundOff_;
  bool reset_;
};

}  // namespace kestrava
