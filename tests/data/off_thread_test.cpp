#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>

#include "data/backup_files.h"
#include "data/off_thread.h"
#include "support/await_task.h"
#include "support/wait_for.h"

namespace kestrava {
namespace {

TEST(OffThread, AnswersWhatTheWorkReturnsOnAPoolThread) {
  QThread* const awaiting = QThread::currentThread();
  auto work = [awaiting] {
    return QThread::currentThread() == awaiting ? QStringLiteral("awaiting") : QStringLiteral("pool");
  };
  EXPECT_EQ(test::wait(offThread(std::move(work))), QStringLiteral("pool"));

  std::atomic<bool> ran{false};
  auto sideEffect = [&ran] { ran = true; };
  test::wait(offThread(std::move(sideEffect)));
  EXPECT_TRUE(ran);
}

// The restore's caller reads `unchanged` and `keptAs` off the error, so it must come back as
// itself, with or without an answer, not as a wrapper of the pool's.
TEST(OffThread, RethrowsTheWorksOwnException) {
  auto failing = []() -> QString { throw RestoreError("disk full", false, QStringLiteral("/book/kept.sqlite")); };
  try {
    test::wait(offThread(std::move(failing)));
    ADD_FAILURE() << "no exception";
  } catch (const RestoreError& e) {
    EXPECT_STREQ(e.what(), "disk full");
    EXPECT_FALSE(e.unchanged);
    EXPECT_EQ(e.keptAs, QStringLiteral("/book/kept.sqlite"));
  }
  auto failingVoid = [] { throw std::invalid_argument("bad name"); };
  EXPECT_THROW(test::wait(offThread(std::move(failingVoid))), std::invalid_argument);
}

// A screen closed while its list is made lets go of the task: the work runs on to its end and
// its answer is dropped, not kept.
TEST(OffThread, ATaskLetGoOfLetsTheWorkEndAndDropsItsAnswer) {
  struct Answer {
    explicit Answer(std::shared_ptr<std::atomic<bool>> flag) : dropped(std::move(flag)) {}
    ~Answer() { *dropped = true; }
    std::shared_ptr<std::atomic<bool>> dropped;
  };
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  auto go = std::make_shared<QSemaphore>();
  auto work = [go, dropped] {
    go->acquire();
    return std::make_shared<Answer>(dropped);
  };
  { QCoro::Task<std::shared_ptr<Answer>> task = offThread(std::move(work)); }
  go->release();
  EXPECT_TRUE(test::waitFor([&] { return dropped->load(); }));
  QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
}  // namespace kestrava
