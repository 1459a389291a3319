#include "store.h"

#include <QFile>
#include <QUuid>

namespace kestrava::service {

namespace {

using kestrava::SqlValue;

// A missing column, a NULL and a value of another type all give an empty string, so a key absent
// from the SELECT raises no error.
std::string str(const kestrava::ResultRow& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end()) return {};
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

// Keeps NULL apart from an empty string, which toDevice() needs: a NULL shop_id means that no shop
// is selected.
std::optional<std::string> optStr(const kestrava::ResultRow& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

// Falls back to 0 as str() does to an empty string; for an expiry time, 0 reads as long past.
int64_t num(const kestrava::ResultRow& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end()) return 0;
  if (auto* i = std::get_if<int64_t>(&it->second)) return *i;
  return 0;
}

// The reverse of optStr(), for the nullable columns shop_id and ukey.
SqlValue opt(const std::optional<std::string>& s) {
  if (s) return *s;
  return std::monostate{};
}

std::string newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Runs in order at every start, so each statement must be harmless when repeated. IF NOT EXISTS
// also means that editing a CREATE TABLE here leaves an existing table as it was. members.n is an
// integer primary key, which SQLite fills with rising numbers on insert; the member lists sort by
// it. rows_ukey is not UNIQUE, so several rows of a table may hold the same key, and rows without
// a key stay out of it.
const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (id TEXT NOT NULL PRIMARY KEY, phone TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS codes (phone TEXT NOT NULL PRIMARY KEY, code TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL, tries INTEGER NOT NULL, window_start INTEGER NOT NULL,"
    " sent_in_window INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS devices (id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL,"
    " name TEXT NOT NULL DEFAULT '', platform TEXT NOT NULL DEFAULT '', app_version TEXT NOT NULL DEFAULT '',"
    " access_hash TEXT NOT NULL DEFAULT '', access_expires_at INTEGER NOT NULL DEFAULT 0,"
    " refresh_hash TEXT NOT NULL DEFAULT '', shop_id TEXT NULL)",
    "CREATE INDEX IF NOT EXISTS devices_access ON devices (access_hash)",
    "CREATE TABLE IF NOT EXISTS shops (id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL,"
    " place TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS members (n INTEGER PRIMARY KEY, shop_id TEXT NOT NULL,"
    " user_id TEXT NOT NULL, role TEXT NOT NULL, UNIQUE (shop_id, user_id))",
    "CREATE TABLE IF NOT EXISTS rows (shop_id TEXT NOT NULL, tbl TEXT NOT NULL, id TEXT NOT NULL,"
    " seq INTEGER NOT NULL, updated_at INTEGER NOT NULL, ukey TEXT NULL, body TEXT NOT NULL,"
    " PRIMARY KEY (shop_id, tbl, id))",
    "CREATE INDEX IF NOT EXISTS rows_seq ON rows (shop_id, seq)",
    // The seq column lets a key look-up take the oldest holder from the index itself; without
    // it the planner walks the shop's rows in seq order instead, which a large shop cannot afford.
    "DROP INDEX IF EXISTS rows_key",
    "CREATE INDEX IF NOT EXISTS rows_ukey ON rows (shop_id, tbl, ukey, seq) WHERE ukey IS NOT NULL",
};

// The file holds every shop's rows: this user's alone, whatever the umask. SQLite gives the -wal
// and -shm it makes the main file's mode; those an earlier run left are set here too.
std::unique_ptr<kestrava::Connection> openOwnOnly(const std::string& path) {
  constexpr auto ownOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const QString file = QString::fromStdString(path);
  // Creating the file with its mode leaves no moment with wider rights, and SQLite accepts an
  // empty file as a new database. A failure here is not reported; the open below is still tried.
  if (!QFile::exists(file)) {
    QFile made(file);
    if (made.open(QIODevice::ReadWrite, ownOnly)) made.close();
  }
  // Must come before the database is opened, because side files made later copy the mode the main
  // file has then.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (QFile::exists(file + suffix)) QFile::setPermissions(file + suffix, ownOnly);
  return kestrava::Connection::open(path);
}

// Expects a query that selects tbl, id, body, seq and updated_at; a column left out would come
// back empty or 0.
StoredRow toRow(const kestrava::ResultRow& r) {
  return {str(r, "tbl"), str(r, "id"), str(r, "body"), num(r, "seq"), num(r, "updated_at")};
}

}  // namespace

Store::Store(const std::string& path) : db_(openOwnOnly(path)) {
  db_->execute("PRAGMA journal_mode = WAL");
  // In WAL mode, NORMAL does not sync at every commit: a power cut may lose the latest commits but
  // does not corrupt the file.
  db_->execute("PRAGMA synchronous = NORMAL");
  // A shop book of a few years is a few hundred MB at most; keep what it touches in memory.
  db_->execute("PRAGMA cache_size = -262144");
  // Comes before the clean-up of codes below, which needs that table to exist in a new file.
  for (const char* sql : kSchema) db_->execute(sql);
  // Codes an earlier version kept in clear are dropped (a hash is 64 hex digits).
  db_->execute("UPDATE codes SET code = '', expires_at = 0 WHERE code <> '' AND length(code) <> 64");
}

std::optional<User> Store::userByPhone(const std::string& phone) {
  auto rows = db_->select("SELECT id, phone FROM users WHERE phone = ?", {phone});
  if (rows.empty()) return std::nullopt;
  return User{str(rows[0], "id"), str(rows[0], "phone")};
}

std::optional<User> Store::userById(const std::string& id) {
  auto rows = db_->select("SELECT id, phone FROM users WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return User{str(rows[0], "id"), str(rows[0], "phone")};
}

// Look-up and insert are separate statements. Should two callers race, the UNIQUE phone makes the
// second insert fail rather than create a second user for the number.
User Store::userForPhone(const std::string& phone) {
  if (auto u = userByPhone(phone)) return *u;
  User u{newId(), phone};
  db_->execute("INSERT INTO users (id, phone) VALUES (?, ?)", {u.id, u.phone});
  return u;
}

// The schema declares no foreign keys, so nothing cascades and dependent rows are deleted by hand.
// Shops are left alone, even one whose last member this was.
void Store::deleteUser(const std::string& userId) {
  db_->execute("DELETE FROM devices WHERE user_id = ?", {userId});
  db_->execute("DELETE FROM members WHERE user_id = ?", {userId});
  db_->execute("DELETE FROM users WHERE id = ?", {userId});
}

std::optional<Store::CodeState> Store::code(const std::string& phone) {
  auto rows =
      db_->select("SELECT code, expires_at, tries, window_start, sent_in_window FROM codes WHERE phone = ?", {phone});
  if (rows.empty()) return std::nullopt;
  const auto& r = rows[0];
  // The values go by position in CodeState, where windowStart stands before tries, unlike the
  // column order of the SELECT.
  return CodeState{str(r, "code"), num(r, "expires_at"), num(r, "window_start"), static_cast<int>(num(r, "tries")),
                   static_cast<int>(num(r, "sent_in_window"))};
}

// Overwrites the whole record, tries and window included, so the caller must pass the values it
// wants kept.
void Store::putCode(const std::string& phone, const CodeState& s) {
  db_->execute(
      "INSERT INTO codes (phone, code, expires_at, tries, window_start, sent_in_window)"
      " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (phone) DO UPDATE SET code = excluded.code,"
      " expires_at = excluded.expires_at, tries = excluded.tries,"
      " window_start = excluded.window_start, sent_in_window = excluded.sent_in_window",
      {phone, s.codeHash, s.expiresAt, int64_t{s.tries}, s.windowStart, int64_t{s.sentInWindow}});
}

// Blanks the code instead of deleting the row; a phone without a row is left without one.
void Store::dropCode(const std::string& phone) {
  // The sending window stays, so a used code does not reset the limit on new ones.
  db_->execute("UPDATE codes SET code = '', expires_at = 0 WHERE phone = ?", {phone});
}

// Reads columns by name, so SELECT * does not depend on their order. name, platform and
// app_version are not part of Device, which is why putDevice() takes them separately.
static Device toDevice(const kestrava::ResultRow& r) {
  return Device{str(r, "id"),           str(r, "user_id"),   str(r, "access_hash"), num(r, "access_expires_at"),
                str(r, "refresh_hash"), optStr(r, "shop_id")};
}

std::optional<Device> Store::device(const std::string& id) {
  auto rows = db_->select("SELECT * FROM devices WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return toDevice(rows[0]);
}

std::optional<Device> Store::deviceByAccessHash(const std::string& hash) {
  // clearTokens() blanks the hash of a signed-out device, so an empty argument would otherwise
  // match such a device.
  if (hash.empty()) return std::nullopt;
  auto rows = db_->select("SELECT * FROM devices WHERE access_hash = ?", {hash});
  if (rows.empty()) return std::nullopt;
  return toDevice(rows[0]);
}

// An existing id has its other columns replaced. The device moves to d.userId, and an empty
// d.shopId clears its selection, so a caller that wants to keep the shop must carry it over.
void Store::putDevice(const Device& d, const std::string& name, const std::string& platform,
                      const std::string& appVersion) {
  db_->execute(
      "INSERT INTO devices (id, user_id, name, platform, app_version, access_hash, access_expires_at,"
      " refresh_hash, shop_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET"
      " user_id = excluded.user_id, name = excluded.name, platform = excluded.platform,"
      " app_version = excluded.app_version, access_hash = excluded.access_hash,"
      " access_expires_at = excluded.access_expires_at, refresh_hash = excluded.refresh_hash,"
      " shop_id = excluded.shop_id",
      {d.id, d.userId, name, platform, appVersion, d.accessHash, d.accessExpiresAt, d.refreshHash, opt(d.shopId)});
}

// One statement replaces both hashes, so they cannot get out of step. A device has room for one
// pair, and the previous tokens stop matching at once.
void Store::setTokens(const std::string& deviceId, const std::string& accessHash, int64_t expiresAt,
                      const std::string& refreshHash) {
  db_->execute("UPDATE devices SET access_hash = ?, access_expires_at = ?, refresh_hash = ? WHERE id = ?",
               {accessHash, expiresAt, refreshHash, deviceId});
}

// The row and its shop_id stay, so the device is signed out without losing its selected shop.
void Store::clearTokens(const std::string& deviceId) {
  db_->execute("UPDATE devices SET access_hash = '', access_expires_at = 0, refresh_hash = '' WHERE id = ?",
               {deviceId});
}

// nullopt clears the selection. Membership is not checked here: the handlers look up the role
// first, and shopCaller() checks it again at each use.
void Store::selectShop(const std::string& deviceId, const std::optional<std::string>& shopId) {
  db_->execute("UPDATE devices SET shop_id = ? WHERE id = ?", {opt(shopId), deviceId});
}

std::optional<Shop> Store::shop(const std::string& id) {
  auto rows = db_->select("SELECT id, name, place, seq FROM shops WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return Shop{str(rows[0], "id"), str(rows[0], "name"), str(rows[0], "place"), num(rows[0], "seq")};
}

// s.seq is ignored and the counter starts at 0, so the first putRow() gives 1 and a reader
// starting at cursor 0 gets that row. The two inserts belong in a transaction of the caller.
void Store::createShop(const Shop& s, const std::string& ownerId) {
  db_->execute("INSERT INTO shops (id, name, place, seq) VALUES (?, ?, ?, 0)", {s.id, s.name, s.place});
  db_->execute("INSERT INTO members (shop_id, user_id, role) VALUES (?, ?, 'owner')", {s.id, ownerId});
}

// Devices are kept but lose their selection, so shopCaller() answers them "no_shop" rather than
// "device_revoked". The four statements need the caller's transaction to take effect as one.
void Store::deleteShop(const std::string& id) {
  db_->execute("DELETE FROM rows WHERE shop_id = ?", {id});
  db_->execute("DELETE FROM members WHERE shop_id = ?", {id});
  db_->execute("UPDATE devices SET shop_id = NULL WHERE shop_id = ?", {id});
  db_->execute("DELETE FROM shops WHERE id = ?", {id});
}

// The inner join leaves out a membership whose shop no longer exists.
std::vector<Membership> Store::shopsOf(const std::string& userId) {
  std::vector<Membership> out;
  for (const auto& r : db_->select("SELECT s.id, s.name, m.role FROM members m JOIN shops s ON s.id = m.shop_id"
                                   " WHERE m.user_id = ? ORDER BY m.n",
                                   {userId}))
    out.push_back({str(r, "id"), str(r, "name"), str(r, "role")});
  return out;
}

// This is the handlers' permission test. nullopt covers an unknown shop, an unknown user and a
// user outside the shop alike.
std::optional<std::string> Store::role(const std::string& shopId, const std::string& userId) {
  auto rows = db_->select("SELECT role FROM members WHERE shop_id = ? AND user_id = ?", {shopId, userId});
  if (rows.empty()) return std::nullopt;
  return str(rows[0], "role");
}

std::vector<MemberRow> Store::members(const std::string& shopId) {
  std::vector<MemberRow> out;
  for (const auto& r : db_->select("SELECT u.id, u.phone, m.role FROM members m JOIN users u ON u.id = m.user_id"
                                   " WHERE m.shop_id = ? ORDER BY m.n",
                                   {shopId}))
    out.push_back({str(r, "id"), str(r, "phone"), str(r, "role")});
  return out;
}

// A second row for the same shop and user breaks the UNIQUE constraint, so check role() first, as
// invite() does.
void Store::addMember(const std::string& shopId, const std::string& userId, const std::string& role) {
  db_->execute("INSERT INTO members (shop_id, user_id, role) VALUES (?, ?, ?)", {shopId, userId, role});
}

// Deleting an absent membership changes nothing. The rule about the last owner is kept by the
// handler, not here.
void Store::removeMember(const std::string& shopId, const std::string& userId) {
  db_->execute("DELETE FROM members WHERE shop_id = ? AND user_id = ?", {shopId, userId});
}

// COUNT(*) yields one integer even when nothing matches, so std::get finds its type and an unknown
// shop gives 0.
int Store::ownerCount(const std::string& shopId) {
  auto v = db_->selectValue("SELECT COUNT(*) FROM members WHERE shop_id = ? AND role = 'owner'", {shopId});
  return static_cast<int>(std::get<int64_t>(v));
}

int Store::memberCount(const std::string& shopId) {
  auto v = db_->selectValue("SELECT COUNT(*) FROM members WHERE shop_id = ?", {shopId});
  return static_cast<int>(std::get<int64_t>(v));
}

std::optional<StoredRow> Store::row(const std::string& shopId, const std::string& table, const std::string& id) {
  auto rows = db_->select("SELECT tbl, id, body, seq, updated_at FROM rows WHERE shop_id = ? AND tbl = ? AND id = ?",
                          {shopId, table, id});
  if (rows.empty()) return std::nullopt;
  return toRow(rows[0]);
}

// Selects a constant, which spares loading the body when just the presence matters.
bool Store::rowExists(const std::string& shopId, const std::string& table, const std::string& id) {
  return !db_->select("SELECT 1 FROM rows WHERE shop_id = ? AND tbl = ? AND id = ?", {shopId, table, id}).empty();
}

// exceptId lets a row being rewritten keep its own key without clashing with itself. With holders
// at seq 4 and 9 the result is the one at 4; if exceptId names that one, it is the one at 9.
std::optional<StoredRow> Store::rowByKey(const std::string& shopId, const std::string& table, const std::string& key,
                                         const std::string& exceptId) {
  auto rows = db_->select(
      "SELECT tbl, id, body, seq, updated_at FROM rows WHERE shop_id = ? AND tbl = ? AND ukey = ? AND id <> ?"
      " ORDER BY seq LIMIT 1",
      {shopId, table, key, exceptId});
  if (rows.empty()) return std::nullopt;
  return toRow(rows[0]);
}

// Raises the counter before reading it: at 41 the row gets 42, and 42 is returned. The shop must
// exist, since the number comes from its record. A transaction around the call keeps the counter
// and the row in step.
int64_t Store::putRow(const std::string& shopId, const std::string& table, const std::string& id,
                      const std::string& body, int64_t updatedAt, const std::optional<std::string>& key) {
  db_->execute("UPDATE shops SET seq = seq + 1 WHERE id = ?", {shopId});
  const auto seq = std::get<int64_t>(db_->selectValue("SELECT seq FROM shops WHERE id = ?", {shopId}));
  putRowAt(shopId, table, id, body, updatedAt, key, seq);
  return seq;
}

// A rewrite replaces seq as well: a row at 5 written again at 12 is found by a reader whose cursor
// is 7. An empty key sets ukey to NULL, which also takes the row out of the key index.
void Store::putRowAt(const std::string& shopId, const std::string& table, const std::string& id,
                     const std::string& body, int64_t updatedAt, const std::optional<std::string>& key, int64_t seq) {
  db_->execute(
      "INSERT INTO rows (shop_id, tbl, id, seq, updated_at, ukey, body) VALUES (?, ?, ?, ?, ?, ?, ?)"
      " ON CONFLICT (shop_id, tbl, id) DO UPDATE SET seq = excluded.seq, updated_at = excluded.updated_at,"
      " ukey = excluded.ukey, body = excluded.body",
      {shopId, table, id, seq, updatedAt, opt(key), body});
}

// Closes a batch of putRowAt() calls: from a counter of 10, three rows go in at 11, 12 and 13,
// then 13 is stored. Nothing checks that the value rises; a lower one would make putRow() reuse
// numbers that readers have already passed.
void Store::setSeq(const std::string& shopId, int64_t seq) {
  db_->execute("UPDATE shops SET seq = ? WHERE id = ?", {seq, shopId});
}

// The last row's seq is the next cursor: with rows at 3, 5 and 9, cursor 3 and limit 1 give 5,
// then cursor 5 gives 9. Gaps are normal, because a rewritten row leaves its old number.
std::vector<StoredRow> Store::rowsAfter(const std::string& shopId, int64_t cursor, int limit) {
  std::vector<StoredRow> out;
  // Columns are read by index here, not by name, so the SELECT list and the numbers 0 to 4 below
  // must change together.
  auto st =
      db_->cached("SELECT tbl, id, body, seq, updated_at FROM rows WHERE shop_id = ? AND seq > ? ORDER BY seq LIMIT ?");
  st->bindAll({shopId, cursor, int64_t{limit}});
  // SQLite's text pointer lasts only until the next step, so the bytes are copied. The length is
  // asked for after the text, when it refers to the UTF-8 form; a NULL gives an empty string.
  auto text = [&st](int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st->handle(), i))) : std::string();
  };
  while (st->step())
    out.push_back(
        {text(0), text(1), text(2), sqlite3_column_int64(st->handle(), 3), sqlite3_column_int64(st->handle(), 4)});
  return out;
}

// Tells a reader whether another page follows; the query stops at the first row found.
bool Store::hasRowsAfter(const std::string& shopId, int64_t cursor) {
  return !db_->select("SELECT 1 FROM rows WHERE shop_id = ? AND seq > ? LIMIT 1", {shopId, cursor}).empty();
}

}  // namespace kestrava::service
