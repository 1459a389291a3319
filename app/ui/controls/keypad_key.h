#pragma once
#include <QAbstractButton>
#include <QFont>
#include <QString>

#include <optional>

namespace kestrava {

class KeypadKey : public QAbstractButton {
  Q_OBJECT
 public:
  KeypadKey(const QString& text, bool dark = false, std::optional<char16_t> glyph = std::nullopt,
            QWidget* parent = nullptr);
  QSize sizeHint() const override { return {72, 56}; }
  // The type the text is drawn in: the key's font, shrunk until every line fits the key.
  QFont shownFont() const;
 signals:
  void longPressed();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool dark_;
  std::optional<char16_t> glyph_;
};

}  // namespace kestrava
