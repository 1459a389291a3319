#pragma once
// The real stand-in service on a free loopback port, and the program's server objects built
// against it over HTTPS, with a secret store in memory and a clock that can be moved ahead.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "logic/app_device_ids.h"
#include "logic/build_sync.h"
#include "logic/preferences.h"
#include "support/await_task.h"
#include "support/memory_secret_store.h"
#include "support/qstring_printer.h"
#include "support/stand_in_service.h"

namespace kestrava {
inline void PrintTo(const Session& s, std::ostream* os) { *os << s.toJson().toStdString(); }
}  // namespace kestrava

namespace kestrava::test {

// Lets several server objects share one store, as two runs of the program do.
class ForwardingStore : public SecretStore {
 public:
  explicit ForwardingStore(SecretStore& to) : to_(to) {}
  QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await to_.read(key); }
  QCoro::Task<> write(QString key, QString value) override { co_await to_.write(key, value); }
  QCoro::Task<> remove(QString key) override { co_await to_.remove(key); }

 private:
  SecretStore& to_;
};

// Limits far above what any call takes on a slow or busy machine: in tests a call fails by a
// time-out only where the test is about one, and there the client runs on a VirtualHttpClock.
inline HttpTimeouts patientTimeouts() {
  using std::chrono::minutes;
  return HttpTimeouts{minutes(2), minutes(2), minutes(2)};
}

struct LoggedRequest {
  QString method, target, body;
  QList<std::pair<QString, QString>> headers;
  int status = 0;
  QString fault;
  std::optional<QString> header(const QString& name) const {
    for (const auto& h : headers) {
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return std::nullopt;
  }
};

struct StandIn {
  StandInService service;
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<AppDeviceIds> ids;
  MemorySecretStore secrets;
  qint64 skewSeconds = 0;
  QStringList renewedIds;
  inline static const QString phone = QStringLiteral("+919876543210");

  explicit StandIn(const QStringList& args = {}) {
    started = service.start(args);
    EXPECT_TRUE(started) << service.error().toStdString();
    prefs = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    ids = std::make_unique<AppDeviceIds>(Preferences::unprefixed(prefs), QStringLiteral("1.2.2+22"),
                                         QStringLiteral("test-host"));
    ids->setRenewalCallback([this](QString id) -> QCoro::Task<> {
      renewedIds << id;
      co_return;
    });
  }
  bool started = false;

  ServerConfig config() const {
    return ServerConfig{service.baseUrl().toString(), StandInService::gatewayId(), StandInService::gatewaySecret(),
                        service.caCertificatePath()};
  }

  std::unique_ptr<ServerObjects> build(HttpTimeouts timeouts = patientTimeouts(),
                                       std::optional<ServerConfig> cfg = std::nullopt, SecretStore* store = nullptr,
                                       std::shared_ptr<CallDeadlines> deadlines = nullptr) {
    BuildSyncOptions o;
    o.config = cfg ? *cfg : config();
    o.secretStore = std::make_unique<ForwardingStore>(store ? *store : secrets);
    o.timeouts = timeouts;
    o.deadlines = std::move(deadlines);
    o.clock = [this] { return QDateTime::currentDateTime().addSecs(skewSeconds); };
    return buildSync(*ids, std::move(o));
  }

  Session signIn(AuthRepository& auth, const QString& number = phone) {
    wait(auth.requestCode(number));
    return wait(auth.verify(service.lastCode(number), number));
  }

  // The requests below "/v1/", in the order received.
  std::vector<LoggedRequest> log(bool withSecrets = true) const {
    std::vector<LoggedRequest> out;
    for (const QJsonValue& v : service.requestLog(withSecrets)) {
      const QJsonObject o = v.toObject();
      LoggedRequest r;
      r.method = o.value(QStringLiteral("method")).toString();
      r.target = o.value(QStringLiteral("target")).toString();
      if (!r.target.startsWith(QLatin1String("/v1/"))) continue;
      r.body = o.value(QStringLiteral("body")).toString();
      r.status = o.value(QStringLiteral("status")).toInt();
      r.fault = o.value(QStringLiteral("fault")).toString();
      for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray()) {
        r.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
      }
      out.push_back(r);
    }
    return out;
  }
  std::vector<LoggedRequest> logOf(const QString& target) const {
    std::vector<LoggedRequest> out;
    for (auto& r : log()) {
      if (r.target == target) out.push_back(r);
    }
    return out;
  }
  int addFault(const QJsonObject& f) const {
    const int id = service.addFault(f);
    EXPECT_GE(id, 0) << QJsonDocument(f).toJson().toStdString();
    return id;
  }
  // Holds the next `times` answers of calls to this path (0: every one) until `release`.
  int hold(const QString& path, int times = 1) const {
    return addFault({{"kind", "slow_head"}, {"path", path}, {"held", true}, {"times", times}});
  }
  void release(int faultId = 0) const { EXPECT_TRUE(service.release(faultId)); }
  // Whether a call to this path has come and met a slow_head (a held one: is held).
  bool holds(const QString& path) const {
    for (const auto& r : log(false))
      if (r.target.startsWith(path) && r.fault == QLatin1String("slow_head")) return true;
    return false;
  }
};

// Time limits that run out only when the test says so.
class HandDeadlines : public CallDeadlines {
 public:
  void arm(QObject* owner, CallPhase phase, std::chrono::milliseconds, std::function<void()> expire) override {
    disarm(owner);
    armed_.push_back({owner, phase, std::move(expire)});
  }
  void disarm(QObject* owner) override {
    std::erase_if(armed_, [owner](const Armed& a) { return !a.owner || a.owner == owner; });
  }
  // Calls waiting in `phase`.
  int waiting(CallPhase phase) const {
    int n = 0;
    for (const Armed& a : armed_) n += a.owner && a.phase == phase ? 1 : 0;
    return n;
  }
  // Lets every limit of `phase` run out.
  void expire(CallPhase phase) {
    std::vector<Armed> due;
    for (const Armed& a : armed_)
      if (a.owner && a.phase == phase) due.push_back(a);
    std::erase_if(armed_, [phase](const Armed& a) { return a.phase == phase; });
    for (Armed& a : due)
      if (a.owner) a.expire();
  }
  void expireAll() {
    for (CallPhase p : {CallPhase::connect, CallPhase::send, CallPhase::head, CallPhase::body, CallPhase::total})
      expire(p);
  }

 private:
  struct Armed {
    QPointer<QObject> owner;
    CallPhase phase;
    std::function<void()> expire;
  };
  std::vector<Armed> armed_;
};

// The ApiException a task fails with; a test failure when it does not fail that way.
template <class T>
std::optional<ApiException> apiFailure(QCoro::Task<T> task) {
  try {
    wait(std::move(task));
  } catch (const ApiException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an ApiException: " << e.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "did not fail";
  return std::nullopt;
}

}  // namespace kestrava::test
