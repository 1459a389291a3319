// The main window as the start shows it: seen only from its first drawn frame, with the gate's
// page in it; titled "Kestrava" in either language; and a change of the system's fonts keeps the
// program's own fonts.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include "data/app_database.h"
#include "logic/preferences.h"
#include "root/start_up.h"
#include "runner/start_options.h"
#include "support/wait_for.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/theme.h"

using namespace kestrava;

TEST(MainWindowShow, SeenFromTheGatesFirstFrameAndTitledKestravaInEitherLanguage) {
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    QTemporaryDir dir;
    StartUp start(kestrava::testing::optionsIn(dir, lang));
    QSignalSpy started(&start, &StartUp::started);
    start.run();
    ASSERT_TRUE(started.count() == 1 || test::waitFor([&] { return started.count() == 1; }));
    AppWindow* w = start.window();
    ASSERT_TRUE(w->isVisible());
    QWindow* native = w->windowHandle();
    ASSERT_NE(native, nullptr);
    // Shown, but not seen before it has drawn.
    EXPECT_EQ(native->opacity(), 0.0);
    QString pageWhenSeen;
    QObject::connect(native, &QWindow::opacityChanged, w, [&](qreal opacity) {
      if (opacity == 1.0) {
        auto* gate = w->findChild<AppGate*>();
        pageWhenSeen = gate ? gate->pageKey() : QStringLiteral("no gate");
      }
    });
    ASSERT_TRUE(test::waitFor([&] { return w->firstFrameShown(); }));
    EXPECT_EQ(native->opacity(), 1.0);
    // The gate's first page (the spinner while the saved sign-in is read, or the language page).
    EXPECT_TRUE(pageWhenSeen == QLatin1String("gateSpinner") || pageWhenSeen == QLatin1String("gateLanguage"))
        << pageWhenSeen.toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kestrava"));
  }
}

TEST(MainWindowShow, SystemFontReloadKeepsTheEmbeddedFontsAndTheSystemOnes) {
  theme::buildTheme(*qApp);
  const QStringList before = QFontDatabase::families();
  AppWindow w;
  auto* label = new QLabel(QStringLiteral("ചില്ലറ വില 1,250"), &w);
  label->setFont(theme::font(theme::TextStyle::bodyLarge));
  w.resize(400, 600);
  w.show();
  const QSize hint = label->sizeHint();
  const QString interfaceFace = QFontInfo(theme::font(theme::TextStyle::bodyMedium)).family();
  AppWindow::reloadSystemFonts();
  const QStringList after = QFontDatabase::families();
  for (const char* family : {"Manrope", "Noto Sans Malayalam", "Material Icons"}) {
    EXPECT_TRUE(after.contains(QString::fromLatin1(family))) << family;
  }
  // Every family the system had is still known, and nothing twice.
  for (const QString& f : before) EXPECT_TRUE(after.contains(f)) << f.toStdString();
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(interfaceFace == QLatin1String("Manrope") || interfaceFace == QLatin1String("Noto Sans Malayalam"));
  EXPECT_EQ(QFontInfo(theme::font(theme::TextStyle::bodyMedium)).family(), interfaceFace);
  EXPECT_EQ(label->sizeHint(), hint);
}
