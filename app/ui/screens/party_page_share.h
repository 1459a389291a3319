#pragma once
// Sharing a statement on the desktop: the file is handed to a save-file service. Until the
// settings' desktop save service is in the tree, this is the small interface the party page
// needs; tests put a fake behind it.
#include <QByteArray>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrava {

// Writes `bytes` as a file offered under `fileName`; true when it was written or the user
// dismissed the save on purpose, false when writing failed.
using SaveFile = std::function<QCoro::Task<bool>(QWidget* context, QString fileName, QByteArray bytes,
                                                 QString mediaType)>;

// The service used by the party page; empty restores the default, which writes into the user's
// documents folder without replacing an existing file.
void setSaveFile(SaveFile save);
const SaveFile& saveFile();

// A name Windows accepts: the characters \ / : * ? " < > | and control characters removed,
// runs of whitespace made one blank, leading blanks and trailing dots and blanks trimmed, at
// most 100 characters (".pdf" kept); "Statement.pdf" when nothing is left.
QString safeStatementFileName(const QString& name);

}  // namespace kestrava
