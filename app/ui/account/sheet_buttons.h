#pragma once
// The Cancel and submit row of the account forms.
#include <QString>
#include <QWidget>

class QLayout;
class QPushButton;

namespace kestrava {

class AppLocalizations;

// The row that ends the create-shop and invite forms: "Cancel" closes the sheet unanswered, the
// filled submit button shows a small spinner in place of its label while busy.
struct SheetButtons {
  QPushButton* cancel;
  QPushButton* submit;
  QWidget* busy;
  SheetButtons(QWidget* form, const QString& cancelKey, const QString& submitKey);
  QLayout* row() const { return row_; }
  void refresh(const AppLocalizations& t, bool busy, const QString& submitLabel);

 private:
  QLayout* row_;
};

}  // namespace kestrava
