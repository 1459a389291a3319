#pragma once
#include <QScrollArea>

#include <cstdint>
#include <functional>

class QLabel;

namespace kestrava {

class PillChip;

// "Rest ₹x" with the Round off / Pending choice of a short payment.
class RestChoice : public QScrollArea {
  Q_OBJECT
 public:
  RestChoice(int64_t rest, bool pending, std::function<void(bool)> onChoice, QWidget* parent = nullptr);
  void setValues(int64_t rest, bool pending);
  // Round off, then Pending: the keyboard's stops.
  QList<QWidget*> choices() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  int64_t rest_;
  bool pending_;
  QLabel* label_;
  PillChip* roundOff_;
  PillChip* pendingChip_;
};

}  // namespace kestrava
