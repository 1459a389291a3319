#pragma once
// Malayalam for the texts of Qt's own controls that the program shows: the save and open dialogs
// (labels, buttons, tooltips, columns, their questions). Qt ships no Malayalam translation, so these
// come from the program, in the language of the program's window.
#include <QTranslator>

namespace kestrava {

class QtTexts : public QTranslator {
  Q_OBJECT
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }

  // Installs the one translator of the process (once; later calls do nothing).
  static void install();
};

}  // namespace kestrava
