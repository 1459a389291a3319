#pragma once
// The title row of the purchase side sheet and the inline panel: the title and its actions.
#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace kestrava {

// The title and its action buttons.
class EntryHeader : public QWidget {
  Q_OBJECT
 public:
  explicit EntryHeader(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const;
  void addAction(QWidget* w);
  void clearActions();

 private:
  QLabel* title_;
  QHBoxLayout* actions_;
};

}  // namespace kestrava
