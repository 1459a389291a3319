/*
 * Reads, writes and removes secrets in the platform's keychain through QtKeychain jobs. Each
 * operation wraps a new job with own, sets its key, awaits run and then inspects the job's error,
 * turning real failures into SecretStoreError.
 */
#include "data/repositories/secret_store.h"

#include <qt6keychain/keychain.h>

#include <memory>

#include <qcoro/qcorosignal.h>

namespace kestrava {

namespace {

using JobPtr = std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job*)>;

JobPtr own(QKeychain::Job* job) {
  // The job must outlive its finished signal, because its error and text are read afterwards.
  job->setAutoDelete(false);
  // Without a keychain the job fails; it does not fall back to plain text storage.
  job->setInsecureFallback(false);
  // Deletion is deferred because the waiting coroutine may resume from inside the job's own
  // signal.
  return JobPtr(job, [](QKeychain::Job* j) { j->deleteLater(); });
}

QCoro::Task<> run(QKeychain::Job* job) {
  bool done = false;
  // Connected before start, so a job that finishes during start() is not awaited forever.
  QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
  job->start();
  if (!done) co_await qCoro(job, &QKeychain::Job::finished);
}

// The store's own message names the failure, never the value.
[[noreturn]] void fail(const QKeychain::Job& job, const char* what) {
  throw SecretStoreError(std::string("secret store: cannot ") + what + ": " + job.errorString().toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
  auto job = own(new QKeychain::ReadPasswordJob(service_));
  job->setKey(key);
  co_await run(job.get());
  // A missing entry is a normal answer, distinct from a store that failed.
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) fail(*job, "read");
  co_return static_cast<QKeychain::ReadPasswordJob*>(job.get())->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
  auto job = own(new QKeychain::WritePasswordJob(service_));
  job->setKey(key);
  static_cast<QKeychain::WritePasswordJob*>(job.get())->setTextData(value);
  co_await run(job.get());
  if (job->error() != QKeychain::NoError) fail(*job, "write");
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
  auto job = own(new QKeychain::DeletePasswordJob(service_));
  job->setKey(key);
  co_await run(job.get());
  // Removing an absent key succeeds, so clearing twice is harmless.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail(*job, "clear");
}

}  // namespace kestrava
