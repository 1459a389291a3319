#include "ui/app_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "l10n/app_localizations.h"
#include "ui/overlay_host.h"
#include "ui/qt_texts.h"
#include "ui/theme.h"

namespace kestrava {

namespace {
// The smallest client area the window takes: every screen is laid out to fit from here up (the
// keypad's bottom row included).
constexpr QSize kMinimumWindowSize{360, 600};

// The windows alive, oldest first.
std::vector<AppWindow*>& windows() {
  static std::vector<AppWindow*> list;
  return list;
}

}  // namespace

AppWindow::AppWindow(QWidget* parent) : QWidget(parent), l10n_(&appLocalizations(false)) {
  windows().push_back(this);
  // Qt's own dialogs (save, open) speak the window's language too.
  QtTexts::install();
  setObjectName(QStringLiteral("appWindow"));
  setMinimumSize(kMinimumWindowSize);
  setLocale(qtLocaleOf(*l10n_));
  setWindowIcon(theme::appIcon());
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, theme::background);
  setPalette(p);
  snack_ = new QLabel(this);
  snack_->setObjectName(QStringLiteral("snackBar"));
  snack_->setStyleSheet(
      QStringLiteral("QLabel { background: #1A1A1A; color: white; border-radius: 12px; padding: 12px 18px; }"));
  snack_->setFont(theme::font(theme::TextStyle::bodyMedium));
  snack_->setWordWrap(true);
  snack_->hide();
  snackTimer_ = new QTimer(this);
  snackTimer_->setSingleShot(true);
  connect(snackTimer_, &QTimer::timeout, snack_, &QWidget::hide);
}

AppWindow::~AppWindow() { std::erase(windows(), this); }

AppWindow* AppWindow::of(const QWidget* w) {
  // Up through the windows on the way: a dialog's parent is the window it belongs to.
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (p->isWindow()) {
      if (auto* win = qobject_cast<AppWindow*>(const_cast<QWidget*>(p))) return win;
    }
  }
  return nullptr;
}

AppWindow* AppWindow::shownIn(const QWidget* w) {
  if (AppWindow* win = of(w)) return win;
  // Not placed yet (a parentless page or form, or a part of one): it goes into the program's window.
  const std::vector<AppWindow*>& all = windows();
  if (all.empty()) return nullptr;
  if (auto* active = qobject_cast<AppWindow*>(QApplication::activeWindow())) return active;
  return all.back();
}

void AppWindow::showFitted(QSize wanted) {
  wanted_ = wanted;
  if (!firstFrameDrawn_) {
    // Seen only once it has drawn its page (see event()).
    create();
    windowHandle()->setOpacity(0.0);
  }
  fitToScreen();
  show();
  fitToScreen();
  for (int ms : {50, 200, 500, 1000, 2000}) QTimer::singleShot(ms, this, &AppWindow::fitToScreen);
}

void AppWindow::fitToScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen || wanted_.isEmpty()) return;
  const QRect avail = screen->availableGeometry();
  // The frame is known only once the window manager has framed the window.
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  // `wanted_` is the outer size, frame included, as a native window is made; never past the area.
  const QSize client = (wanted_.boundedTo(avail.size()) - frameSize).expandedTo(kMinimumWindowSize);
  const bool newFrame = !frameApplied_ && !frame.isNull();
  if (newFrame) frameApplied_ = true;
  const QSize room = avail.size() - frameSize;
  if (size() != client && (!isVisible() || newFrame || width() > room.width() || height() > room.height())) {
    resize(client);
  }
  // The frame's top left at (10, 10) when that keeps it on the area, else where it fits.
  const QSize outer = size() + frameSize;
  const QPoint at(std::clamp(10, avail.left(), std::max(avail.left(), avail.left() + avail.width() - outer.width())),
                  std::clamp(10, avail.top(), std::max(avail.top(), avail.top() + avail.height() - outer.height())));
  if (!isVisible() || newFrame || !avail.contains(QRect(frameGeometry().topLeft(), outer))) move(at);
}

bool AppWindow::event(QEvent* e) {
  const bool first = e->type() == QEvent::Paint && !firstFrameDrawn_ && windowHandle();
  const bool handled = QWidget::event(e);
  if (first) {
    firstFrameDrawn_ = true;
    // The frame reaches the screen once this paint ends: then the window is made opaque and drawn
    // again whole.
    QTimer::singleShot(0, this, [this] {
      windowHandle()->setOpacity(1.0);
      firstFrameShown_ = true;
      repaint();
    });
  }
  return handled;
}

void AppWindow::reloadSystemFonts() {
  // Qt reads the system's fonts again only when an application font is removed; it then registers
  // the remaining (embedded) ones again with them. A copy of an embedded font serves as the one removed.
  const int copy =
      QFontDatabase::addApplicationFont(QStringLiteral(":/kestrava/assets/fonts/MaterialIcons-Regular.ttf"));
  if (copy >= 0) QFontDatabase::removeApplicationFont(copy);
  // Read now, while the change is being handled, not at the next text drawn; the line says what
  // came of it.
  qInfo("The system's fonts were read again: %lld font families",
        static_cast<long long>(QFontDatabase::families().size()));
  // Widgets keep the sizes measured with the fonts before: each one measures and lays out again.
  for (QWidget* w : QApplication::allWidgets()) {
    QEvent change(QEvent::FontChange);
    QApplication::sendEvent(w, &change);
  }
}

void AppWindow::setPage(QWidget* page) {
  if (page_ == page) return;
  if (page_) {
    page_->hide();
    delete page_.data();
  }
  page_ = page;
  if (page) {
    page->setParent(this);
    page->setGeometry(rect());
    sendLanguage(page);
    page->show();
    page->lower();
  }
}

void AppWindow::setLocalizations(const AppLocalizations& l10n) {
  const bool changed = l10n_ != &l10n;
  l10n_ = &l10n;
  // The program's name, in Latin letters whatever the language (a window manager without the
  // Malayalam face shows boxes for it).
  setWindowTitle(QStringLiteral("Kestrava"));
  // Children take it over, the calendars too, also those placed later.
  setLocale(qtLocaleOf(l10n));
  if (changed) {
    // QWidget hands LanguageChange on to every child, overlays included.
    QEvent ev(QEvent::LanguageChange);
    QApplication::sendEvent(this, &ev);
  }
}

void AppWindow::showSnack(const QString& text, int ms) {
  snack_->setText(text);
  snack_->show();
  snack_->raise();
  placeSnack();
  snackTimer_->start(ms);
}

void AppWindow::placeSnack() {
  const int w = std::min(width() - 32, 560);
  const int h = snack_->heightForWidth(w);
  snack_->setGeometry((width() - w) / 2, height() - h - 24, w, h);
}

void AppWindow::resizeEvent(QResizeEvent* e) {
  if (page_) page_->setGeometry(rect());
  if (snack_->isVisible()) placeSnack();
  QWidget::resizeEvent(e);
}

const AppLocalizations& l10nOf(const QWidget* w) {
  if (AppWindow* win = AppWindow::shownIn(w)) return win->localizations();
  return appLocalizations(false);
}

QLocale qtLocaleOf(const AppLocalizations& l10n) {
  return l10n.isMl() ? QLocale(QLocale::Malayalam, QLocale::India) : QLocale(QLocale::English, QLocale::India);
}

void sendLanguage(QWidget* w) {
  if (!w) return;
  QEvent ev(QEvent::LanguageChange);
  QApplication::sendEvent(w, &ev);
}

}  // namespace kestrava
