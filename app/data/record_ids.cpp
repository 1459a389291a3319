/*
 * Makes UUID texts of two kinds: time-ordered ones from a clock reading, and repeatable ones
 * hashed from a namespace and a name. The time-ordered ids share one value, the last millisecond
 * issued, and claim the next without a lock. The name-based ids keep no state, so equal input
 * gives equal text on every device. Both kinds set their version and variant bits and end in the
 * same formatter.
 */
#include "data/record_ids.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace kestrava {
namespace {

std::atomic<int64_t> gLastIdMs{0};

std::string hexText(const std::array<uint8_t, 16>& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0f];
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Dashes are skipped wherever they stand, but exactly 32 hex digits must remain. high holds the
// first digit of a pair and is -1 between pairs.
std::array<uint8_t, 16> uuidBytes(const std::string& text) {
  std::array<uint8_t, 16> out{};
  size_t n = 0;
  int high = -1;
  for (char c : text) {
    if (c == '-') continue;
    const int d = hexDigit(c);
    if (d < 0 || n >= 16) throw std::invalid_argument("not a UUID: " + text);
    if (high < 0) {
      high = d;
    } else {
      out[n++] = static_cast<uint8_t>(high << 4 | d);
      high = -1;
    }
  }
  if (n != 16 || high >= 0) throw std::invalid_argument("not a UUID: " + text);
  return out;
}

// Rounds down below zero too, where plain division rounds towards zero: -1 gives -1, not 0.
int64_t floorDiv1000(int64_t us) { return us >= 0 ? us / 1000 : -((-us + 999) / 1000); }

}  // namespace

namespace record_ids_detail {

std::string newIdAt(int64_t clockMicros) {
  const int64_t candidate = floorDiv1000(clockMicros);
  // Steps 1 to 3 as one atomic step: take max(candidate, last + 1).
  int64_t last = gLastIdMs.load();
  int64_t t;
  do {
    // With last at 5000 and the clock at 4999, t is 5001. If another thread gets in first, the
    // failed exchange reloads last and t is worked out again.
    t = candidate <= last ? last + 1 : candidate;
  } while (!gLastIdMs.compare_exchange_weak(last, t));

  std::array<uint8_t, 16> b{};
  // Most significant byte first, so the texts sort by time.
  for (int i = 0; i < 6; ++i) b[i] = static_cast<uint8_t>(uint64_t(t) >> (8 * (5 - i)));
  std::array<quint32, 3> random{};
  QRandomGenerator::system()->fillRange(random.data(), random.size());
  for (int i = 0; i < 10; ++i) b[6 + i] = static_cast<uint8_t>(random[i / 4] >> (8 * (i % 4)));
  b[6] = (b[6] & 0x0f) | 0x70;
  b[8] = (b[8] & 0x3f) | 0x80;
  return hexText(b);
}

void resetLastIdMs() { gLastIdMs.store(0); }

}  // namespace record_ids_detail

std::string newId() {
  const int64_t us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return record_ids_detail::newIdAt(us);
}

std::string uuidV5(const std::string& namespaceUuid, const std::string& name) {
  const std::array<uint8_t, 16> ns = uuidBytes(namespaceUuid);
  QCryptographicHash sha1(QCryptographicHash::Sha1);
  sha1.addData(QByteArrayView(reinterpret_cast<const char*>(ns.data()), 16));
  sha1.addData(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
  const QByteArray digest = sha1.result();
  std::array<uint8_t, 16> b{};
  // SHA-1 gives 20 bytes; the last four are dropped.
  for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(digest[i]);
  b[6] = (b[6] & 0x0f) | 0x50;
  b[8] = (b[8] & 0x3f) | 0x80;
  return hexText(b);
}

std::string cashDayId(const DateTime& day) { return uuidV5(kIdNamespace, "cash_days:" + dayKey(day)); }

std::string balanceId(const std::string& accountId, const DateTime& day) {
  return uuidV5(kIdNamespace, "account_balances:" + accountId + ":" + dayKey(day));
}

}  // namespace kestrava
