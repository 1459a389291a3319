// What the program leaves on disk is the user's alone, whatever the umask: the book (made, or an
// old one upgraded with its side files), its safety copies, the preferences, the lock and the
// one-copy socket's folder; no listener of another user is believed; and the erase finds the
// scratch folders of earlier runs.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "../support/await_task.h"
#include "data/app_database.h"
#include "data/backup_files.h"
#include "data/book_files_on_disk.h"
#include "data/migration_fixture.h"
#include "l10n/app_localizations.h"
#include "logic/preferences.h"
#include "program_process.h"
#include "root/kestrava_app.h"
#include "root/profile_lock.h"
#include "root/start_up.h"
#include "runner/start_options.h"
#include "support/wait_for.h"
#include "ui/app_window.h"
#include "ui/theme.h"

using namespace kestrava;

namespace {

constexpr uid_t kNobody = 65534;

mode_t modeBits(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool isSocketOfThisUser(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

// The process's umask for as long as it lives.
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskFor() { ::umask(old_); }

 private:
  mode_t old_;
};

// An environment variable set (or, with a null value, removed) for as long as it lives.
class EnvFor {
 public:
  EnvFor(const char* name, const char* value)
      : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~EnvFor() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  QByteArray old_;
  bool had_;
};

// A listener of another user at `path`, in a child process, that answers every connection
// "done" and passes on through a pipe what it was sent. With `bindAsThisUser`, the name is bound
// before the child becomes nobody (the place is this user's alone), and only the listening is
// nobody's, as the kernel records it for the peer. Needs root to become another user.
class OthersListener {
 public:
  OthersListener(const QString& path, bool bindAsThisUser) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(said_) != 0) return;
    const QByteArray name = QFile::encodeName(path);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(said_[0]);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      if (name.size() >= static_cast<qsizetype>(sizeof a.sun_path)) _exit(2);
      std::memcpy(a.sun_path, name.constData(), name.size() + 1);
      auto becomeNobody = [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
      };
      if (!bindAsThisUser && !becomeNobody()) _exit(3);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(4);
      if (bindAsThisUser && !becomeNobody()) _exit(3);
      if (::listen(fd, 8) != 0) _exit(5);
      if (::write(ready[1], "r", 1) != 1) _exit(6);
      for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        char buf[64];
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n > 0 && ::write(said_[1], buf, static_cast<size_t>(n)) != n) _exit(7);
        if (::write(c, "done\n", 5) != 5) {
          // the asker hung up first
        }
        ::close(c);
      }
    }
    ::close(ready[1]);
    ::close(said_[1]);
    char r = 0;
    ok_ = pid_ > 0 && ::read(ready[0], &r, 1) == 1;
    ::close(ready[0]);
    ::fcntl(said_[0], F_SETFL, O_NONBLOCK);
  }
  ~OthersListener() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(said_[0]);
  }
  bool listening() const { return ok_; }
  // What askers sent it so far.
  QByteArray said() {
    char buf[256];
    ssize_t n;
    while ((n = ::read(said_[0], buf, sizeof buf)) > 0) said_so_far_.append(buf, n);
    return said_so_far_;
  }

 private:
  pid_t pid_ = -1;
  int said_[2] = {-1, -1};
  bool ok_ = false;
  QByteArray said_so_far_;
};

// The name the socket had in the shared temporary folder when the runtime folder was missing.
QString predictableSocket(const QString& tmp, const QString& profile) {
  const QString path = QFileInfo(profile).canonicalFilePath();
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return tmp + QStringLiteral("/kestrava-") + QString::fromLatin1(hash);
}

}  // namespace

TEST(FileModes, AStartUnderAWideUmaskLeavesTheBookItsCopiesThePreferencesAndTheLockToTheUser) {
  theme::buildTheme(*qApp);
  UmaskFor mask(022);
  struct Case {
    const char* name;
    std::function<void(const QString& book)> before;
  };
  const std::vector<Case> cases = {
      {"a fresh profile", [](const QString&) {}},
      {"an old book open to all, with a hot journal open to all",
       [](const QString& book) {
         test::makeBookFile(book, 1);
         test::killWriterMidTransaction(book, nullptr,
                                        "CREATE TABLE filler (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                        "SELECT i + 1 FROM n WHERE i < 400) INSERT INTO filler SELECT "
                                        "hex(randomblob(200)) FROM n; UPDATE parties SET place = place || 'x';");
         for (const char* s : {"", "-journal"}) ::chmod(QFile::encodeName(book + s).constData(), 0644);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    c.before(book);
    StartUp::Options o = kestrava::testing::optionsIn(dir, "en");
    // As an earlier build left it.
    ::chmod(QFile::encodeName(o.preferencesFile).constData(), 0644);
    ::chmod(QFile::encodeName(QFileInfo(o.preferencesFile).path()).constData(), 0755);
    const bool hadJournal = QFile::exists(book + "-journal");
    StartUp start(o);
    QSignalSpy started(&start, &StartUp::started);
    start.run();
    ASSERT_TRUE(started.count() == 1 || test::waitFor([&] { return started.count() == 1; }));
    ASSERT_TRUE(start.root());
    test::wait(start.root()->database().bookHasData(false));
    const QString profile = QFileInfo(o.preferencesFile).path();
    start.root()->settings().store().flush();

    EXPECT_EQ(modeBits(book), 0600u);
    EXPECT_EQ(modeBits(o.preferencesFile), 0600u);
    EXPECT_EQ(modeBits(profile + QLatin1Char('/') + QLatin1String(ProfileLock::kLockFileName)), 0600u);
    EXPECT_EQ(modeBits(profile), 0700u);
    // No side file is left open to others, and every copy kept before opening is as private.
    for (const char* s : {"-journal", "-wal", "-shm"}) {
      if (QFile::exists(book + s)) {
        EXPECT_EQ(modeBits(book + s), 0600u) << s;
      }
    }
    const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("kestrava_before-open_*")}, QDir::Files);
    EXPECT_EQ(copies.size(), hadJournal ? 2 : 0) << copies.join(' ').toStdString();
    for (const QString& copy : copies) EXPECT_EQ(modeBits(dir.filePath(copy)), 0600u) << copy.toStdString();
    start.window()->close();
  }
}

TEST(FileModes, WithoutARuntimeFolderTheSocketLiesInTheProfileAndAnotherUsersListenerIsNotAsked) {
  ASSERT_TRUE(QFile::exists(QStringLiteral(KESTRAVA_BUILD_DIR "/kestrava")));
  const bool root = ::geteuid() == 0;
  UmaskFor mask(022);
  QTemporaryDir home;
  // The shared temporary folder, as /tmp is: anyone may make names in it.
  QTemporaryDir shared;
  ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
  // Another user made this user's runtime folder first, so Qt gives none (without root to hand
  // it over, a file at the name does the same).
  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  const QString runtime = shared.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name));
  if (root) {
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), kNobody, kNobody), 0);
  } else {
    QFile f(runtime);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  {
    EnvFor tmp("TMPDIR", QFile::encodeName(shared.path()).constData());
    EnvFor xdg("XDG_RUNTIME_DIR", nullptr);
    ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());
  }
  // The profile folder exists already, open to all, and the other user listens at the name the
  // socket used to take in the shared folder.
  const QString profile = home.filePath(QStringLiteral(".local/share/Morvadel/Kestrava"));
  ASSERT_TRUE(QDir().mkpath(profile));
  ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0755), 0);
  const QString taken = predictableSocket(shared.path(), profile);
  std::unique_ptr<OthersListener> other;
  if (root) {
    other = std::make_unique<OthersListener>(taken, false);
    ASSERT_TRUE(other->listening());
  }

  test::ProgramProcess first(home.path(), shared.path());
  ASSERT_TRUE(first.process().waitForStarted());
  const QString socket = profile + QStringLiteral("/kestrava.socket");
  // The socket listens before the preferences are first written.
  ASSERT_TRUE(test::waitFor([&] { return QFile::exists(profile + QStringLiteral("/preferences.json")); }))
      << first.err().constData();
  EXPECT_TRUE(isSocketOfThisUser(socket)) << first.err().constData();
  EXPECT_EQ(modeBits(profile), 0700u);
  EXPECT_TRUE(QFileInfo(profile).ownerId() == ::geteuid());

  test::ProgramProcess second(home.path(), shared.path());
  ASSERT_TRUE(second.ended());
  EXPECT_EQ(second.process().exitCode(), 0) << second.err().constData();
  EXPECT_TRUE(test::waitFor([&] { return first.err().contains("this window is brought forward"); }))
      << first.err().constData();
  if (other) {
    EXPECT_TRUE(other->said().isEmpty()) << other->said().constData();
    // The other user's socket was left alone.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(taken).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
  }
}

TEST(FileModes, ASecondStartDoesNotBelieveAListenerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  theme::buildTheme(*qApp);
  QTemporaryDir dir;
  StartUp::Options o = kestrava::testing::optionsIn(dir, "en");
  int booksMade = 0;
  const auto make = o.makeDatabase;
  o.makeDatabase = [make, &booksMade] {
    ++booksMade;
    return make();
  };
  // A running copy holds the profile; at its socket's place listens another user, who would say
  // "done" to anything.
  const QString profile = QFileInfo(o.preferencesFile).path();
  QLockFile held(profile + QLatin1Char('/') + QLatin1String(ProfileLock::kLockFileName));
  ASSERT_TRUE(held.tryLock(0));
  const QString name = ProfileLock::serverName(profile);
  ASSERT_FALSE(name.isEmpty());
  QFile::remove(name);
  OthersListener other(name, true);
  ASSERT_TRUE(other.listening());

  StartUp start(o);
  QSignalSpy handed(&start, &StartUp::handedToRunningCopy);
  QSignalSpy failed(&start, &StartUp::failedToStart);
  start.run();
  ASSERT_TRUE(failed.count() == 1 || test::waitFor([&] { return failed.count() + handed.count() > 0; }));
  EXPECT_EQ(handed.count(), 0);
  auto* message = start.window()->findChild<QLabel*>(QStringLiteral("alreadyRunningMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), appLocalizations(false).alreadyRunning());
  EXPECT_EQ(booksMade, 0);
  EXPECT_TRUE(other.said().isEmpty()) << other.said().constData();
}

TEST(FileModes, AnEraseFindsTheScratchCopiesOfEarlierRunsInFoldersOfTheUsersOwn) {
  theme::buildTheme(*qApp);
  QTemporaryDir home;
  EnvFor homeVar("HOME", QFile::encodeName(home.path()).constData());
  EnvFor configVar("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))).constData());
  const QString tmp = home.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir().mkpath(tmp));
  ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Documents"))));
  EnvFor tmpVar("TMPDIR", QFile::encodeName(tmp).constData());
  auto write = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("copy") == 4;
  };
  // The usual name was taken in every earlier run; two of them made a fresh folder each and left
  // a copy of the book in it. Beside them: a folder of another pattern and (where the test can
  // hand one over) another user's, which are not the program's.
  const QString usual = tmp + QStringLiteral("/kestrava-") + QString::number(::geteuid());
  ASSERT_TRUE(write(usual));
  QStringList copies;
  for (const char* suffix : {"-a1B2c3", "-Zz9y8X"}) {
    const QString folder = usual + QLatin1String(suffix);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    for (const char* name : {"kestrava_2026-01-05.db", "restore.db"}) {
      ASSERT_TRUE(write(folder + QLatin1Char('/') + QLatin1String(name)));
      copies << folder + QLatin1Char('/') + QLatin1String(name);
    }
  }
  QStringList kept;
  const QString otherPattern = usual + QStringLiteral("-notours");
  ASSERT_TRUE(QDir().mkpath(otherPattern));
  kept << otherPattern + QStringLiteral("/restore.db");
  if (::geteuid() == 0) {
    const QString others = usual + QStringLiteral("-Nb0dY1");
    ASSERT_TRUE(QDir().mkpath(others));
    kept << others + QStringLiteral("/restore.db");
    ASSERT_TRUE(write(kept.back()));
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), kNobody, kNobody), 0);
  }
  ASSERT_TRUE(write(kept.front()));

  KestravaApp::Options o;
  o.store = PreferencesStore::open(home.filePath(QStringLiteral("prefs/preferences.json")));
  const QString book = AppDatabase::defaultPath();
  ASSERT_TRUE(book.startsWith(home.path())) << book.toStdString();
  o.database = std::make_unique<AppDatabase>(book);
  o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  o.systemLanguage = QStringLiteral("en");
  KestravaApp app(std::move(o));
  app.window().resize(1280, 720);
  app.window().show();
  ASSERT_TRUE(test::waitFor([&] { return app.generation() != nullptr; }));
  test::wait(app.database().bookHasData(false));
  const int generation = app.generationNumber();
  test::wait(app.eraseBookAndReopen(QStringLiteral("erased"), QStringLiteral("not erased")));
  ASSERT_TRUE(test::waitFor([&] { return app.generationNumber() > generation && !app.isReopening(); }));
  for (const QString& copy : copies) EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
  for (const QString& copy : kept) EXPECT_TRUE(QFile::exists(copy)) << copy.toStdString();
  EXPECT_TRUE(QFileInfo(usual).isFile());
}
