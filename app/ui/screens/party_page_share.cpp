/*
 * Makes file names that Windows accepts and writes a statement's bytes to disk through a
 * replaceable service. saveFile() answers the function in use, kept for the whole process in a
 * static inside current(), and setSaveFile() swaps it. The default finds a free name in the
 * documents folder and writes there.
 */
#include "ui/screens/party_page_share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestrava {

namespace {

QCoro::Task<bool> saveToDocuments(QWidget*, QString fileName, QByteArray bytes, QString) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  QDir().mkpath(dir);
  const QFileInfo base(fileName);
  QString path = QDir(dir).filePath(fileName);
  // With Bill.pdf taken this tries Bill (2).pdf, then Bill (3).pdf, keeping the suffix at the end.
  for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n)
    path = QDir(dir).filePath(base.completeBaseName() + QStringLiteral(" (%1).").arg(n) + base.suffix());
  // QSaveFile writes to a temporary file until commit(), so the early returns leave no
  // half-written file under the chosen name.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) co_return false;
  if (f.write(bytes) != bytes.size()) co_return false;
  co_return f.commit();
}

SaveFile& current() {
  static SaveFile s = saveToDocuments;
  return s;
}

}  // namespace

void setSaveFile(SaveFile save) { current() = save ? std::move(save) : SaveFile(saveToDocuments); }
const SaveFile& saveFile() { return current(); }

QString safeStatementFileName(const QString& name) {
  static const QString bad = QStringLiteral("\\/:*?\"<>|");
  QString kept;
  bool blank = false;
  for (QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c)) continue;
    if (c.isSpace()) {
      blank = true;
      continue;
    }
    // The blank waits for the next kept character: "A / B" becomes "A B", and a blank at the end
    // is not written.
    if (blank && !kept.isEmpty()) kept += QLatin1Char(' ');
    blank = false;
    kept += c;
  }
  const QString ext = QStringLiteral(".pdf");
  QString stem = kept.endsWith(ext, Qt::CaseInsensitive) ? kept.left(kept.size() - ext.size()) : kept;
  if (stem.size() > 100 - ext.size()) stem = stem.left(100 - ext.size());
  // Keep whole characters when a cut would split a surrogate pair.
  if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  while (!stem.isEmpty() && (stem.back() == QLatin1Char('.') || stem.back() == QLatin1Char(' '))) stem.chop(1);
  if (stem.isEmpty()) return QStringLiteral("Statement.pdf");
  return stem + ext;
}

}  // namespace kestrava
