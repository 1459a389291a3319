#pragma once
// The code box of the purchase form: weights and item codes typed in one line, parsed on every
// change, with the spans it cannot use underlined in red. An error at the very end of the text
// (usually a pair still being typed) is held back until the trader asks to add.
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

#include <string>
#include <vector>

#include "domain/code_entry.h"
#include "logic/ledger_state.h"

class QLabel;

namespace kestrava {

class AppLocalizations;

// The errors shown: all of them once the trader asked to add, or when the last one is bad text;
// otherwise an error followed only by separators (or nothing) is held back.
std::vector<CodeError> shownCodeErrors(std::u16string_view text, const std::vector<CodeError>& errors, bool submitted);
// The text of one shown error in the interface language.
QString codeErrorText(const AppLocalizations& t, const CodeError& error);

class CodeBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit CodeBox(QWidget* parent = nullptr);

  // The ledger whose item codes the box parses with; set again on every new snapshot.
  void setLedger(const LedgerState& ledger);
  // Hidden, it reads no book: an old snapshot kept here would keep alive what was made of it.
  void letGoOfLedger() { ledger_ = LedgerState(); }
  const LedgerState& ledger() const { return ledger_; }

  bool submitted() const { return submitted_; }
  void setSubmitted(bool on);
  CodeEntryResult result() const;
  std::vector<CodeError> errors() const;
  // The UTF-16 spans underlined on the last paint, and their x ranges in the box.
  const std::vector<std::pair<int, int>>& underlinedSpans() const { return underlined_; }
  QRect spanRect(int start, int end) const;

 signals:
  // Something that changes what is shown: the text, the submitted flag or the codes.
  void entryChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  qreal xAt(int pos) const;
  LedgerState ledger_;
  bool submitted_ = false;
  bool composing_ = false;
  std::vector<std::pair<int, int>> underlined_;
};

// The "?" button beside the box: a menu of the item codes, opened below the button.
class CodeHelp : public QToolButton {
  Q_OBJECT
 public:
  // The menu is placed inside `menuHost`, so it stays within the form.
  CodeHelp(QWidget* menuHost, QWidget* parent = nullptr);
  void setItems(const RowList<Item>& items);
  QFrame* menu() const { return menu_; }
  void toggleMenu();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void buildMenu();
  QWidget* menuHost_;
  QFrame* menu_ = nullptr;
  std::vector<Item> items_;
};

}  // namespace kestrava
