// Power cuts at every point of the book's own writes: bills saved, edited and deleted through the
// ledger holder, and an old book's upgrade at opening. Each cut is rebuilt from what the disk
// held (an I/O layer under SQLite records every write and sync), opened as the program opens the
// book after the power comes back, and checked: whatever was reported done is there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/app_database.h"
#include "data/book_errors.h"
#include "database_test_support.h"
#include "logic/ledger_cubit.h"
#include "migration_fixture.h"
#include "power_cut_vfs.h"
#include "support/wait_for.h"

namespace kestrava {
namespace {

using Fate = test::PowerCutVfs::Fate;
using test::asInt;
using test::waitFor;

// A bill as the book holds it: its row's stamps and its lines', deleted or not.
std::string printOf(Connection& c, const std::string& bill) {
  const SqlValue v = c.selectValue(
      "SELECT coalesce((SELECT updated_at || '/' || coalesce(deleted_at, '-') FROM bills WHERE id = ?1), 'none') "
      "|| '|' || coalesce((SELECT group_concat(id || '/' || coalesce(deleted_at, '-'), ',') FROM "
      "(SELECT id, deleted_at FROM trades WHERE bill_id = ?1 ORDER BY id)), '')",
      {bill});
  return test::asText(v);
}

struct Save {
  std::string bill;
  size_t reported;    // events recorded when the caller heard it was done
  std::string print;  // the bill as the save left it
};

void writeFiles(const QString& folder, const std::map<std::string, QByteArray>& files) {
  for (const auto& [name, bytes] : files) {
    QFile f(QDir(folder).filePath(QString::fromStdString(name)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write " + name);
    f.write(bytes);
  }
}

// Every cut of the recorded events, each with every later change lost, all kept, and random
// mixes (`variants` in all); `check` gets the rebuilt folder and the cut and answers what went
// wrong, if anything. Answers the number of rebuilt books that had a fault.
template <typename Check>
int faultsOverEveryCut(const test::PowerCutVfs& vfs, int variants, const Check& check, std::string* first) {
  int faults = 0;
  const size_t total = vfs.mark();
  for (size_t cut = 0; cut <= total; ++cut) {
    for (int variant = 0; variant < variants; ++variant) {
      const Fate fate = variant == 0 ? Fate::lost : variant == 1 ? Fate::kept : Fate::random;
      std::mt19937 rng(static_cast<unsigned>(cut * 31 + static_cast<size_t>(variant)));
      QTemporaryDir after;
      writeFiles(after.path(), vfs.filesAfterCut(cut, fate, rng));
      const std::string fault = check(after.path(), cut);
      if (fault.empty()) continue;
      ++faults;
      if (first && first->empty())
        *first = "cut " + std::to_string(cut) + "/" + std::to_string(total) + " fate " + std::to_string(variant) +
                 ": " + fault;
    }
  }
  return faults;
}

struct SaveCase {
  const char* name;
  const char* synchronous;  // set over the book's own setting, or null
  bool loses;               // whether a reported save may vanish
};

class PowerCut : public ::testing::TestWithParam<SaveCase> {};

TEST_P(PowerCut, SavesReportedDoneSurviveEveryCut) {
  const SaveCase& param = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  {
    AppDatabase db(path);
    test::barrier(db);
    test::wait(db.close());
  }
  test::PowerCutVfs vfs(dir.path());
  std::vector<Save> saves;
  {
    AppDatabase db(path);
    LedgerCubit ledger(db);
    ASSERT_TRUE(waitFor([&] { return ledger.state().loaded(); }));
    if (param.synchronous) {
      const std::string sql = std::string("PRAGMA synchronous = ") + param.synchronous;
      test::wait(db.run([sql](Connection& c) { c.execute(sql); }));
    } else {
      // EXTRA: a commit syncs the folder after the journal is deleted.
      EXPECT_EQ(asInt(test::scalar(db, "PRAGMA synchronous")), 3);
    }
    const std::string item(ledger.state().items().front().id);
    auto saved = [&](const std::string& bill) {
      const size_t reported = vfs.mark();
      auto job = [bill](Connection& c) { return printOf(c, bill); };
      saves.push_back({bill, reported, test::wait(db.run(std::move(job)))});
    };
    auto shown = [&](const std::string& id) { return waitFor([&] { return ledger.state().bill(id) != nullptr; }); };
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
      BillsCompanion header = BillsCompanion::insert(TradeKind::purchase, DateTime::now());
      const std::string id = test::wait(
          ledger.addBill(header, {TradesCompanion::insert("", item, 10 + i, 2000)}, {{kCashAccountId, 1000}}));
      saved(id);
      ids.push_back(id);
    }
    ASSERT_TRUE(shown(ids[0]));
    const Bill edited = *ledger.state().bill(ids[0]);
    test::wait(ledger.replaceBill(
        edited, {TradesCompanion::insert("", item, 5, 1000), TradesCompanion::insert("", item, 7, 1100)},
        {{kCashAccountId, 500}}));
    saved(ids[0]);
    test::wait(ledger.deleteBill(ids[1]));
    saved(ids[1]);
    ledger.close();
    test::wait(db.close());
  }
  vfs.uninstall();
  ASSERT_GT(vfs.folderSyncs(vfs.mark()), 0u);

  int unopened = 0;
  auto check = [&](const QString& folder, size_t cut) -> std::string {
    AppDatabase again(QDir(folder).filePath("kestrava.sqlite"));
    std::string fault;
    try {
      test::barrier(again);
      for (size_t i = 0; i < saves.size(); ++i) {
        if (saves[i].reported > cut) continue;
        // The last save of this bill reported by the cut, or one still under way at it.
        bool last = true;
        std::optional<std::string> next;
        for (size_t j = i + 1; j < saves.size(); ++j) {
          if (saves[j].bill != saves[i].bill) continue;
          if (saves[j].reported <= cut)
            last = false;
          else if (!next)
            next = saves[j].print;
        }
        if (!last) continue;
        const std::string bill = saves[i].bill;
        auto job = [bill](Connection& c) { return printOf(c, bill); };
        const std::string got = test::wait(again.run(std::move(job)));
        if (got != saves[i].print && got != next) {
          fault = "save " + std::to_string(i) + " of " + bill + " lost: " + got + " instead of " + saves[i].print;
          break;
        }
      }
    } catch (const std::exception& e) {
      ++unopened;
      fault = std::string("the book did not open: ") + e.what();
    }
    test::wait(again.close());
    return fault;
  };
  std::string first;
  const int faults = faultsOverEveryCut(vfs, 5, check, &first);
  if (param.loses) {
    // The old setting: the journal's deletion, the commit, is not yet on the disk when the save is
    // reported, so the journal comes back after the cut and rolls the save back.
    EXPECT_GT(faults, 0);
    EXPECT_EQ(unopened, 0) << first;
  } else {
    EXPECT_EQ(faults, 0) << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, PowerCut,
                         ::testing::Values(SaveCase{"BooksOwn", nullptr, false}, SaveCase{"Full", "FULL", true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(PowerCutUpgrade, AnUpgradeReportedDoneSurvivesEveryCutAndAnEarlierCutLeavesABookThatOpens) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeBookFile(path, 13);
  test::PowerCutVfs vfs(dir.path());
  size_t reported = 0;
  {
    AppDatabase db(path);
    EXPECT_EQ(asInt(test::scalar(db, "PRAGMA user_version")), AppDatabase::schemaVersion);
    reported = vfs.mark();
    test::wait(db.close());
  }
  vfs.uninstall();
  auto check = [&](const QString& folder, size_t cut) -> std::string {
    const QString file = QDir(folder).filePath("kestrava.sqlite");
    int64_t version = 0;
    {
      // What lies on the disk, before the program upgrades it again.
      auto c = Connection::open(file.toStdString());
      version = asInt(c->selectValue("PRAGMA user_version"));
      const std::string integrity = test::asText(c->selectValue("PRAGMA integrity_check"));
      if (integrity != "ok") return "damaged: " + integrity;
    }
    if (cut >= reported && version != AppDatabase::schemaVersion) {
      return "the upgrade was undone: version " + std::to_string(version);
    }
    AppDatabase again(file);
    std::string fault;
    try {
      test::barrier(again);
    } catch (const std::exception& e) {
      fault = std::string("the book did not open: ") + e.what();
    }
    test::wait(again.close());
    return fault;
  };
  std::string first;
  EXPECT_EQ(faultsOverEveryCut(vfs, 3, check, &first), 0) << first;
}

}  // namespace
}  // namespace kestrava
