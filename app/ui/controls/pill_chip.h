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
  // At most `px` for the label, which then ends in "…" and shows whole as the tooltip; below 0 the
  // whole label.
  void setTextRoom(int px);
  // The label as drawn.
  QString shownText() const;
  // The width the chip takes besides its label.
  int chromeWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool selected_;
  std::optional<char16_t> glyph_;
  std::optional<QString> codeTag_;
  int textRoom_ = -1;
  bool tipMine_ = false;
  void updateTip();
};

}  // namespace kestrava
