#pragma once
// Pieces the account sheets share: the red line under a field, the field marked invalid, the
// number row with its "+91 " prefix, and the sheet that grows to its content.
#include <QString>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace kestrava {

// A small red wrapping line named `key`, hidden until it has a text.
QLabel* errorLine(const QString& key);

// Shows `text` on `line`, or empties and hides it.
void showError(QLabel* line, const std::optional<QString>& text);

// Sets the field's "invalid" look (the style sheet's red frame); polished again only on a change.
void markInvalid(QWidget* field, bool on);

// Adds a row of the "+91 " prefix and a number field taking only the characters of `allowed`
// (a regular expression) to `into`; answers the field.
QLineEdit* addPhoneRow(QBoxLayout* into, const QString& prefixKey, const QString& fieldKey, const QString& allowed);

// Lets the form sheet that holds `inside` grow to its content after rows or error lines appeared
// (a sheet takes the height of what it held when it opened), up to the window's height.
void fitSheet(QWidget* inside);

// Lays out the panel of the overlay that holds `inside` again and has the overlay place it anew,
// after the content changed its height; nothing outside an overlay.
void placePanelAgain(QWidget* inside);

}  // namespace kestrava
