#pragma once
// The real program as a process of its own, on the profile of a home folder and the offscreen
// platform, with its error stream gathered for the checks.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "support/wait_for.h"

namespace kestrava::test {

class ProgramProcess {
 public:
  // `tmp`, when given, is its temporary folder, and the environment's runtime folder is taken away.
  explicit ProgramProcess(const QString& home, const QString& tmp = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* v : {"XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "APPDATA"})
      env.remove(QString::fromLatin1(v));
    if (!tmp.isEmpty()) {
      env.insert(QStringLiteral("TMPDIR"), tmp);
      env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p_.setProcessEnvironment(env);
    p_.start(QStringLiteral(KESTRAVA_BUILD_DIR "/kestrava"), {});
  }
  ~ProgramProcess() {
    if (p_.state() != QProcess::NotRunning) {
      p_.kill();
      p_.waitForFinished();
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  QProcess& process() { return p_; }
  QByteArray err() {
    err_ += p_.readAllStandardError();
    return err_;
  }
  bool says(const char* text) {
    return waitFor([&] { return err().contains(text); });
  }
  bool ended() {
    return waitFor([&] {
      err();
      return p_.state() == QProcess::NotRunning;
    });
  }

 private:
  QProcess p_;
  QByteArray err_;
};

}  // namespace kestrava::test
