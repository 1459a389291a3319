// The database object itself: its making and ending, the whole-book statements and the damage it
// records. Its job queue, its opening, the opening's check and its watchers have files of their
// own (app_database_jobs.cpp, app_database_opening.cpp, opening_check.cpp, app_database_watchers.cpp).
#include "data/app_database.h"
#include "data/live_databases.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

#include "data/database_worker.h"
#include "data/opening_check.h"
#include "data/watch_registry.h"

namespace kestrava {

void ensureSqliteTempDirectory() {
  static std::once_flag once;
  std::call_once(once, [] {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // The once flag is spent even here, so with no temporary folder SQLite keeps its own choice
    // for the whole process.
    if (dir.isEmpty()) return;
    const QByteArray path = QDir::toNativeSeparators(dir).toUtf8();
    // The text is copied with SQLite's allocator because SQLite may free this pointer itself, and
    // the QByteArray's buffer ends with this call.
    sqlite3_temp_directory = sqlite3_mprintf("%s", path.constData());
  });
}

// ---- construction ----

QString AppDatabase::defaultPath() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) return {};
  return QDir::toNativeSeparators(QDir(docs).filePath(QStringLiteral("kestrava.sqlite")));
}

namespace {
std::atomic<int>& liveDatabases() {
  static std::atomic<int> n{0};
  return n;
}
}  // namespace

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(defaultPath(), defaultSeedItems(), parent) {}

AppDatabase::AppDatabase(const QString& path, std::vector<SeedItem> seedItems, QObject* parent)
    : QObject(parent),
      path_(path),
      seedItems_(std::move(seedItems)),
      registry_(std::make_shared<Subscription::Registry>()) {
  ensureSqliteTempDirectory();
  worker_ = std::make_unique<DatabaseWorker>();
  // Counted as the last step: if anything above throws, the destructor never runs and the count
  // stays balanced.
  liveDatabases().fetch_add(1);
}

int liveAppDatabases() { return liveDatabases().load(); }

AppDatabase::~AppDatabase() {
  liveDatabases().fetch_sub(1);
  closing_ = true;
  registry_->watches.clear();
  // Jobs already sent still run; their answers find this object gone.
  if (worker_) worker_->stop();
  // The worker has stopped by now, so this thread may touch its members. The check is interrupted
  // and joined before the connection goes.
  endOpeningCheck(true);
  connection_.reset();
}

// ---- whole book ----

std::vector<const TableDescriptor*> AppDatabase::allTables() const {
  // The pointers lead to members of this object, so the list must not be used after it is
  // destroyed.
  return {&syncOutbox, &syncState,       &syncApplying, &items,    &parties,    &bills,
          &trades,     &accounts,        &payments,     &rates,    &transfers,  &expenses,
          &cashDays,   &accountBalances, &shopSettings, &cashAdds, &stockLosses};
}

std::vector<const TableDescriptor*> AppDatabase::bookTables() const {
  std::vector<const TableDescriptor*> out;
  for (const TableDescriptor* t : allTables())
    if (t->isBookTable()) out.push_back(t);
  return out;
}

const TableDescriptor* AppDatabase::bookTable(std::string_view sqlName) const {
  for (const TableDescriptor* t : bookTables())
    if (t->actualTableName() == sqlName) return t;
  return nullptr;
}

QCoro::Task<bool> AppDatabase::bookHasData(bool settings) {
  std::string sql = "SELECT ";
  bool first = true;
  for (const auto& table : bookTableNames()) {
    // emptyBookFor seeds the settings with stamp 1, which already passes updated_at > 0; leaving
    // the table out lets a freshly seeded book count as empty of settings data.
    if (!settings && table == "shop_settings") continue;
    if (!first) sql += " OR ";
    first = false;
    // The whole question is one statement, EXISTS (...) OR EXISTS (...), answered by a single row
    // holding 1 or 0.
    sql += "EXISTS (SELECT 1 FROM " + table + " WHERE updated_at > 0)";
  }
  sql += " AS has";
  auto task = customSelect(std::move(sql));
  const auto rows = co_await std::move(task);
  if (rows.empty()) co_return false;
  const auto it = rows.front().find("has");
  if (it == rows.front().end()) co_return false;
  const auto* v = std::get_if<int64_t>(&it->second);
  co_return v&&* v != 0;
}

QCoro::Task<> AppDatabase::emptyBookFor(std::string shopId) {
  // Named by hand because SQLite may not report the rows of a DELETE without WHERE.
  std::vector<TableUpdate> everyBookTable;
  for (const auto& t : bookTableNames()) everyBookTable.push_back(TableUpdate{t, std::nullopt});
  const auto seeds = seedItems_;
  auto job = [shopId = std::move(shopId), seeds](Connection& c) {
    // Puts foreign key checks off until COMMIT, so the tables can be emptied in any order. SQLite
    // switches it off again when the transaction ends.
    c.execute("PRAGMA defer_foreign_keys = ON");
    // This row exists only within the transaction: it is deleted below, and a rollback removes it
    // too.
    c.execute("INSERT INTO sync_applying (id) VALUES (?)", {int64_t{1}});
    // Table names come from the schema, never from data.
    for (const auto& table : bookTableNames()) c.execute("DELETE FROM " + table);
    insertSeeds(c, seeds, 1);
    // Comes after the deletes and the seeding, so entries queued by them would go along with the
    // older ones.
    c.execute("DELETE FROM sync_outbox");
    c.execute("DELETE FROM sync_applying");
    // Changes the existing sync_state row and inserts none; the cursor goes back to 0 for the new
    // shop.
    c.execute(
        "UPDATE sync_state SET shop_id = ?, cursor = 0, last_push_at = NULL, "
        "last_pull_at = NULL, needs_full_resync = 0",
        {shopId});
  };
  auto task = transaction(std::move(job), std::move(everyBookTable));
  co_await std::move(task);
}

// ---- damage (UI thread) ----

void AppDatabase::markDamaged(const std::string& detail, bool atOpening) {
  // Set before the early return, so every report stops later statements, even a repeated one.
  damaged_->store(true);
  // The stored detail doubles as the mark of a first report: later calls keep the first detail and
  // do not signal again. This needs a detail that is not empty.
  if (!damageDetail_.empty()) return;
  damageDetail_ = detail;
  damagedAtOpening_ = atOpening;
  qWarning("The book file is damaged; nothing more is written to it: %s", detail.c_str());
  emit damageFound();
}

}  // namespace kestrava
