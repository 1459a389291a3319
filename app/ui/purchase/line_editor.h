#pragma once
// The editor of one bill line in the purchase form: item, amount and remove button; quantity and
// rate fields; the "More" toggle with the net weight; the bag kilograms on request. Made once per
// line and kept while the line exists, so typing is never disturbed by the draft it changes.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "domain/purchase_draft.h"
#include "logic/ledger_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrava {

class AppLocalizations;
class CodeTag;
class FitLabel;

// Kilogram texts take the entry limits: at most three decimals and the largest weight.
bool weightTextInLimits(const std::string& text);

// What is wrong with each field of a line, in the words the book forms use for the same figure;
// empty where the field is fine. The purchase form's line editors and the keypad's line form
// both show these, so a save refuses nothing that was not named.
struct LineFieldErrors {
  QString kg, rate, bag;
};
LineFieldErrors lineFieldErrors(const AppLocalizations& t, const DraftLine& line);

class LineEditor : public QWidget {
  Q_OBJECT
 public:
  LineEditor(const DraftLine& line, QWidget* parent = nullptr);

  int64_t lineId() const { return id_; }
  // Shows the line as the draft holds it; a field is written only when its text differs.
  // The next update draws again; the snapshot it was drawn from is no longer kept.
  void letGoOfLedger() { drawnLedger_ = LedgerState(); }
  void update(const DraftLine& line, const PurchaseDraft& draft, const LedgerState& ledger, bool showErrors, bool last);

  QLineEdit* kgField() const { return kg_; }
  QLineEdit* rateField() const { return rate_; }
  QLineEdit* bagField() const { return bag_; }
  void focusKg();
  // Weight, More, the bag field (while open), rate, remove: the order Tab takes.
  QList<QWidget*> tabStops() const;

 signals:
  void kgEdited(const QString& text);
  void rateEdited(const QString& text);
  void bagEdited(const QString& text);
  void moreToggled();
  void removeClicked();
  void rateSubmitted();

 private:
  static void setText(QLineEdit* f, const std::string& text);
  static void setError(QLineEdit* f, QLabel* label, const QString& error, const QString& hint = QString());

  // What the editor shows was drawn from these; the same again draws nothing.
  struct Drawn {
    std::string kg, rate, bag;
    bool more = false;
    double ruleBag = -1;
    Paise amount = 0;
    bool showErrors = false;
    bool ml = false;
    int64_t day = -1;
    LineRounding rounding = LineRounding::none;
  };
  std::optional<Drawn> drawn_;
  LedgerState drawnLedger_;

  int64_t id_;
  FitLabel* name_;
  QWidget* tagBox_;
  std::string tagCode_;
  QLabel* amount_;
  QToolButton* remove_;
  QLineEdit* kg_;
  QLabel* kgUnit_;
  QLabel* kgNote_;
  QLabel* ratePrefix_;
  QLineEdit* rate_;
  QLabel* rateNote_;
  QPushButton* more_;
  FitLabel* net_;
  QWidget* bagBox_;
  QLabel* bagLabel_;
  QLineEdit* bag_;
  QLabel* bagUnit_;
  QLabel* bagNote_;
};

}  // namespace kestrava
