#include "logic/sync_cubit.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "data/app_database.h"
#include "data/remote/api_exception.h"
#include "data/settings_rows.h"
#include "logic/logging.h"

namespace kestrava {

QCoro::Task<> waitForRun(std::shared_ptr<SyncRunFlight> flight) {
  if (!flight || flight->done()) co_return;
  co_await qCoro(flight.get(), &SyncRunFlight::finished);
}

SyncCubit::SyncCubit(AppDatabase* db, std::shared_ptr<SyncEngine> engine, BookLinkCubit* link, Options options)
    : StateHolder(SyncInfo{}), db_(db), engine_(std::move(engine)), link_(link), options_(options) {
  const std::shared_ptr<HolderTimers> timers = options_.timers ? options_.timers : eventLoopTimers();
  oneShot_ = timers->make(options_.delay, HolderTimers::Repeat::once, [this] { syncNow(); });
  periodic_ = timers->make(options_.period, HolderTimers::Repeat::always, [this] { syncNow(); });
  if (link_) {
    linkConnection_ = connect(link_, &StateHolderBase::changed, this, [this] { onLink(link_->state()); });
    onLink(link_->state());
  }
  if (db_) {
    outbox_ = db_->onTablesUpdated({"sync_outbox"}, [this](const std::set<std::string>& t) { onOutbox(t); });
    countOutbox();
  }
}

SyncCubit::~SyncCubit() { QObject::disconnect(linkConnection_); }

void SyncCubit::close() {
  if (isClosed()) return;
  oneShot_->stop();
  periodic_->stop();
  QObject::disconnect(linkConnection_);
  outbox_.cancel();
  // A run in progress ends on its own and publishes nothing.
  StateHolderBase::close();
}

void SyncCubit::resumed() {
  if (!off()) syncNow();
}

QCoro::Task<std::optional<QDateTime>> SyncCubit::readLastPull() {
  auto read = readLastPullAt(*db_);
  const std::optional<int64_t> ms = co_await std::move(read);
  if (!ms) co_return std::nullopt;
  co_return QDateTime::fromMSecsSinceEpoch(*ms);
}

void SyncCubit::onLink(const BookLinkState& link) {
  if (isClosed()) return;
  const bool linked = link.status == LinkStatus::linked && engine_ && db_;
  const bool on = state().status != SyncStatus::off;
  if (linked) {
    // Already on for this shop, or being turned on for it.
    if ((on || turningOn_) && shop_ == link.shopId) return;
    if (on) {
      // Linked to another shop without passing through "off": turn off first.
      oneShot_->stop();
      periodic_->stop();
      publish(SyncInfo{SyncStatus::off, state().lastSynced, std::nullopt, state().waiting, state().refused});
    }
    shop_ = link.shopId;
    turningOn_ = true;
    turnOn(++linkToken_);
    return;
  }
  ++linkToken_;
  turningOn_ = false;
  shop_.reset();
  if (!on) return;
  oneShot_->stop();
  periodic_->stop();
  const SyncInfo& s = state();
  publish(SyncInfo{SyncStatus::off, s.lastSynced, std::nullopt, s.waiting, s.refused});
}

QCoro::Task<> SyncCubit::turnOn(int token) {
  QPointer<SyncCubit> self(this);
  std::optional<QDateTime> last;
  try {
    auto read = readLastPull();
    last = co_await std::move(read);
  } catch (const std::exception& e) {
    qCWarning(lcLogic) << "sync: the sync state could not be read:" << e.what();
  } catch (...) {
  }
  // Unlinked (or linked elsewhere) while the row was read: this turn-on is void.
  if (!self || isClosed() || token != linkToken_) co_return;
  turningOn_ = false;
  const SyncInfo& s = state();
  publish(SyncInfo{SyncStatus::idle, last ? last : s.lastSynced, std::nullopt, s.waiting, s.refused});
  periodic_->start();
  syncNow();
}

void SyncCubit::onOutbox(const std::set<std::string>&) {
  if (isClosed()) return;
  countOutbox();
}

QCoro::Task<> SyncCubit::countOutbox() {
  if (counting_) {
    countAgain_ = true;
    co_return;
  }
  QPointer<SyncCubit> self(this);
  do {
    counting_ = true;
    countAgain_ = false;
    std::optional<OutboxCount> counted;
    try {
      auto job = countOutboxEntries(*db_);
      counted = co_await std::move(job);
    } catch (const std::exception& e) {
      if (self && !self->isClosed()) qCWarning(lcLogic) << "sync: the outbox could not be counted:" << e.what();
    } catch (...) {
    }
    if (!self || isClosed()) co_return;
    counting_ = false;
    if (!counted) continue;
    // The first count finds every entry new; later ones, entries added since (a count that grew,
    // or rows past the highest one seen).
    const bool fresh = !outboxSeen_ ? counted->entries > 0
                                    : counted->entries > outboxSeen_->entries || counted->top > outboxSeen_->top;
    outboxSeen_ = counted;
    const SyncInfo& s = state();
    publish(SyncInfo{s.status, s.lastSynced, s.error, static_cast<int>(counted->entries), s.refused});
    // A burst of edits starts one run, a delay after the last new entry.
    if (fresh && state().status != SyncStatus::off) oneShot_->start();
  } while (self && !isClosed() && countAgain_);
  if (self) counting_ = false;
}

QCoro::Task<> SyncCubit::syncNow() {
  if (off() || !engine_) co_return;
  std::shared_ptr<SyncRunFlight> flight = run_;
  if (flight) {
    again_ = true;
  } else {
    flight = std::make_shared<SyncRunFlight>();
    run_ = flight;
    loop(flight);
  }
  co_await waitForRun(flight);
}

QCoro::Task<> SyncCubit::loop(std::shared_ptr<SyncRunFlight> flight) {
  QPointer<SyncCubit> self(this);
  // Shared, so the engine outlives a holder that goes while the run is under way.
  std::shared_ptr<SyncEngine> engine = engine_;
  bool gone = false;
  do {
    again_ = false;
    oneShot_->stop();
    if (off()) break;
    // The run belongs to the shop it started for.
    const std::optional<QString> shop = shop_;
    if (!shop) break;
    {
      const SyncInfo& s = state();
      publish(SyncInfo{SyncStatus::syncing, s.lastSynced, std::nullopt, s.waiting, s.refused});
    }
    std::optional<SyncReport> report;
    QString error;
    bool shopChanged = false;
    // Asked before each write of the run: once sync went off or moved to another shop, it writes
    // nothing more.
    SyncEngine::StillCurrent stillCurrent = [self, shop] { return self && !self->off() && self->shop_ == shop; };
    try {
      auto run = engine->sync(*shop, std::move(stillCurrent));
      report = co_await std::move(run);
    } catch (const ApiException& e) {
      if (e.code() == QLatin1String("shop_changed"))
        shopChanged = true;
      else
        error = e.code();
    } catch (const std::exception& e) {
      qCWarning(lcLogic) << "sync: the run failed:" << e.what();
      error = QStringLiteral("sync_failed");
    } catch (...) {
      error = QStringLiteral("sync_failed");
    }
    if (!self) {
      gone = true;
      break;
    }
    if (shopChanged) {
      // Nothing went wrong: sync went off or moved to another shop under the run. Run again for
      // that one (a run for nothing stops at once).
      if (off() || shop_ != shop) {
        again_ = true;
        continue;
      }
      // The book itself names another shop than its link: running again would only say so again.
      error = QStringLiteral("shop_changed");
    }
    std::optional<QDateTime> last;
    if (report) {
      try {
        auto read = readLastPull();
        last = co_await std::move(read);
      } catch (...) {
        // The run itself succeeded; the time of its pull stays as it was known.
      }
      if (!self) {
        gone = true;
        break;
      }
    }
    if (off() || shop_ != shop || state().status != SyncStatus::syncing) continue;
    const SyncInfo s = state();
    if (report) {
      for (const RefusedRow& r : report->refusedRows) {
        qCWarning(lcLogic) << "sync: the server refused" << r.table.c_str() << r.id.c_str() << r.reason.c_str();
        refusedRows_.push_back(r);
      }
      publish(
          SyncInfo{SyncStatus::idle, last ? last : s.lastSynced, std::nullopt, s.waiting, s.refused + report->refused});
    } else {
      publish(SyncInfo{SyncStatus::failed, s.lastSynced, error, s.waiting, s.refused});
    }
  } while (again_);
  if (!gone && self && run_ == flight) run_.reset();
  flight->finish();
}

bool waitingForShopBook(const BookLinkState& link, const SyncInfo& sync) {
  switch (link.status) {
    case LinkStatus::checking:
      return true;
    case LinkStatus::needsReplace:
      return !link.declined;
    case LinkStatus::linked:
      return !sync.lastSynced && sync.status != SyncStatus::failed;
    case LinkStatus::off:
    case LinkStatus::waiting:
      return false;
  }
  return false;
}

QCoro::Task<> checkSyncDevice(AppDatabase& db, QString deviceId) {
  // Named jobs and tasks: GCC 12 destroys temporaries of a co_await expression twice.
  // Read first: a book that already names this device needs no write, so the start does not wait
  // for the opening's whole-file check.
  auto look = [id = deviceId.toStdString()](Connection& c) { return settings_rows::namesSyncDevice(c, id); };
  QCoro::Task<bool> looking = db.read(std::move(look));
  if (co_await looking) co_return;
  auto job = [id = deviceId.toStdString()](Connection& c) { settings_rows::recordSyncDevice(c, id); };
  QCoro::Task<> task = db.transaction(std::move(job));
  co_await task;
}

}  // namespace kestrava
