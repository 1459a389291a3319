#pragma once
#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace kestrava {

struct ListRowParts {
  std::optional<char16_t> icon;  // needed when no leading view is given
  QWidget* leading = nullptr;
  QColor iconColour;
  QString title;
  QWidget* codeTag = nullptr;
  QWidget* subtitle = nullptr;
  QWidget* trailing = nullptr;
  QMargins padding = QMargins(16, 8, 16, 8);
  bool dense = false;
};

// One row of a list: leading icon or view, title with an optional code tag, subtitle, trailing.
class ListRow : public QWidget {
  Q_OBJECT
 public:
  explicit ListRow(ListRowParts parts, QWidget* parent = nullptr);
  QLabel* title() const { return title_; }
 signals:
  void tapped();
  void longPressed();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QLabel* title_;
  bool longFired_ = false;
};

}  // namespace kestrava
