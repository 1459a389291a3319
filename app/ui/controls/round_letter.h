#pragma once
#include <QString>
#include <QWidget>

namespace kestrava {

class RoundLetter : public QWidget {
  Q_OBJECT
 public:
  explicit RoundLetter(const QString& name, QWidget* parent = nullptr);
  // The first user-perceived character in upper case, "?" for an empty name.
  static QString letterOf(const QString& name);
  QString letter() const { return letter_; }
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString letter_;
};

}  // namespace kestrava
