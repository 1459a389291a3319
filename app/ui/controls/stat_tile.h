#pragma once
#include <QColor>
#include <QString>

#include <cstdint>

#include "ui/controls/app_card.h"

namespace kestrava {

class AmountText;

class StatTile : public AppCard {
  Q_OBJECT
 public:
  StatTile(const QString& label, int64_t paise, char16_t glyph, QColor colour, bool large = false,
           bool compact = false, QWidget* parent = nullptr);
  AmountText* amountText() const { return amount_; }

 private:
  AmountText* amount_;
};

}  // namespace kestrava
