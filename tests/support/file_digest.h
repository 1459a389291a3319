#pragma once
// A file's SHA-256, or empty when it cannot be read: tests that a file was left untouched.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace kestrava::test {

inline QByteArray fileDigest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace kestrava::test
