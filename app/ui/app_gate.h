#pragma once
// Keeps every page behind the language, sign-in, shop and items pages until each is settled, then
// shows the home screen and asks to replace the local book when the shop link says it must.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrava {

class BookGeneration;

class AppGate : public QWidget {
  Q_OBJECT
 public:
  // `makeHome` builds the guarded child (the home screen) each time the gate lets the user through.
  AppGate(BookGeneration& generation, std::function<QWidget*()> makeHome, QWidget* parent = nullptr);

  // "bookDamaged", "gateLanguage", "gateSpinner", "gateSignIn", "gateShop", "gateItems" or "home".
  QString pageKey() const { return key_; }
  QWidget* currentPage() const { return page_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QString choose() const;
  void refresh();
  QWidget* build(const QString& key);

  BookGeneration& gen_;
  std::function<QWidget*()> makeHome_;
  QString key_;
  QPointer<QWidget> page_;
};

}  // namespace kestrava
