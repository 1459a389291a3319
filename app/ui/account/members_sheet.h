#pragma once
// The members sheet of the selected shop, with the owner's remove and invite actions. It follows
// one MembersCubit that belongs to it, which the invite form it opens shares.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "data/remote/shop_api.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class MembersCubit;

// A member carried on its row.
struct MemberBox {
  Member member;
};

class MembersSheet : public QWidget {
  Q_OBJECT
 public:
  // The session's user is marked "(you)"; only an owner sees the remove and invite actions.
  MembersSheet(std::shared_ptr<MembersCubit> cubit, Session session, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QCoro::Task<> remove(Member member);
  QCoro::Task<> invite();

  std::shared_ptr<MembersCubit> cubit_;
  Session session_;
  bool owner_;
  bool asking_ = false;
  QLabel* heading_;
  QWidget* spinner_;
  QVBoxLayout* rows_;
  std::optional<std::vector<Member>> shown_;  // what the rows were built from
  std::vector<QWidget*> rowWidgets_;
  QLabel* error_;
  QPushButton* invite_;
};

// Starts the member load, then shows the sheet; completes when it closes.
QCoro::Task<> showMembers(QWidget* context, std::shared_ptr<MembersCubit> cubit, Session session);

}  // namespace kestrava

Q_DECLARE_METATYPE(kestrava::MemberBox)
