/*
 * Checks that ids of equal text share one pooled entry and that they compare, order, hash and
 * print by that text. The tests go from single ids through containers and optionals to interning
 * on several threads at once. The pool serves the whole process, so its counts are held against an
 * earlier reading or a lower bound, and the last test marks the pool and releases what it added.
 */
#include "base/id.h"
#include "base/id_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using kestrava::Id;

namespace {

// The number keeps texts distinct while the padding varies their length: 123 gives "id-123-" and
// 23 x's.
std::string textOf(int i) { return "id-" + std::to_string(i) + "-" + std::string(static_cast<size_t>(i % 50), 'x'); }

}  // namespace

TEST(Id, EqualTextsShareOneEntryAndKeepTheirText) {
  const std::string a = "0f8c2b6e-6a7d-4c1e-9a55-3f1d2e4b7a90";
  const Id x(a);
  const Id y(std::string_view(a.data(), a.size()));
  const Id z(a.c_str());
  EXPECT_EQ(x.data(), y.data());  // one entry
  EXPECT_EQ(x.data(), z.data());
  EXPECT_EQ(x.view(), a);
  EXPECT_EQ(std::string(x), a);
  EXPECT_EQ(x.size(), a.size());
  EXPECT_EQ(x.hash(), kestrava::textHash(a));  // mixes with plain-text look-ups
  EXPECT_EQ(std::hash<Id>{}(x), kestrava::textHash(std::string_view(a)));

  // Differs from the first text in its last character only.
  const Id other("0f8c2b6e-6a7d-4c1e-9a55-3f1d2e4b7a91");
  EXPECT_NE(x, other);
  EXPECT_NE(x.hash(), other.hash());
  EXPECT_NE(x.data(), other.data());

  // Texts with NULs or a shared prefix stay apart.
  const Id withNul(std::string_view("ab\0c", 4));
  // This is what the text above would become if it were cut at its NUL.
  const Id prefix("ab");
  EXPECT_NE(withNul, prefix);
  EXPECT_EQ(withNul.size(), 4u);
  EXPECT_EQ(withNul.view(), std::string_view("ab\0c", 4));
}

TEST(Id, EmptyIsTheDefault) {
  const Id none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.view(), "");
  EXPECT_EQ(none, Id(""));
  EXPECT_EQ(none, Id(std::string()));
  EXPECT_EQ(none.hash(), kestrava::textHash(std::string()));
}

TEST(Id, OrdersAndComparesByText) {
  // Interned in an order unlike the text order: order must follow the bytes, not the entries.
  const std::vector<std::string> texts = {"m", "b", "zz", "a", "ab", "", "Z", "\xc3\xa9", "aa"};
  // Bytes compare as unsigned, so the sorted order starts with the empty text and "Z" and ends
  // with the two-byte "\xc3\xa9".
  std::vector<Id> ids(texts.begin(), texts.end());
  std::vector<std::string> sortedTexts = texts;
  std::sort(ids.begin(), ids.end());
  std::sort(sortedTexts.begin(), sortedTexts.end());
  ASSERT_EQ(ids.size(), sortedTexts.size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], sortedTexts[i]) << i;

  struct Case {
    const char* a;
    const char* b;
  };
  // The pairs cover a plain difference, a prefix, the empty text, upper case before lower case,
  // and equality.
  for (const Case c : {Case{"a", "b"}, Case{"a", "ab"}, Case{"", "a"}, Case{"B", "a"}, Case{"x", "x"}}) {
    const auto want = std::string_view(c.a) <=> std::string_view(c.b);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Id(c.a) <=> Id(c.b), want);
    EXPECT_EQ(Id(c.a) <=> std::string(c.b), want);
    EXPECT_EQ(Id(c.a) <=> std::string_view(c.b), want);
    EXPECT_EQ(Id(c.a) <=> c.b, want);
    EXPECT_EQ(Id(c.a) == c.b, want == 0);
    EXPECT_EQ(std::string(c.b) == Id(c.a), want == 0);
  }
}

TEST(Id, WorksAsKeyAndInOptionalsAndText) {
  std::map<Id, int> byText;
  std::unordered_set<Id> seen;
  // 200 rounds over 70 texts meet each at least twice, so repeats must fall on the key already
  // there.
  for (int i = 0; i < 200; ++i) {
    byText[Id(textOf(i % 70))] += 1;
    seen.insert(Id(textOf(i % 70)));
  }
  EXPECT_EQ(byText.size(), 70u);
  EXPECT_EQ(seen.size(), 70u);
  EXPECT_TRUE(std::is_sorted(byText.begin(), byText.end(),
                             [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); }));

  std::optional<Id> party = std::string("p-1");
  EXPECT_EQ(party, std::optional<std::string>("p-1"));
  EXPECT_EQ(party, "p-1");
  // The conversion has to work in both directions, from optional text to optional id and back.
  const std::optional<std::string> back = party;
  EXPECT_EQ(back, "p-1");

  std::ostringstream os;
  os << Id("q-7");
  EXPECT_EQ(os.str(), "q-7");
  EXPECT_EQ(Id("q-") + std::string("7"), "q-7");
  EXPECT_EQ(std::string("q-") + Id("7"), "q-7");
  EXPECT_EQ(testing::PrintToString(Id("q-7")), "\"q-7\"");
}

TEST(Id, InterningFromManyThreadsGivesOneEntryPerText) {
  // Every thread interns the same texts in its own order, plus texts of its own; shared texts
  // must end up as one entry each, and every text must read back whole.
  constexpr int kThreads = 8;
  constexpr int kShared = 20000;
  constexpr int kOwn = 5000;
  // Sized before the threads start: each thread writes only to its own inner vector, so no lock is
  // needed here.
  std::vector<std::vector<Id>> shared(kThreads, std::vector<Id>(kShared));
  std::vector<std::vector<Id>> own(kThreads, std::vector<Id>(kOwn));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kShared; ++k) {
        // 7919 shares no factor with 20000, so k reaches every i exactly once; t only shifts the
        // start, to 4729 for thread 1.
        const int i = (k * 7919 + t * 104729) % kShared;  // a different order per thread
        shared[t][i] = Id(textOf(i));
      }
      for (int k = 0; k < kOwn; ++k) own[t][k] = Id("own-" + std::to_string(t) + "-" + std::to_string(k));
    });
  }
  for (auto& th : threads) th.join();

  std::set<const char*> entries;
  for (int i = 0; i < kShared; ++i) {
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(shared[t][i].data(), shared[0][i].data()) << i;
      ASSERT_EQ(shared[t][i].view(), textOf(i));
    }
    entries.insert(shared[0][i].data());
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kOwn; ++k) {
      ASSERT_EQ(own[t][k].view(), "own-" + std::to_string(t) + "-" + std::to_string(k));
      entries.insert(own[t][k].data());
    }
  }
  // 20000 shared texts and 8 times 5000 own ones make 60000 different entries.
  EXPECT_EQ(entries.size(), size_t{kShared} + size_t{kThreads} * kOwn);
  EXPECT_EQ(Id(textOf(123)).data(), shared[3][123].data());  // found again later

  const auto stats = kestrava::idPoolStats();
  // A lower bound, since the pool may also hold ids made elsewhere in the process.
  EXPECT_GE(stats.texts, entries.size());
  EXPECT_GT(stats.bytes, stats.texts * sizeof(kestrava::id_detail::Entry));
}

TEST(IdPool, ReleaseDropsOnlyWhatWasPooledSinceTheMark) {
  const Id kept("before-the-mark");
  // Read after "before-the-mark" is pooled, so that text is part of the count the releases must
  // return to.
  const auto before = kestrava::idPoolStats();
  kestrava::markIdPool();
  std::vector<std::string> texts;
  // Enough to take blocks of their own in every shard, and one text longer than a chunk's quarter.
  for (int i = 0; i < 20000; ++i) texts.push_back("after-the-mark-" + std::to_string(i));
  texts.push_back(std::string(300000, 'L'));
  {
    // These ids live only in this block, so none of them is left when their entries are dropped.
    std::vector<Id> made(texts.begin(), texts.end());
    EXPECT_EQ(Id("before-the-mark").data(), kept.data());
    EXPECT_GE(kestrava::idPoolStats().texts, before.texts + texts.size());
  }
  kestrava::releaseIdsSinceMark();
  const auto after = kestrava::idPoolStats();
  EXPECT_EQ(after.texts, before.texts);
  // The slack is 4 MiB: bytes need not return to the exact earlier figure, as the count of texts
  // must.
  EXPECT_LT(after.bytes, before.bytes + 64 * 1024 * 64);  // the blocks taken since are given back
  // What was pooled before stays, found by its text; the dropped texts come back as new entries.
  EXPECT_EQ(Id("before-the-mark").data(), kept.data());
  EXPECT_EQ(kept.view(), "before-the-mark");
  const Id again(texts[5]);
  EXPECT_EQ(again.view(), texts[5]);
  std::set<const char*> entries;
  for (int i = 0; i < 1000; ++i) entries.insert(Id("second-round-" + std::to_string(i)).data());
  EXPECT_EQ(entries.size(), 1000u);
  // 1001 is the one text pooled again plus the 1000 of the second round.
  EXPECT_EQ(kestrava::idPoolStats().texts, before.texts + 1001);
  // No new mark was set, so the first one still holds after a release and the count falls back to
  // the same figure.
  kestrava::releaseIdsSinceMark();
  EXPECT_EQ(kestrava::idPoolStats().texts, before.texts);
}
