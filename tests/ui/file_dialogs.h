#pragma once
// The desktop's save and open dialogs as a test meets them: what a save or an open answered, and
// the dialog that is up.
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QString>

#include <optional>

#include <gtest/gtest.h>

#include "test_basics.h"
#include "ui/file_services.h"

namespace kestrava::testing {

// Nothing while the dialog is up; then the path chosen, or none when it was dismissed.
using PathAnswer = std::optional<std::optional<QString>>;

// The file dialog shown last, once one is up.
inline QFileDialog* openDialog() {
  QFileDialog* d = nullptr;
  waitFor([&] {
    const auto open = openFileDialogs();
    d = open.isEmpty() ? nullptr : open.back();
    return d != nullptr;
  });
  return d;
}

// Chooses `path` in the dialog that is up and confirms it, as a trader who also answers yes to
// the dialog's own "replace?" question.
inline void chooseInDialog(const QString& path) {
  QFileDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  // Typed into the name field: the list's own selection follows the folder's listing, later.
  auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(path);
  if (QFileInfo::exists(path)) {
    // The dialog's "replace?" question runs a loop of its own: answered yes by going past it.
    d->QDialog::accept();
  } else {
    static_cast<QDialog*>(d)->accept();
  }
}

}  // namespace kestrava::testing
