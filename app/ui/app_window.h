#pragma once
// The main window: hosts the root's page, the overlays and the snack bar, and knows the messages
// object of the current interface language for every widget inside it.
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

  // The window that holds `w`, or null.
  static AppWindow* of(const QWidget* w);

  // Shows the window with the outer size `wanted` (frame included) at (10, 10), shrunk and moved
  // so that the whole window stays inside the screen's available area. The frame's size is known
  // only once the window manager has framed the window, so the fit is checked again shortly after
  // showing.
  void showFitted(QSize wanted);

  // Replaces the page shown (the previous one is deleted).
  void setPage(QWidget* page);
  QWidget* page() const { return page_; }

  // Changes the messages object and tells every widget inside through QEvent::LanguageChange.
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

// The messages of the interface language for a place in the window (English outside any window).
const AppLocalizations& l10nOf(const QWidget* w);

}  // namespace kestrava
