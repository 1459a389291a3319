#pragma once
// The one light theme: colour roles, text styles, fonts and the application style sheet.
#include <QColor>
#include <QFont>
#include <QIcon>

class QApplication;
class QWidget;

namespace kestrava::theme {

inline const QColor ink{0x1A, 0x1A, 0x1A};
inline const QColor onInk{0xFF, 0xFF, 0xFF};
inline const QColor background{0xF5, 0xF6, 0xF8};
inline const QColor surface{0xFF, 0xFF, 0xFF};
inline const QColor muted{0x7C, 0x81, 0x8B};
inline const QColor outline{0xEC, 0xED, 0xF0};
inline const QColor fill{0xF0, 0xF1, 0xF3};
inline const QColor error{0xDC, 0x26, 0x26};
inline const QColor handle{0xE4, 0xE6, 0xEA};
inline const QColor tagGrey{0xE4, 0xE6, 0xEA};
// Money in (a party who owes the shop, a sale) and money out (the shop owes, a purchase).
inline const QColor green{0x15, 0x80, 0x3D};
inline const QColor amber{0xB4, 0x53, 0x09};

enum class TextStyle {
  displaySmall,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};

// Families in order of preference. Manrope leads, and Malayalam letters fall back to Noto Sans
// Malayalam; while the interface is in Malayalam the Malayalam face leads (Latin letters fall
// back to Manrope), so Malayalam text is never first tried on a face that cannot shape it.
QStringList fontFamilies();
// `f` with the Malayalam face first when `text` has Malayalam letters, else Manrope first: for
// texts shown in a language other than the interface's (the language page, the language chip).
QFont forText(QFont f, const QString& text);
// `f` shrunk (never enlarged) until `text` fits `width` on one line, down to `minPx` pixels.
QFont shrunkToFit(QFont f, const QString& text, int width, qreal minPx = 8);
// Switches the families for the interface language: new fonts, the application font and the
// fonts already set on `root` and everything inside it.
void setInterfaceLanguage(bool ml, QWidget* root = nullptr);
QFont font(TextStyle style);
// The style's own colour: ink, or muted for the small body and label styles.
QColor color(TextStyle style);
// Sets the font and text colour of a label-like widget.
void apply(QWidget* widget, TextStyle style, const QColor& colour = QColor());

// The program's icon in every size it is drawn at (scripts/make_icon.sh makes the files).
QIcon appIcon();
// Registers the bundled fonts (once per process); false when one of them could not be loaded.
bool loadFonts();
// Fonts, palette, application font, widget style, focus ring and style sheet.
void buildTheme(QApplication& app);
QString styleSheet();

}  // namespace kestrava::theme
