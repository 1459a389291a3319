#pragma once
// A JSON object written key by key in the order given (QJsonObject would sort the keys).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrava {

class JsonObjectWriter {
 public:
  JsonObjectWriter& string(const QString& key, const QString& value);
  // null when the value is absent.
  JsonObjectWriter& optionalString(const QString& key, const std::optional<QString>& value);
  JsonObjectWriter& integer(const QString& key, int64_t value);
  JsonObjectWriter& boolean(const QString& key, bool value);
  JsonObjectWriter& null(const QString& key);
  // `json` must already be valid JSON text (a nested object or array).
  JsonObjectWriter& raw(const QString& key, const QByteArray& json);

  // The compact object text, UTF-8.
  QByteArray text() const { return "{" + body_ + "}"; }

  // A JSON string literal of `value`, quotes included.
  static QByteArray quote(const QString& value);

 private:
  JsonObjectWriter& add(const QString& key, const QByteArray& valueText);
  QByteArray body_;
};

// An array of already written JSON values.
class JsonArrayWriter {
 public:
  JsonArrayWriter& raw(const QByteArray& json);
  QByteArray text() const { return "[" + body_ + "]"; }

 private:
  QByteArray body_;
};

}  // namespace kestrava
