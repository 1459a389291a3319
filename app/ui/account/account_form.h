#pragma once
// Pieces the account sheets share: the form that sends one call at a time, the red line under a
// field, the field marked invalid, the number row with its "+91 " prefix, the headed column, and
// the sheet that grows to its content.
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kestrava {

// A form of an account sheet that sends one call at a time: it shows itself again on a language
// change, and a call that failed on this device as "device_error".
class AccountForm : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  virtual void refresh() = 0;
  // The call has ended with a failure of this device (not an answer of the server).
  void failedOnDevice();
  // Fits the sheet to the content once the shown and hidden rows are laid out.
  void fitLater();
  void changeEvent(QEvent* e) override;

  std::optional<QString> localError_;  // a text code the form found itself, or "device_error"
  bool submitting_ = false;
};

// A small red wrapping line named `key`, hidden until it has a text.
QLabel* errorLine(const QString& key);

// Shows `text` on `line`, or empties and hides it.
void showError(QLabel* line, const std::optional<QString>& text);

// Sets the field's "invalid" look (the style sheet's red frame); polished again only on a change.
void markInvalid(QWidget* field, bool on);

// Adds a row of the "+91 " prefix and a number field taking only the characters of `allowed`
// (a regular expression) to `into`; answers the field.
QLineEdit* addPhoneRow(QBoxLayout* into, const QString& prefixKey, const QString& fieldKey, const QString& allowed);

// Names `sheet` `key` and lays it out as a column without margins, `spacing` apart, headed by
// a headline label; answers the column and sets `heading`.
QVBoxLayout* sheetColumn(QWidget* sheet, const QString& key, int spacing, QLabel*& heading);

// Has the form sheet that holds `inside` fit its content again at once, after rows or error
// lines appeared or went (it also does so by itself on the next turn).
void fitSheet(QWidget* inside);

// Lays out the panel of the overlay that holds `inside` again and has the overlay place it anew,
// after the content changed its height; nothing outside an overlay.
void placePanelAgain(QWidget* inside);

}  // namespace kestrava
