// Record ids: time-ordered v7 ids and the name-based v5 ids of days and balances.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QUuid>
#include <algorithm>
#include <regex>
#include <set>
#include <thread>

#include "data/date_time_qt.h"
#include "data/record_ids.h"

namespace kestrava {
namespace {

// The dashes fall at indexes 8, 13, 18 and 23, which puts the version digit at 14 and the variant
// digit at 19, the places the tests look at.
const std::regex kUuidText("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

// A v7 id starts with its Unix time in milliseconds as 48 bits, that is 12 hex digits: characters
// 0 to 7 and 9 to 12, with the dash at 8 left out.
int64_t timeOf(const std::string& id) {
  std::string hex = id.substr(0, 8) + id.substr(9, 4);
  return std::stoll(hex, nullptr, 16);
}

// The time of the last id is shared by the whole process. It is reset on both sides of each test
// so that no test starts from a time another one left behind.
class NewIdTest : public ::testing::Test {
 protected:
  void SetUp() override { record_ids_detail::resetLastIdMs(); }
  void TearDown() override { record_ids_detail::resetLastIdMs(); }
};

TEST_F(NewIdTest, IsVersion7WithTheClockMillisecondLeading) {
  const std::string id = record_ids_detail::newIdAt(1'772'685'330'750'999);
  ASSERT_TRUE(std::regex_match(id, kUuidText)) << id;
  EXPECT_EQ(id[14], '7');
  // The variant takes the top two bits as binary 10, which leaves 8, 9, a or b for this digit.
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  // The clock is given in microseconds and cut, not rounded: 750'999 at the end becomes 750, not
  // 751.
  EXPECT_EQ(timeOf(id), 1'772'685'330'750);
  const QUuid parsed = QUuid::fromString(QString::fromStdString(id));
  EXPECT_EQ(parsed.variant(), QUuid::DCE);
}

TEST_F(NewIdTest, IdsInOneMillisecondGetConsecutiveTimesAndSortAsMade) {
  std::vector<std::string> ids;
  for (int i = 0; i < 50; ++i) ids.push_back(record_ids_detail::newIdAt(5'000'000'123));
  // The clock stands still at 5'000'000 ms, so each further id borrows the next millisecond; the
  // fiftieth carries 5'000'049.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(timeOf(ids[i]), 5'000'000 + int64_t(i));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // is_sorted accepts equal neighbours, so duplicates need this separate check.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(NewIdTest, ClockSetBackContinuesFromTheLastIdAndRestartStartsAfresh) {
  record_ids_detail::newIdAt(10'000'000'000);  // 10,000,000 ms
  // The clock now reads 9'000'000 ms, behind the last id, so the new one takes the last time plus
  // one.
  const std::string back = record_ids_detail::newIdAt(9'000'000'000);
  EXPECT_EQ(timeOf(back), 10'000'001);
  EXPECT_EQ(timeOf(record_ids_detail::newIdAt(11'000'000'000)), 11'000'000);  // clock caught up

  record_ids_detail::resetLastIdMs();  // a new process
  EXPECT_EQ(timeOf(record_ids_detail::newIdAt(9'000'000'000)), 9'000'000);
}

TEST_F(NewIdTest, RandomPartDiffersAndRealClockIdsIncrease) {
  const std::string a = record_ids_detail::newIdAt(1000);
  // Without the reset the second id would move on to 2 ms and the time parts would differ. The
  // comparison of the random part starts at 15 to skip the fixed version digit.
  record_ids_detail::resetLastIdMs();
  const std::string b = record_ids_detail::newIdAt(1000);
  EXPECT_EQ(a.substr(0, 13), b.substr(0, 13));
  EXPECT_NE(a.substr(15), b.substr(15));

  std::string last = newId();
  for (int i = 0; i < 200; ++i) {
    const std::string next = newId();
    // Comparing as text is enough, because the time leads at a fixed width in lower-case hex.
    EXPECT_GT(next, last);
    last = next;
  }
}

TEST_F(NewIdTest, ManyThreadsNeverShareATime) {
  std::vector<std::vector<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& out : perThread)
    threads.emplace_back([&out] {
      // Each thread fills its own vector, so the id generator is the only thing they share. The
      // clock is fixed at 42 ms, so 4 times 500 distinct times can only come from the shared
      // counter.
      for (int i = 0; i < 500; ++i) out.push_back(record_ids_detail::newIdAt(42'000));
    });
  for (auto& t : threads) t.join();
  std::set<int64_t> times;
  for (const auto& v : perThread)
    for (const auto& id : v) times.insert(timeOf(id));
  EXPECT_EQ(times.size(), 2000u);
}

TEST(NameBasedIdTest, MatchesTheStandardVersion5Construction) {
  // Independent construction through QUuid's own v5 generator.
  const QUuid ns(QString::fromLatin1(kIdNamespace));
  const std::string name = "cash_days:2026-03-05";
  const std::string expected =
      QUuid::createUuidV5(ns, QByteArray::fromStdString(name)).toString(QUuid::WithoutBraces).toStdString();
  EXPECT_EQ(uuidV5(kIdNamespace, name), expected);
  // Only the date enters the name, so nine in the morning gives the id of the plain day.
  EXPECT_EQ(cashDayId(DateTime::local(2026, 3, 5, 9)), expected);
  // RFC 9562's worked example: DNS namespace, "www.example.com".
  EXPECT_EQ(uuidV5("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "www.example.com"), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

TEST(NameBasedIdTest, DaysAndBalancesDeriveStableVersion5Ids) {
  const std::string morning = cashDayId(DateTime::local(2026, 3, 5, 9));
  EXPECT_EQ(morning, cashDayId(DateTime::local(2026, 3, 5, 23, 59)));
  EXPECT_NE(morning, cashDayId(DateTime::local(2026, 3, 6)));
  EXPECT_EQ(morning[14], '5');
  EXPECT_NE(std::string("89ab").find(morning[19]), std::string::npos);
  EXPECT_TRUE(std::regex_match(morning, kUuidText));

  const DateTime day = DateTime::local(2026, 3, 5);
  const std::string a = balanceId("acc-a", day);
  // One microsecond before the next midnight still belongs to 5 March.
  EXPECT_EQ(a, balanceId("acc-a", day.addDays(1).addMicroseconds(-1)));
  EXPECT_NE(a, balanceId("acc-b", day));
  EXPECT_EQ(a, uuidV5(kIdNamespace, "account_balances:acc-a:2026-03-05"));
  EXPECT_EQ(a[14], '5');
  // Non-ASCII account ids are hashed as UTF-8.
  EXPECT_EQ(balanceId("കാഷ്", day), uuidV5(kIdNamespace, "account_balances:കാഷ്:2026-03-05"));
}

TEST(NameBasedIdTest, RefusesANamespaceThatIsNotAUuid) {
  EXPECT_THROW(uuidV5("not-a-uuid", "x"), std::invalid_argument);
  // The last group has 11 digits instead of 12, so a near miss is refused as well.
  EXPECT_THROW(uuidV5("1816dc89-45a7-45ca-a7be-a9bbce6f7a5", "x"), std::invalid_argument);
}

TEST(DateTimeQtTest, EdgeConversionKeepsInstantAndZoneFlagToTheMillisecond) {
  const DateTime utc = DateTime::fromMicros(1'772'685'330'750'999, true);
  const QDateTime q = toQDateTime(utc);
  EXPECT_EQ(q.timeSpec(), Qt::UTC);
  EXPECT_EQ(q.toMSecsSinceEpoch(), 1'772'685'330'750);
  // QDateTime holds milliseconds, so the last 999 microseconds are gone after the round trip.
  EXPECT_EQ(fromQDateTime(q), DateTime::fromMicros(1'772'685'330'750'000, true));

  const DateTime local = DateTime::local(2026, 3, 5, 10, 15, 30);
  const QDateTime ql = toQDateTime(local);
  EXPECT_EQ(ql.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(ql.time().hour(), 10);
  EXPECT_EQ(fromQDateTime(ql), local);
  // A QDateTime built without a time spec is local time, and has to convert as such.
  EXPECT_EQ(fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(10, 15, 30))), local);
  EXPECT_THROW(fromQDateTime(QDateTime()), std::invalid_argument);
}

}  // namespace
}  // namespace kestrava
