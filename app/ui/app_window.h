#pragma once
// The main window: hosts the root's page, the overlays and the snack bar, and knows the messages
// object of the current interface language for every widget inside it.
#include <QLocale>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace kestrava {

class AppLocalizations;

class AppWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AppWindow(QWidget* parent = nullptr);
  ~AppWindow() override;

  // The window that holds `w` (through the dialogs it owns), or null.
  static AppWindow* of(const QWidget* w);
  // The window `w` will be shown in: the one that holds it, else (a widget still being built, not
  // yet placed) the program's window, the active one when there are several, else the newest.
  static AppWindow* shownIn(const QWidget* w);

  // Shows the window with the outer size `wanted` (frame included) at (10, 10), shrunk and moved
  // so that the whole window stays inside the screen's available area. The frame's size is known
  // only once the window manager has framed the window, so the fit is checked again shortly after
  // showing. The window stays fully transparent until its first frame is drawn, then it is made
  // opaque and drawn again whole, so no empty window is ever seen.
  void showFitted(QSize wanted);
  // Whether the first frame has been drawn and the window made opaque.
  bool firstFrameShown() const { return firstFrameShown_; }

  // After the system's fonts changed: reads what the system supplies again (its font families,
  // the fallbacks), keeps the program's own embedded fonts, and lays every widget out anew.
  static void reloadSystemFonts();

  // Replaces the page shown (the previous one is deleted).
  void setPage(QWidget* page);
  QWidget* page() const { return page_; }

  // Changes the messages object and the locale of Qt's own controls (calendars), and tells every
  // widget inside through QEvent::LanguageChange.
  void setLocalizations(const AppLocalizations& l10n);
  const AppLocalizations& localizations() const { return *l10n_; }

  // A short message at the bottom of the window that goes after a few seconds.
  void showSnack(const QString& text, int ms = 4000);
  QLabel* snack() const { return snack_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void placeSnack();
  void fitToScreen();
  QSize wanted_;
  bool frameApplied_ = false;
  bool firstFrameDrawn_ = false;
  bool firstFrameShown_ = false;

  QPointer<QWidget> page_;
  const AppLocalizations* l10n_;
  QLabel* snack_;
  QTimer* snackTimer_;
};

// The messages of the interface language of the window `w` is or will be shown in (shownIn); English
// when the program has no window.
const AppLocalizations& l10nOf(const QWidget* w);

// The locale of Qt's own controls for an interface language (month and day names of the calendars).
QLocale qtLocaleOf(const AppLocalizations& l10n);

// Tells a page or tab built anew, then put into the window, the language it shows in.
void sendLanguage(QWidget* w);

}  // namespace kestrava
