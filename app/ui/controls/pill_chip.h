#pragma once
#include <QAbstractButton>
#include <QString>

#include <optional>

namespace kestrava {

// A stadium-shaped chip: ink when selected, light fill otherwise.
class PillChip : public QAbstractButton {
  Q_OBJECT
 public:
  PillChip(const QString& label, bool selected = false, std::optional<char16_t> glyph = std::nullopt,
           std::optional<QString> codeTag = std::nullopt, QWidget* parent = nullptr);
  void setSelected(bool on);
  bool isSelected() const { return selected_; }
  void setLabel(const QString& label);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool selected_;
  std::optional<char16_t> glyph_;
  std::optional<QString> codeTag_;
};

}  // namespace kestrava
