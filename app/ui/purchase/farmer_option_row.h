#pragma once
// One row of a party list: the option's icon, its name (or "Add …", or walk-in) and the party's
// place; a tap on it picks it.
#include <QWidget>

#include "ui/purchase/farmer_option.h"

class QLabel;

namespace kestrava {

class FarmerOptionRow : public QWidget {
  Q_OBJECT
 public:
  FarmerOptionRow(const FarmerOption& option, bool highlighted, QWidget* parent = nullptr);
  void setHighlighted(bool on);
  QString text() const;
 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QLabel* title_;
};

}  // namespace kestrava
