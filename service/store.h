#pragma once
// The service's own SQLite file: users, one-time codes, devices with their token hashes, shops,
// members and each shop's rows with a rising change sequence. Tokens and codes are kept only as
// hashes, and the file (with its -wal and -shm) is readable by this user alone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/sqlite.h"

namespace kestrava::service {

struct User {
  std::string id, phone;
};

struct Device {
  std::string id, userId;
  std::string accessHash;
  int64_t accessExpiresAt = 0;  // ms
  std::string refreshHash;
  std::optional<std::string> shopId;  // the shop selected for this device
};

struct Shop {
  std::string id, name, place;
  int64_t seq = 0;  // the last change sequence number handed out
};

struct Membership {
  std::string shopId, name, role;
};

struct MemberRow {
  std::string userId, phone, role;
};

// One stored book row of a shop.
struct StoredRow {
  std::string table, id, body;  // body: the wire row as compact JSON
  int64_t seq = 0, updatedAt = 0;
};

class Store {
 public:
  explicit Store(const std::string& path);

  kestrava::Connection& db() { return *db_; }

  // Users
  std::optional<User> userByPhone(const std::string& phone);
  std::optional<User> userById(const std::string& id);
  User userForPhone(const std::string& phone);  // made when missing
  void deleteUser(const std::string& userId);   // with devices and memberships

  // One-time codes: one live code per phone.
  struct CodeState {
    std::string codeHash;  // empty: no live code
    int64_t expiresAt = 0, windowStart = 0;
    int tries = 0, sentInWindow = 0;
  };
  std::optional<CodeState> code(const std::string& phone);
  void putCode(const std::string& phone, const CodeState& s);
  void dropCode(const std::string& phone);

  // Devices
  std::optional<Device> device(const std::string& id);
  std::optional<Device> deviceByAccessHash(const std::string& hash);
  void putDevice(const Device& d, const std::string& name, const std::string& platform, const std::string& appVersion);
  void setTokens(const std::string& deviceId, const std::string& accessHash, int64_t expiresAt,
                 const std::string& refreshHash);
  void clearTokens(const std::string& deviceId);
  void selectShop(const std::string& deviceId, const std::optional<std::string>& shopId);

  // Shops and members
  std::optional<Shop> shop(const std::string& id);
  void createShop(const Shop& s, const std::string& ownerId);
  void deleteShop(const std::string& id);                      // with its members and rows
  std::vector<Membership> shopsOf(const std::string& userId);  // in joining order
  std::optional<std::string> role(const std::string& shopId, const std::string& userId);
  std::vector<MemberRow> members(const std::string& shopId);  // in joining order
  void addMember(const std::string& shopId, const std::string& userId, const std::string& role);
  void removeMember(const std::string& shopId, const std::string& userId);
  int ownerCount(const std::string& shopId);
  int memberCount(const std::string& shopId);

  // Rows
  std::optional<StoredRow> row(const std::string& shopId, const std::string& table, const std::string& id);
  bool rowExists(const std::string& shopId, const std::string& table, const std::string& id);
  // The live row of the table holding that unique key, other than `exceptId`.
  std::optional<StoredRow> rowByKey(const std::string& shopId, const std::string& table, const std::string& key,
                                    const std::string& exceptId);
  // Writes the row with the shop's next sequence number; returns it.
  int64_t putRow(const std::string& shopId, const std::string& table, const std::string& id, const std::string& body,
                 int64_t updatedAt, const std::optional<std::string>& key);
  // Writes the row with the sequence number given, which the caller stores with setSeq.
  void putRowAt(const std::string& shopId, const std::string& table, const std::string& id, const std::string& body,
                int64_t updatedAt, const std::optional<std::string>& key, int64_t seq);
  void setSeq(const std::string& shopId, int64_t seq);
  // Rows with a sequence above `cursor`, lowest first, at most `limit`.
  std::vector<StoredRow> rowsAfter(const std::string& shopId, int64_t cursor, int limit);
  bool hasRowsAfter(const std::string& shopId, int64_t cursor);

 private:
  std::unique_ptr<kestrava::Connection> db_;
};

}  // namespace kestrava::service
