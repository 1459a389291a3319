#pragma once
#include <QLabel>

namespace kestrava {

// "No entries yet".
class EmptyState : public QLabel {
  Q_OBJECT
 public:
  explicit EmptyState(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;
};

}  // namespace kestrava
