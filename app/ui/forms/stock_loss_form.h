#pragma once
// A stock count of one item, or the edit of a stored loss.
#include <QDateTime>

#include <optional>

#include "domain/rows.h"
#include "ui/forms/form_shell.h"

namespace kestrava {

class DateField;

namespace forms {

class FormField;

// Count (no `loss`): the weight now in the shop against the book; edit: a stored loss.
class StockLossForm : public FormShell {
  Q_OBJECT
 public:
  StockLossForm(BookGeneration& gen, Item item, std::optional<StockLoss> loss = std::nullopt);
  FormField* weightField() const { return kg_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;
  void showEvent(QShowEvent* e) override;

 private:
  double bookStock() const;
  std::optional<double> countedLoss() const;
  std::optional<QString> weightError(const QString& text) const;
  void refreshHint();
  Item item_;
  std::optional<StockLoss> old_;
  FormField* kg_;
  FormField* note_;
  DateField* date_;
  QDateTime dateValue_;
  bool typed_ = false;
};

QCoro::Task<> showStockLossForm(QWidget* context, BookGeneration& gen, Item item,
                                std::optional<StockLoss> loss = std::nullopt);

}  // namespace forms
}  // namespace kestrava
