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
  // showing.
  void showFitted(QSize wanted);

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

 private:
  void placeSnack();
  void fitToScreen();
  QSize wanted_;
  bool frameApplied_ = false;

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
