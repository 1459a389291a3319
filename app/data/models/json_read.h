#pragma once
// Typed reads of JSON answers and stored records; a missing key or a value of the wrong type
// throws JsonShapeError, which the endpoint objects turn into "bad_response".
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kestrava {

class JsonShapeError : public std::runtime_error {
 public:
  explicit JsonShapeError(const QString& key) : std::runtime_error("unexpected JSON value at " + key.toStdString()) {}
};

namespace json {

QString requiredString(const QJsonObject& o, const QString& key);
// A string or null; a missing key counts as null.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key);
// A whole number (3.0 counts as whole).
int64_t requiredInteger(const QJsonObject& o, const QString& key);
double requiredNumber(const QJsonObject& o, const QString& key);
// A boolean or null when present; the value is not used.
void optionalBoolean(const QJsonObject& o, const QString& key);
// An array, or none for a missing key or null.
std::optional<QJsonArray> optionalArray(const QJsonObject& o, const QString& key);
QJsonArray requiredArray(const QJsonObject& o, const QString& key);
QJsonObject objectElement(const QJsonValue& v, const QString& key);
QString stringElement(const QJsonValue& v, const QString& key);

}  // namespace json
}  // namespace kestrava
