#pragma once
// Above the home screen: asks to replace the local book when the shop link says it must.
#include <QWidget>

#include "logic/book_link_cubit.h"

namespace kestrava {

class BookGeneration;

// Shows its child unchanged and asks to replace the book when the link needs it.
class ReplaceAsker : public QWidget {
  Q_OBJECT
 public:
  ReplaceAsker(BookGeneration& generation, QWidget* child, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  static bool wantsAsk(const BookLinkState& s);
  void ask();

  BookGeneration& gen_;
  QWidget* child_;
  BookLinkState last_;
};

}  // namespace kestrava
