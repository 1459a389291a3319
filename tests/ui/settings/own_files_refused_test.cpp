// The save and open dialogs of the real home shell refuse the book's own files: a statement or a
// backup saved over the book, a side file or one of the program's copies, and the book picked as
// a backup to restore. The files stay byte for byte, the trader is told why and chooses again.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

#include <map>

#include "../file_dialogs.h"
#include "../forms/forms_fixture.h"
#include "data/backup_files.h"
#include "logic/business_cubit.h"
#include "ui/overlay_host.h"
#include "ui/screens/party_screen.h"
#include "ui/settings/backup_section.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

QByteArray ownBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ownWrite(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Scrolls the settings form so that `w` is where a click lands.
void ownReveal(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 8, 8);
  QCoreApplication::processEvents();
}

// The scratch copies of these tests go to a temporary folder of their own.
QString ownTempFolder() {
  static QTemporaryDir* dir = new QTemporaryDir;  // lives as long as the process
  return dir->path();
}

// Every file of the folder with its bytes.
std::map<QString, QByteArray> ownFolderBytes(const QString& folder) {
  std::map<QString, QByteArray> out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    out[name] = ownBytes(QDir(folder).filePath(name));
  return out;
}

// The message of the alert shown now, or empty.
QString ownAlertText(QWidget* window) {
  for (auto* l : window->findChildren<QLabel*>(QStringLiteral("alertMessage")))
    if (l->isVisible()) return l->text();
  return QString();
}

QPushButton* ownAlertButton(QWidget* window, const char* name) {
  for (auto* b : window->findChildren<QPushButton*>(QString::fromLatin1(name)))
    if (b->isVisible()) return b;
  return nullptr;
}

struct OwnTmpDir {
  QByteArray old = qgetenv("TMPDIR");
  OwnTmpDir() { qputenv("TMPDIR", ownTempFolder().toUtf8()); }
  ~OwnTmpDir() { old.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old); }
};

struct OwnFilesBook {
  OwnTmpDir tmp;
  FormsBook b;
  QString book;
  QString folder;
  explicit OwnFilesBook(QSize size, const QString& lang) : b(size, lang) {
    book = b.root.dir.filePath(QStringLiteral("kestrava.sqlite"));
    folder = b.root.dir.path();
    // Copies the program keeps beside the book, and a link to the book from elsewhere.
    ownWrite(folder + QStringLiteral("/kestrava.before-restore-2026-03-01.sqlite"), ownBytes(book));
    ownWrite(folder + QStringLiteral("/kestrava_before-open_2026-03-02.db"), ownBytes(book));
    QDir().mkpath(folder + QStringLiteral("/elsewhere"));
    EXPECT_TRUE(QFile::link(book, folder + QStringLiteral("/elsewhere/ledger.pdf")));
  }
  // The book's own files as a trader could choose them.
  QStringList ownTargets() const {
    return {book,
            book + QStringLiteral("-journal"),
            book + QStringLiteral("-wal"),
            book + QStringLiteral("-shm"),
            folder + QStringLiteral("/kestrava.before-restore-2026-03-01.sqlite"),
            folder + QStringLiteral("/kestrava_before-open_2026-03-02.db"),
            folder + QStringLiteral("/elsewhere/ledger.pdf")};
  }
};

}  // namespace

TEST(OwnFilesRefused, StatementSaveRefusesTheBooksOwnFilesAndChoosesAgain) {
  for (const auto& [lang, size] :
       {std::pair{QStringLiteral("en"), QSize(1280, 720)}, std::pair{QStringLiteral("ml"), QSize(360, 600)}}) {
    SCOPED_TRACE(lang.toStdString());
    OwnFilesBook o(size, lang);
    const AppLocalizations& t = appLocalizations(lang == QLatin1String("ml"));
    test::wait(o.b.gen().business().save(BusinessInfo{"Kestrava Traders", "", ""}));
    const std::string ravi = o.b.addParty("Ravi", 5000);
    const auto before = ownFolderBytes(o.folder);
    screens::PartyScreen* page = screens::openPartyPage(o.b.window(), o.b.gen(), ravi);
    ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
    QTest::mouseClick(o.b.find<QToolButton>(QStringLiteral("shareStatement")), Qt::LeftButton);
    int n = 0;
    for (const QString& target : o.ownTargets()) {
      SCOPED_TRACE(target.toStdString());
      chooseInDialog(target);
      ASSERT_TRUE(waitFor([&] { return ownAlertText(o.b.window()) == t.ownFileNotATarget(); }))
          << ownAlertText(o.b.window()).toStdString() << " dialogs " << openFileDialogs().size() << " book "
          << ownBytes(o.book).left(8).toStdString() << " alerts "
          << o.b.window()->findChildren<QLabel*>(QStringLiteral("alertMessage")).size() << " folder "
          << QDir(o.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(',')).toStdString();
      EXPECT_TRUE(openFileDialogs().isEmpty());
      if (n == 0)
        saveShot(o.b.window(),
                 QStringLiteral("own_files/statement_refused_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()));
      // "Choose another file" has the keyboard; the dialog opens again in the folder chosen.
      QPushButton* again = ownAlertButton(o.b.window(), "confirmOk");
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->text(), t.chooseAnotherFile());
      ASSERT_TRUE(waitFor([&] { return again->hasFocus(); }))
          << "active "
          << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none")
          << " focus "
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
          << " window focus "
          << (o.b.window()->focusWidget() ? o.b.window()->focusWidget()->objectName().toStdString() : "none");
      QTest::keyClick(again, Qt::Key_Space);
      QFileDialog* d = openDialog();
      ASSERT_NE(d, nullptr);
      const QFileInfo offered(d->selectedFiles().value(0));
      EXPECT_EQ(offered.fileName(), lang == QLatin1String("ml") ? QString::fromUtf8("സ്റ്റേറ്റ്മെന്റ് - Ravi.pdf")
                                                                : QStringLiteral("Statement - Ravi.pdf"));
      EXPECT_EQ(offered.absolutePath(), QFileInfo(target).absolutePath());
      ++n;
    }
    // Nothing of the book's was written, and no side file was made.
    EXPECT_EQ(ownFolderBytes(o.folder), before);
    // Another name is saved as usual.
    const QString good = o.folder + QStringLiteral("/out/statement.pdf");
    QDir().mkpath(o.folder + QStringLiteral("/out"));
    chooseInDialog(good);
    ASSERT_TRUE(waitFor([&] { return ownBytes(good).startsWith("%PDF-"); }));
    EXPECT_EQ(ownFolderBytes(o.folder), before);
    EXPECT_EQ(o.b.ledger().state().party(ravi)->name, "Ravi");
    page->close();
  }
}

TEST(OwnFilesRefused, BackupExportAndRestoreRefuseTheBookAndItsCopies) {
  for (const auto& [lang, size] :
       {std::pair{QStringLiteral("en"), QSize(1280, 720)}, std::pair{QStringLiteral("ml"), QSize(360, 600)}}) {
    SCOPED_TRACE(lang.toStdString());
    OwnFilesBook o(size, lang);
    const AppLocalizations& t = appLocalizations(lang == QLatin1String("ml"));
    o.b.addParty("Ravi", 5000);
    const auto before = ownFolderBytes(o.folder);
    QTest::mouseClick(o.b.find<QToolButton>(QStringLiteral("settingsButton")), Qt::LeftButton);
    auto* section = o.b.root.window().findChild<settings::BackupSection*>();
    ASSERT_TRUE(waitFor(
        [&] { return (section = o.b.root.window().findChild<settings::BackupSection*>()) && section->isVisible(); }));
    auto clickIn = [&](const char* name) {
      auto* w = section->findChild<QPushButton*>(QString::fromLatin1(name));
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(waitFor([&] { return w->isEnabled(); }));
      ownReveal(w);
      QTest::mouseClick(w, Qt::LeftButton);
    };

    // Export: the book is refused; Cancel on the message saves nothing and says so.
    clickIn("exportBackup");
    chooseInDialog(o.book);
    ASSERT_TRUE(waitFor([&] { return ownAlertText(o.b.window()) == t.ownFileNotATarget(); }));
    saveShot(o.b.window(),
             QStringLiteral("own_files/backup_refused_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()));
    QTest::mouseClick(ownAlertButton(o.b.window(), "confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
      SnackBar* bar = currentSnack(o.b.window());
      return bar && bar->text() == t.backupNotSaved();
    }));
    EXPECT_TRUE(openFileDialogs().isEmpty());
    // Again: each of the program's files is refused in turn, then a free name takes the backup.
    clickIn("exportBackup");
    for (const QString& target : o.ownTargets()) {
      SCOPED_TRACE(target.toStdString());
      chooseInDialog(target);
      ASSERT_TRUE(waitFor([&] { return ownAlertText(o.b.window()) == t.ownFileNotATarget(); }));
      QTest::mouseClick(ownAlertButton(o.b.window(), "confirmOk"), Qt::LeftButton);
    }
    const QString exported = o.folder + QStringLiteral("/out/kestrava_backup.db");
    QDir().mkpath(o.folder + QStringLiteral("/out"));
    chooseInDialog(exported);
    ASSERT_TRUE(waitFor([&] { return section->isVisible() && !section->busy(); }));
    EXPECT_EQ(checkBackup(exported), BackupCheck::ok);
    EXPECT_EQ(ownFolderBytes(o.folder), before);

    // Restore: the book itself, through a link too, is not a backup; nothing is asked or changed.
    clickIn("restoreBackup");
    for (const QString& source : {o.book, o.folder + QStringLiteral("/elsewhere/ledger.pdf")}) {
      SCOPED_TRACE(source.toStdString());
      chooseInDialog(source);
      ASSERT_TRUE(waitFor([&] { return ownAlertText(o.b.window()) == t.bookIsNotABackup(); }));
      if (source == o.book)
        saveShot(o.b.window(),
                 QStringLiteral("own_files/restore_refused_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()));
      QTest::mouseClick(ownAlertButton(o.b.window(), "confirmOk"), Qt::LeftButton);
    }
    // The dialog is up again; dismissing it ends the restore.
    QFileDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    d->reject();
    ASSERT_TRUE(waitFor([&] { return !section->busy(); }));
    EXPECT_EQ(ownAlertText(o.b.window()), QString());
    EXPECT_EQ(ownFolderBytes(o.folder), before);
    const int generation = o.b.root.app->generationNumber();
    // A safety copy is a backup of the book: it may be restored.
    clickIn("restoreBackup");
    chooseInDialog(o.folder + QStringLiteral("/kestrava_before-open_2026-03-02.db"));
    ASSERT_TRUE(waitFor([&] { return ownAlertText(o.b.window()).contains(t.restoreQuestion()); }))
        << ownAlertText(o.b.window()).toStdString();
    QTest::mouseClick(ownAlertButton(o.b.window(), "confirmCancel"), Qt::LeftButton);
    EXPECT_EQ(o.b.root.app->generationNumber(), generation);
    for (Overlay* ov : openOverlays(o.b.window())) ov->dismiss();
  }
}
