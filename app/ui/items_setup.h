#pragma once
// The first-run page "Your items": untick the items the shop does not trade, add others, go on.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class BookGeneration;
class Spinner;

class ItemsSetup : public QWidget {
  Q_OBJECT
 public:
  explicit ItemsSetup(BookGeneration& generation, QWidget* parent = nullptr);

  // The first item's check box, else Add item; null while the list is loading.
  QWidget* firstFocus() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void rebuild();
  void retranslate();
  void setTicked(const QString& id, bool ticked);
  void updateContinue();
  QCoro::Task<> addItem();
  QCoro::Task<> continueSetup();

  BookGeneration& gen_;
  std::vector<QString> unticked_;  // in the order they were unticked
  bool busy_ = false;
  Spinner* spinner_;
  QWidget* body_;
  QLabel* heading_;
  QLabel* hint_;
  QVBoxLayout* rows_;
  QPushButton* add_;
  QPushButton* continue_;
};

}  // namespace kestrava
