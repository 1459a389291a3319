/*
 * Gives each text style its font and colour and dresses the whole application to match. One table
 * holds the size, weight, spacing and mutedness of the styles; font and color read it, and apply
 * puts both on a widget. Which font family leads depends on a file-wide flag that
 * setInterfaceLanguage flips and then carries into the application font and fonts already set.
 * buildTheme is the start-up path: fonts are registered first, then come the widget style, the
 * palette, the application font and, last, the style sheet.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <algorithm>

#include "ui/focus_ring.h"
#include "ui/kestrava_style.h"
#include "ui/purchase/scroll_bars.h"

// Resources of a static library must be registered by name from the global namespace.
static void initKestravaResources() { Q_INIT_RESOURCE(resources); }

namespace kestrava::theme {

namespace {

// `px` is in logical pixels and font turns it into points; a `spacing` of 0 leaves the font's
// letter spacing alone.
struct StyleValues {
  double px;
  int weight;
  double spacing;
  bool muted;
};

StyleValues values(TextStyle s) {
  switch (s) {
    case TextStyle::displaySmall:
      return {34, 800, -0.8, false};
    case TextStyle::headlineMedium:
      return {28, 800, -0.5, false};
    case TextStyle::headlineSmall:
      return {22, 800, -0.4, false};
    case TextStyle::titleLarge:
      return {18, 800, 0, false};
    case TextStyle::titleMedium:
      return {15, 700, 0, false};
    case TextStyle::titleSmall:
      return {14, 600, 0, false};
    case TextStyle::bodyLarge:
      return {15, 500, 0, false};
    case TextStyle::bodyMedium:
      return {14, 500, 0, false};
    case TextStyle::bodySmall:
      return {12.5, 500, 0, true};
    case TextStyle::labelLarge:
      return {14, 600, 0, false};
    case TextStyle::labelMedium:
      return {13, 600, 0, true};
    case TextStyle::labelSmall:
      return {11.5, 600, 0, true};
  }
  // Reached only by a value outside the enumerators, which gets the numbers of bodyMedium.
  return {14, 500, 0, false};
}

// Resource paths, which resolve only after initKestravaResources has run; loadFonts sees to that
// before walking the list.
const char* kFontFiles[] = {
    ":/kestrava/assets/fonts/Manrope-Regular.ttf",        ":/kestrava/assets/fonts/Manrope-Medium.ttf",
    ":/kestrava/assets/fonts/Manrope-SemiBold.ttf",       ":/kestrava/assets/fonts/Manrope-Bold.ttf",
    ":/kestrava/assets/fonts/Manrope-ExtraBold.ttf",      ":/kestrava/assets/fonts/NotoSansMalayalam-Regular.ttf",
    ":/kestrava/assets/fonts/NotoSansMalayalam-Bold.ttf", ":/kestrava/assets/fonts/MaterialIcons-Regular.ttf",
};

// Changed only by setInterfaceLanguage. Fonts hold a copy of the family list, so a font made
// earlier keeps its old order until it is given a new one.
bool gMalayalamFirst = false;

QStringList familiesFor(bool ml) {
  // The family name as the font file registers it, with its spaces.
  const QString latin = QStringLiteral("Manrope"), malayalam = QStringLiteral("Noto Sans Malayalam");
  return ml ? QStringList{malayalam, latin} : QStringList{latin, malayalam};
}

}  // namespace

QStringList fontFamilies() { return familiesFor(gMalayalamFirst); }

QFont forText(QFont f, const QString& text) {
  // One character from U+0D00 to U+0D7F, the Malayalam block, is enough to put that face first;
  // empty text has none and gets Manrope first. The block needs no surrogate pairs, so testing
  // single QChars is sufficient.
  const bool ml =
      std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0D00 && c.unicode() <= 0x0D7F; });
  f.setFamilies(familiesFor(ml));
  return f;
}

void setInterfaceLanguage(bool ml, QWidget* root) {
  if (ml != gMalayalamFirst) {
    // Taken before the flag flips: the loop below recognises the fonts to change by this old list.
    const QStringList old = familiesFor(gMalayalamFirst);
    gMalayalamFirst = ml;
    // Without an application object just the flag changes, and fonts made later follow it.
    if (qApp) {
      QFont f = QApplication::font();
      f.setFamilies(fontFamilies());
      QApplication::setFont(f);
    }
    if (root) {
      // findChildren searches all levels below `root` but leaves out `root` itself, hence the
      // prepend.
      QList<QWidget*> all = root->findChildren<QWidget*>();
      all.prepend(root);
      for (QWidget* w : all) {
        // Widgets without a font of their own inherit one and are skipped. So are those with
        // another family list, such as an icon face or a font that forText ordered the other way,
        // which must keep it.
        if (!w->testAttribute(Qt::WA_SetFont) || w->font().families() != old) continue;
        QFont f = w->font();
        f.setFamilies(fontFamilies());
        w->setFont(f);
      }
    }
  }
}

// A floor of 8 px is 6 pt, so a 10.5 pt font takes at most 18 steps of 0.25 pt. At the floor the
// font is returned even if the text is still too wide. A font sized in pixels reports a point size
// of -1, so it skips the loop and comes back unchanged.
QFont shrunkToFit(QFont f, const QString& text, int width, qreal minPx) {
  const qreal minPt = minPx * 72.0 / 96.0;
  qreal pt = f.pointSizeF();
  while (pt > minPt && QFontMetricsF(f).horizontalAdvance(text) > width) {
    pt = std::max(minPt, pt - 0.25);
    f.setPointSizeF(pt);
  }
  return f;
}

// bodyMedium's 14 px becomes 10.5 pt and bodySmall's 12.5 px becomes 9.375 pt; setPixelSize takes
// an int and could not hold the latter.
QFont font(TextStyle style) {
  const StyleValues s = values(style);
  QFont f;
  f.setFamilies(fontFamilies());
  // Sizes are logical pixels; fractional ones need the point form (96 logical dpi).
  f.setPointSizeF(s.px * 72.0 / 96.0);
  f.setWeight(static_cast<QFont::Weight>(s.weight));
  if (s.spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, s.spacing);
  return f;
}

QColor color(TextStyle style) { return values(style).muted ? muted : ink; }

void apply(QWidget* widget, TextStyle style, const QColor& colour) {
  widget->setFont(font(style));
  QPalette p = widget->palette();
  // An invalid colour, which is the default argument, stands for the style's own. It goes into
  // three roles because labels, text fields and buttons each draw their text from a different one.
  const QColor c = colour.isValid() ? colour : color(style);
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::ButtonText, c);
  widget->setPalette(p);
}

bool loadFonts() {
  // The static runs the loading once and keeps its result, so a failure is remembered and not
  // tried again. The loop carries on past a face that fails, so the others are still registered.
  // Application fonts need the application object to exist first.
  static const bool loaded = [] {
    initKestravaResources();
    bool ok = true;
    for (const char* file : kFontFiles) {
      if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) ok = false;
    }
    return ok;
  }();
  return loaded;
}

QIcon appIcon() {
  loadFonts();  // registers the resources too
  QIcon icon;
  for (int s : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/kestrava/assets/icons/kestrava_%1.png").arg(s));
  return icon;
}

// Selectors such as [kind="filled"] match dynamic properties, which Qt evaluates when it polishes
// a widget; a property changed after that shows once the widget is polished again.
QString styleSheet() {
  // Colours only; fonts are set per widget from the text styles.
  return QStringLiteral(R"(
QWidget#plainPage, QWidget[page="true"] { background: #F5F6F8; }
QPushButton { border: none; border-radius: 20px; padding: 8px 18px; }
QPushButton[kind="filled"] { background: #1A1A1A; color: white; }
QPushButton[kind="filled"]:disabled { background: #ECEDF0; color: #7C818B; }
QPushButton[kind="outlined"] { background: transparent; color: #1A1A1A; border: 1px solid #C9CCD2; }
QPushButton[kind="outlined"]:disabled { color: #7C818B; border-color: #ECEDF0; }
QPushButton[kind="text"] { background: transparent; color: #1A1A1A; padding: 8px 12px; }
QPushButton[kind="tonal"] { background: #F0F1F3; color: #1A1A1A; }
QPushButton[kind="fab"] { background: #1A1A1A; color: white; border-radius: 16px; padding: 12px 20px; }
QPushButton[kind="fabLight"] { background: #F0F1F3; color: #1A1A1A; border-radius: 16px; padding: 12px 20px; border: 1px solid #ECEDF0; }
QPushButton[kind="chip"] { background: #F0F1F3; color: #1A1A1A; border-radius: 20px; padding: 8px 14px; }
QPushButton[kind="chip"]:checked { background: #1A1A1A; color: white; }
QToolButton[kind="icon"] { background: #F0F1F3; border: none; border-radius: 20px; padding: 8px; }
QFrame[card="true"] { background: white; border: 1px solid #ECEDF0; border-radius: 20px; }
QFrame[sheet="true"] { background: white; border-radius: 24px; }
QLineEdit { background: #F0F1F3; border: 1px solid transparent; border-radius: 12px; padding: 10px 12px; color: #1A1A1A; }
QLineEdit:focus { border-color: #1A1A1A; }
QLineEdit[invalid="true"] { border-color: #DC2626; }
QCheckBox { color: #1A1A1A; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QToolTip { background: #1A1A1A; color: white; border: none; padding: 4px 8px; }
QComboBox QAbstractItemView { background: white; color: #1A1A1A; border: 1px solid #ECEDF0; padding: 4px; outline: 0;
  selection-background-color: #1A1A1A; selection-color: white; }
QComboBox::item { color: #1A1A1A; }
QComboBox::item:selected { background: #1A1A1A; color: white; }
QCalendarWidget QAbstractItemView { selection-background-color: #1A1A1A; selection-color: white; }
QMenu { background: white; color: #1A1A1A; border: 1px solid #ECEDF0; padding: 4px; }
QMenu::item { padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background: #1A1A1A; color: white; }
)") + slimScrollBars();  // every scroll bar alike, popups and lists included
}

void buildTheme(QApplication& app) {
  loadFonts();
  // The style and the focus ring are installed on the first call only; a later call repeats just
  // the icon, palette, font and style sheet. The application takes ownership of the style object.
  static const bool styled = [&app] {
    // The style goes first: the style sheet wraps whatever style is set when it arrives.
    app.setStyle(new KestravaStyle);
    FocusRing::install(app);
    return true;
  }();
  Q_UNUSED(styled);
  app.setWindowIcon(appIcon());
  QPalette p;
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, fill);
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::Button, fill);
  p.setColor(QPalette::ButtonText, ink);
  p.setColor(QPalette::Highlight, ink);
  p.setColor(QPalette::HighlightedText, onInk);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::ToolTipBase, ink);
  p.setColor(QPalette::ToolTipText, onInk);
  // Setting a role without a group fills every group, so the disabled colours must come after the
  // general ones or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, muted);
  p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
  app.setPalette(p);
  app.setFont(font(TextStyle::bodyMedium));
  app.setStyleSheet(styleSheet());
}

}  // namespace kestrava::theme
