/*
 * Each reader tests the JSON type before converting, because Qt's own conversions turn a mismatch
 * into a default such as an empty string or 0. The readers hold no state, and the error names only
 * the key, not the value found.
 */
#include "data/models/json_read.h"

#include <QVariant>

namespace kestrava::json {

// A missing key reads as undefined, which is not a string, so it throws just as a wrong type does.
QString requiredString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) throw JsonShapeError(key);
  return v.toString();
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  // Only a missing key or null gives no value; an empty string comes back as a string.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw JsonShapeError(key);
  return v.toString();
}

int64_t requiredInteger(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  // Whole numbers parse as integers (3.0 included); fractions and out-of-range values do not.
  if (!v.isDouble() || v.toVariant().typeId() != QMetaType::LongLong) throw JsonShapeError(key);
  return v.toInteger();
}

double requiredNumber(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) throw JsonShapeError(key);
  return v.toDouble();
}

// Returning normally means the value is acceptable: true, null or no key pass, while 1 or "true"
// throws.
void optionalBoolean(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull() || v.isBool()) return;
  throw JsonShapeError(key);
}

std::optional<QJsonArray> optionalArray(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isArray()) throw JsonShapeError(key);
  return v.toArray();
}

QJsonArray requiredArray(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isArray()) throw JsonShapeError(key);
  return v.toArray();
}

// The key is that of the enclosing array and serves only the error text.
QJsonObject objectElement(const QJsonValue& v, const QString& key) {
  if (!v.isObject()) throw JsonShapeError(key);
  return v.toObject();
}

QString stringElement(const QJsonValue& v, const QString& key) {
  if (!v.isString()) throw JsonShapeError(key);
  return v.toString();
}

}  // namespace kestrava::json
