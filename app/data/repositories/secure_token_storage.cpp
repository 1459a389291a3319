/*
 * Keeps a Session as JSON text in a single secret store entry; read turns unusable text into
 * nothing, while exceptions from the awaited store calls pass through.
 */
#include "data/repositories/secure_token_storage.h"

#include <QJsonDocument>

#include "data/models/json_read.h"

namespace kestrava {

std::optional<Session> SecureTokenStorage::decode(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  // A bare array is valid JSON and parses without an error, so the object test is needed as well.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  try {
    // Only JsonShapeError becomes nothing; another exception type would reach the caller.
    return Session::fromJson(doc.object());
  } catch (const JsonShapeError&) {
    return std::nullopt;
  }
}

QCoro::Task<std::optional<Session>> SecureTokenStorage::read() {
  const std::optional<QString> text = co_await store_.read(QString::fromLatin1(kSessionKey));
  if (!text) co_return std::nullopt;
  co_return decode(*text);
}

QCoro::Task<> SecureTokenStorage::write(Session session) {
  co_await store_.write(QString::fromLatin1(kSessionKey), QString::fromUtf8(session.toJson()));
}

QCoro::Task<> SecureTokenStorage::clear() { co_await store_.remove(QString::fromLatin1(kSessionKey)); }

}  // namespace kestrava
