#pragma once
#include <QLabel>

namespace kestrava {

struct Item;

class CodeTag : public QLabel {
  Q_OBJECT
 public:
  CodeTag(const QString& code, bool outlined = false, QWidget* parent = nullptr);
  // No tag (null) when the item has no code.
  static CodeTag* of(const Item& item);
};

}  // namespace kestrava
