#pragma once
// Keeps every page behind the language, sign-in, shop and items pages until each is settled, then
// shows the home screen and asks to replace the local book when the shop link says it must.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "logic/book_link_cubit.h"

class QLabel;
class QPushButton;
class QTimer;

namespace kestrava {

class BookGeneration;

// A centred circular progress indicator.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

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

// Shows its child unchanged and asks to replace the book when the link needs it.
class ReplaceAsker : public QWidget {
  Q_OBJECT
 public:
  ReplaceAsker(BookGeneration& generation, QWidget* child, QWidget* parent = nullptr);
  int asked() const { return asked_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  static bool wantsAsk(const BookLinkState& s);
  void ask();

  BookGeneration& gen_;
  QWidget* child_;
  BookLinkState last_;
  int asked_ = 0;
};

}  // namespace kestrava
