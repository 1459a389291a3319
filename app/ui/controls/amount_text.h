#pragma once
#include <QLabel>

#include <cstdint>

#include "ui/theme.h"

namespace kestrava {

// `money` of an amount on one line, shrunk (never enlarged) to the width it is given.
class AmountText : public QLabel {
  Q_OBJECT
 public:
  explicit AmountText(int64_t paise, QColor colour = QColor(), theme::TextStyle style = theme::TextStyle::headlineSmall,
                      Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);
  void setAmount(int64_t paise);
  int64_t amount() const { return paise_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fit();
  int64_t paise_;
  QFont base_;
};

}  // namespace kestrava
