// The save and open dialogs of the desktop (export, statement share, restore) in Malayalam: Qt's
// own dialog shows no English text of its own, neither its labels and buttons nor its tooltips,
// column titles and questions. Pictures: <build>/screenshots/language/dialog_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>

#include "../file_dialogs.h"
#include "language_fixture.h"
#include "ui/file_services.h"

namespace kestrava::testing {
namespace {

// A failed save or open counts as dismissed.
QCoro::Task<> into(QCoro::Task<std::optional<QString>> task, PathAnswer* out) {
  try {
    *out = co_await std::move(task);
  } catch (const std::exception&) {
    *out = std::optional<QString>();
  }
}

// The words of the paths the dialog shows (folder and file names), which are no interface text.
std::set<QString> pathWords(const QString& path) {
  std::set<QString> out;
  static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
  for (const auto& m : word.globalMatch(path)) out.insert(m.captured());
  return out;
}

// Interface texts of the dialog that are still English: its widgets and the column titles.
QStringList englishInDialog(QFileDialog* d, const std::set<QString>& allowed) {
  QStringList left = englishLeft(d, allowed);
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  for (QTreeView* tree : d->findChildren<QTreeView*>()) {
    if (!tree->isVisibleTo(d) || !tree->model()) continue;
    for (int c = 0; c < tree->model()->columnCount(); ++c) {
      if (tree->header()->isSectionHidden(c)) continue;
      const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
      if (title.contains(word)) left << QStringLiteral("column: ") + title;
    }
  }
  return left;
}

TEST(FileDialogs, SaveAndOpenDialogsSpeakTheInterfaceLanguage) {
  for (const bool ml : {false, true}) {
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    const AppLocalizations& t = appLocalizations(ml);
    ScreensBook b(QSize(1280, 720), lang);
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = QStringLiteral("kestrava_2026-03-05.db");
    std::set<QString> allowed = pathWords(docs + QDir::homePath() + QDir::rootPath() + name);
    allowed.insert(QStringLiteral("db"));
    SaveDialogShare share;
    OpenDialogPick pick;
    struct Case {
      const char* key;
      bool save;
    };
    for (const Case c : {Case{"save", true}, Case{"open", false}}) {
      SCOPED_TRACE(std::string(c.key) + " " + lang.toStdString());
      PathAnswer answer;
      auto running =
          c.save ? into(share.share(b.window(),
                                    SharedFile{name, QStringLiteral("application/octet-stream"), QByteArray("x"), {}}),
                        &answer)
                 : into(pick.pickFile(b.window()), &answer);
      QFileDialog* d = openDialog();
      ASSERT_NE(d, nullptr);
      // Qt's own dialog here (no native one on this platform): every label is set.
      ASSERT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog) || !d->findChildren<QLabel*>().isEmpty());
      EXPECT_EQ(d->windowTitle(), c.save ? t.saveACopy() : t.chooseAFile());
      EXPECT_EQ(d->labelText(QFileDialog::FileName), t.fileNameLabel());
      EXPECT_EQ(d->labelText(QFileDialog::LookIn), t.lookInLabel());
      EXPECT_EQ(d->labelText(QFileDialog::FileType), t.fileTypeLabel());
      EXPECT_EQ(d->labelText(QFileDialog::Accept), c.save ? t.save() : t.openFile());
      EXPECT_EQ(d->labelText(QFileDialog::Reject), t.cancel());
      // The detail view shows the column titles too.
      if (auto* detail = d->findChild<QAbstractButton*>(QStringLiteral("detailModeButton"))) detail->click();
      QCoreApplication::processEvents();
      if (ml) {
        EXPECT_EQ(englishInDialog(d, allowed), QStringList());
      } else {
        EXPECT_FALSE(englishInDialog(d, allowed).isEmpty());
      }
      EXPECT_TRUE(saveShot(d, QStringLiteral("language/dialog_%1_%2").arg(QLatin1String(c.key), lang)));
      d->reject();
      ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    }
  }
}

}  // namespace
}  // namespace kestrava::testing
