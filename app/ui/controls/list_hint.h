/*
 * A label for a list's hint, with wording the caller may replace.
 */
#pragma once
#include <QLabel>
#include <QString>

#include <optional>

namespace kestrava {

class ListHint : public QLabel {
  Q_OBJECT
 public:
  explicit ListHint(std::optional<QString> text = std::nullopt, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  // Empty means the localized default; an empty string counts as a given text.
  std::optional<QString> text_;
};

}  // namespace kestrava
