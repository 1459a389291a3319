#pragma once
// The members sheet of the selected shop, with the owner's remove and invite actions, and the
// invite form it opens. Both follow one MembersCubit that belongs to the sheet.
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "data/remote/shop_api.h"
#include "ui/account/account_form.h"
#include "ui/account/role_name.h"
#include "ui/account/sheet_buttons.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class MembersCubit;
class PillChip;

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

// localError_: "invalid_phone" or "device_error".
class InviteForm : public AccountForm {
  Q_OBJECT
 public:
  explicit InviteForm(std::shared_ptr<MembersCubit> cubit, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void refresh() override;
  QCoro::Task<> submit();

  std::shared_ptr<MembersCubit> cubit_;
  QString role_ = QStringLiteral("staff");
  bool submitted_ = false;  // the holder's errors are this form's once it has sent
  QLabel* heading_;
  QLabel* hint_;
  QLabel* phoneLabel_;
  QLineEdit* phone_;
  QLabel* phoneError_;
  PillChip* staff_;
  PillChip* owner_;
  std::optional<SheetButtons> buttons_;
};

// Starts the member load, then shows the sheet; completes when it closes.
QCoro::Task<> showMembers(QWidget* context, std::shared_ptr<MembersCubit> cubit, Session session);

}  // namespace kestrava

Q_DECLARE_METATYPE(kestrava::MemberBox)
