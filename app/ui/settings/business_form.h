#pragma once
// The settings form: business details, the default line rounding, the bag rule with its worked
// examples, the language chip, and the accounts, backup and account sections. Save writes only
// what the trader changed, so a value changed on another device meanwhile is kept.
#include <optional>

#include "domain/ledger_math.h"
#include "logic/business_cubit.h"
#include "ui/forms/form_shell.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrava {
namespace forms {
class FormField;
}

namespace settings {

class AccountsSection;
class BackupSection;

class BusinessForm : public forms::FormShell {
  Q_OBJECT
 public:
  // With a prompt: the short variant (the prompt and the business details only).
  explicit BusinessForm(BookGeneration& gen, std::optional<QString> prompt = std::nullopt);

  // The place of the server account's section; empty until one is given (the form owns it).
  void setAccountSection(QWidget* section);
  QWidget* accountSectionSlot() const { return accountSlot_; }

  // The rule the four bag fields hold, when all four are weights.
  std::optional<BagRule> typedRule() const;
  // "25 kg: 0.1 kg bag · 45 kg: 0.2 kg bag · ...", or empty while the typed rule is not usable.
  QString workedExamples() const;
  void resetRule();

  AccountsSection* accountsSection() const { return accounts_; }
  BackupSection* backupSection() const { return backup_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;
  void showEvent(QShowEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  std::optional<QString> unitError(const QString& text) const;
  std::optional<QString> thresholdError(const QString& text) const;
  std::optional<QString> weightError(const QString& text) const;
  void refreshExamples();

  std::optional<QString> prompt_;
  BusinessInfo old_;
  BagRule rule_;
  LineRounding oldRounding_;
  LineRounding rounding_;
  QLabel* promptLabel_ = nullptr;
  forms::FormField* name_;
  forms::FormField* phone_;
  forms::FormField* place_;
  QCheckBox* roundingSwitch_ = nullptr;
  QLabel* bagHeading_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* bagExplanation_ = nullptr;
  forms::FormField* unit_ = nullptr;
  forms::FormField* perUnit_ = nullptr;
  forms::FormField* threshold_ = nullptr;
  forms::FormField* small_ = nullptr;
  QLabel* examples_ = nullptr;
  AccountsSection* accounts_ = nullptr;
  BackupSection* backup_ = nullptr;
  QVBoxLayout* accountSlot_Layout_ = nullptr;
  QWidget* accountSlot_ = nullptr;
};

// Opens the settings form as a form sheet; completes when it closes.
QCoro::Task<> showBusinessForm(QWidget* context, BookGeneration& gen, std::optional<QString> prompt = std::nullopt);

}  // namespace settings
}  // namespace kestrava
