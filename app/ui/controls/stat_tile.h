#pragma once
#include <QColor>
#include <QString>

#include <cstdint>

#include "ui/controls/app_card.h"

namespace kestrava {

class AmountText;
class RoundIcon;

class StatTile : public AppCard {
  Q_OBJECT
 public:
  StatTile(const QString& label, int64_t paise, char16_t glyph, QColor colour, bool large = false, bool compact = false,
           QWidget* parent = nullptr);
  AmountText* amountText() const { return amount_; }
  // Another amount, in `colour` unless it is zero (as the tile was made).
  void setValue(int64_t paise, QColor colour);

 private:
  AmountText* amount_;
  RoundIcon* icon_ = nullptr;
  QColor plain_;  // the amount's colour at zero
};

}  // namespace kestrava
