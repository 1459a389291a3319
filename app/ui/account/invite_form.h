#pragma once
// The owner's form that invites a phone number to the shop as staff or owner.
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/remote/shop_api.h"
#include "ui/account/account_form.h"
#include "ui/account/sheet_buttons.h"

class QLabel;
class QLineEdit;

namespace kestrava {

class MembersCubit;
class PillChip;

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

}  // namespace kestrava
