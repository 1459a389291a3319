#pragma once
#include <QPointer>

#include "ui/controls/pill_chip.h"

namespace kestrava {

class LocaleCubit;

// The other language's own name; a tap toggles the interface language.
class LanguageChip : public PillChip {
  Q_OBJECT
 public:
  explicit LanguageChip(LocaleCubit& locale, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QPointer<LocaleCubit> locale_;
};

}  // namespace kestrava
