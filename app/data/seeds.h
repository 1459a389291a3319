#pragma once
// The rows every book starts with, under fixed ids so that every book starts alike.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

class Connection;

struct SeedItem {
  std::string nameEn;
  std::string nameMl;
  std::string code;

  friend bool operator==(const SeedItem&, const SeedItem&) = default;
};

namespace seed_ids {
inline constexpr const char* itemCC = "00000000-0000-7000-8000-000000000001";
inline constexpr const char* itemCS = "00000000-0000-7000-8000-000000000002";
inline constexpr const char* itemGA = "00000000-0000-7000-8000-000000000003";
inline constexpr const char* itemRA = "00000000-0000-7000-8000-000000000004";
inline constexpr const char* itemDA = "00000000-0000-7000-8000-000000000005";
inline constexpr const char* itemBP = "00000000-0000-7000-8000-000000000006";
inline constexpr const char* cashAccount = "00000000-0000-7000-8000-000000000100";
inline constexpr const char* shopSettings = "00000000-0000-7000-8000-000000000200";
}  // namespace seed_ids

// The fixed id of the seed item with `code` (CC, CS, GA, RA, DA, BP), if it has one.
std::optional<std::string> seedItemId(const std::string& code);

// Coconut, Dry arecanut, Ripe arecanut, Raw arecanut, Black pepper, in that order.
const std::vector<SeedItem>& defaultSeedItems();

// Inserts the seed items (in list order), the Cash account and the shop settings row, whose
// updated_at becomes `settingsStamp`. Every code is checked for a fixed id before anything is
// written; throws std::invalid_argument when one has none.
void insertSeeds(Connection& c, const std::vector<SeedItem>& items, int64_t settingsStamp = 0);

}  // namespace kestrava
