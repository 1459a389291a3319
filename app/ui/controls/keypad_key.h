#pragma once
#include <QAbstractButton>
#include <QString>

#include <optional>

namespace kestrava {

class KeypadKey : public QAbstractButton {
  Q_OBJECT
 public:
  KeypadKey(const QString& text, bool dark = false, std::optional<char16_t> glyph = std::nullopt,
            QWidget* parent = nullptr);
  QSize sizeHint() const override { return {72, 56}; }
 signals:
  void longPressed();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool dark_;
  std::optional<char16_t> glyph_;
};

}  // namespace kestrava
