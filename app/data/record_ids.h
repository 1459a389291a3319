#pragma once
// Record ids: time-ordered ids for new rows, and name-based ids for the rows that every device of
// a shop must derive alike (one cash day per local day, one balance per account and day).
#include <cstdint>
#include <string>

#include "domain/date_time.h"

namespace kestrava {

// The namespace of every name-based id the book makes.
inline constexpr const char* kIdNamespace = "1816dc89-45a7-45ca-a7be-a9bbce6f7a57";

// A new version 7 UUID text whose millisecond time is strictly greater than that of every id
// issued before in this process. Safe to call from several threads.
std::string newId();

// Version 5 UUID of "cash_days:" + dayKey(day).
std::string cashDayId(const DateTime& day);

// Version 5 UUID of "account_balances:" + accountId + ":" + dayKey(day).
std::string balanceId(const std::string& accountId, const DateTime& day);

// Version 5 UUID (SHA-1) of a UTF-8 name under a namespace given as UUID text.
std::string uuidV5(const std::string& namespaceUuid, const std::string& name);

namespace record_ids_detail {
// newId with an explicit clock reading (microseconds since the epoch).
std::string newIdAt(int64_t clockMicros);
// The time of the last id issued; resetting it stands for a new process.
int64_t lastIdMs();
void resetLastIdMs();
}  // namespace record_ids_detail

}  // namespace kestrava
