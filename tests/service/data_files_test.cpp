// The service's data folder on a computer shared with other users: the folder and every file the
// service makes in it are the user's alone whatever umask it was started with, no sign-in code
// lies in it in clear, and the request log is rotated by size.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "request_log.h"
#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

using kestrava::service::LogEntry;
using kestrava::service::RequestLog;

mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the umask of the test program (and so of what it starts) for a scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

class DataFilesTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The usual umask of a desktop session, under which files are readable by all by default.
    const Umask usual(022);
    ServiceTest::SetUp();
  }

  // A sign-in, a shop and a pushed row: every file of the folder is written.
  void useEveryFile() {
    const auto owner = signIn(kPhone, "owner-pc");
    createShop(owner, "shop-1");
    const QJsonObject party{
        {"id", "p-1"},    {"created_at", 1000},    {"updated_at", 1000}, {"deleted_at", QJsonValue()},
        {"name", "Ravi"}, {"phone", "9876500000"}, {"place", "Kochi"},   {"opening_balance", 0}};
    auto a = client.post("/v1/sync/push", {{"rows", QJsonObject{{"parties", QJsonArray{party}}}}}, owner.accessToken);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
  }
};

TEST_F(DataFilesTest, TheFolderAndEveryFileInItAreTheUsersAloneAndNoCodeIsKeptInClear) {
  ASSERT_NO_FATAL_FAILURE(useEveryFile());
  // A code that waits to be used, as another user would look for it.
  const QString code = requestCode(kPhone);
  ASSERT_EQ(code.size(), 6);

  const QString dir = service.dataDir();
  EXPECT_EQ(modeOf(dir), 0700u);
  const QStringList files = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const char* name :
       {"service.sqlite", "service.sqlite-wal", "service.sqlite-shm", "requests.log", "service.json"})
    EXPECT_TRUE(files.contains(QLatin1String(name))) << name << " is missing: " << files.join(' ').toStdString();
  for (const QString& name : files) EXPECT_EQ(modeOf(QDir(dir).filePath(name)), 0600u) << name.toStdString();

  // Neither the database nor its log holds the code as it was sent; it still signs in.
  for (const char* name : {"service.sqlite", "service.sqlite-wal"})
    EXPECT_FALSE(contentOf(QDir(dir).filePath(name)).contains(code.toLatin1())) << name;
  const auto a = verify(kPhone, code, "second-pc");
  EXPECT_EQ(a.status, 200) << a.body.toStdString();
}

// Another user of the computer, even with the folders above open to all, reads nothing of it.
TEST_F(DataFilesTest, AnotherUserReadsNothingOfTheFolder) {
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (::geteuid() != 0 || setpriv.isEmpty()) GTEST_SKIP() << "needs root and setpriv to act as another user";
  ASSERT_NO_FATAL_FAILURE(useEveryFile());
  requestCode(kPhone);
  const QString dir = service.dataDir();
  // The test's own temporary folder around it is private; the service's folder must hold alone.
  ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(dir).absolutePath()).constData(), 0711), 0);
  QStringList paths{dir};
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) paths << QDir(dir).filePath(name);

  QProcess p;
  // Prints each path it could read (a file) or list (the folder).
  p.start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", "sh", "-c",
                               "for f; do if [ -d \"$f\" ]; then ls \"$f\" >/dev/null 2>&1 && echo \"$f\";"
                               " else cat \"$f\" >/dev/null 2>&1 && echo \"$f\"; fi; done; echo done",
                               "sh"} +
                       paths);
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(out, "done\n") << QString::fromUtf8(p.readAllStandardError()).toStdString();
}

// An entry whose line in the file takes about `bytes`: a header as long, since the file keeps
// only the start of a body.
LogEntry entry(int n, qsizetype bytes) {
  LogEntry e;
  e.at = n;
  e.method = "POST";
  e.target = QStringLiteral("/v1/sync/push?n=%1").arg(n);
  e.headers = {{"X-Pad", QByteArray(bytes, 'x')}};
  e.body = "{}";
  return e;
}

// Each line's number, in the file's order.
std::vector<int> numbersIn(const QString& path) {
  std::vector<int> out;
  for (const QByteArray& line : contentOf(path).split('\n')) {
    if (line.isEmpty()) continue;
    out.push_back(QJsonDocument::fromJson(line).object().value("target").toString().section('=', 1).toInt());
  }
  return out;
}

TEST(RequestLogFile, IsRotatedBySizeKeepingThreeOldFilesEachTheUsersAlone) {
  const Umask usual(022);
  QTemporaryDir dir;
  const QString path = dir.filePath("requests.log");
  // A log an earlier run left readable by all.
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{}\n");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

  RequestLog log(path, false);
  EXPECT_EQ(modeOf(path), 0600u);
  // Enough for more than four files: the oldest go.
  const qsizetype body = RequestLog::kRotateBytes / 5;
  const int lines = 5 * (RequestLog::kOldFiles + 2);
  for (int n = 1; n <= lines; ++n) log.answered(log.add(entry(n, body)), 200, {});
  // One line larger than a whole file still goes whole, in a file of its own.
  log.answered(log.add(entry(lines + 1, RequestLog::kRotateBytes + 10)), 200, {});

  const QStringList names = QDir(dir.path()).entryList(QDir::Files);
  EXPECT_EQ(names, (QStringList{"requests.log", "requests.log.1", "requests.log.2", "requests.log.3"}));
  EXPECT_EQ(numbersIn(path), std::vector<int>{lines + 1});
  // The old files, newest first, hold the lines just before, in order and none lost between.
  int expectNext = lines;
  for (int k = 1; k <= RequestLog::kOldFiles; ++k) {
    const QString old = path + '.' + QString::number(k);
    SCOPED_TRACE(old.toStdString());
    EXPECT_EQ(modeOf(old), 0600u);
    EXPECT_LE(QFileInfo(old).size(), RequestLog::kRotateBytes);
    const std::vector<int> numbers = numbersIn(old);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), expectNext);
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    expectNext = numbers.front() - 1;
  }
  EXPECT_GT(expectNext, 0) << "nothing was dropped";
}

}  // namespace
}  // namespace kestrava::test
