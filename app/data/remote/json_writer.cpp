/*
 * Appends finished JSON fragments to a single byte buffer, so keys come out in call order. The
 * typed object methods turn their value into JSON text and hand it to add, which places the comma
 * and the quoted key.
 */
#include "data/remote/json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestrava {

QByteArray JsonObjectWriter::quote(const QString& value) {
  // Qt's own escaping, taken from a one-element array.
  const QByteArray doc = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // Dropping the first and last byte removes the brackets: the value ab gives ["ab"], 6 bytes, and
  // mid(1, 4) keeps "ab" with its quotes.
  return doc.mid(1, doc.size() - 2);
}

// The value text goes in unescaped, and a repeated key is written twice, not replaced.
JsonObjectWriter& JsonObjectWriter::add(const QString& key, const QByteArray& valueText) {
  if (!body_.isEmpty()) body_ += ',';
  body_ += quote(key);
  body_ += ':';
  body_ += valueText;
  return *this;
}

JsonObjectWriter& JsonObjectWriter::string(const QString& key, const QString& value) { return add(key, quote(value)); }

JsonObjectWriter& JsonObjectWriter::optionalString(const QString& key, const std::optional<QString>& value) {
  return value ? string(key, *value) : null(key);
}

JsonObjectWriter& JsonObjectWriter::integer(const QString& key, int64_t value) {
  return add(key, QByteArray::number(static_cast<qlonglong>(value)));
}

JsonObjectWriter& JsonObjectWriter::boolean(const QString& key, bool value) {
  return add(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

JsonObjectWriter& JsonObjectWriter::null(const QString& key) { return add(key, QByteArrayLiteral("null")); }

JsonObjectWriter& JsonObjectWriter::raw(const QString& key, const QByteArray& json) { return add(key, json); }

JsonArrayWriter& JsonArrayWriter::raw(const QByteArray& json) {
  if (!body_.isEmpty()) body_ += ',';
  body_ += json;
  return *this;
}

}  // namespace kestrava
