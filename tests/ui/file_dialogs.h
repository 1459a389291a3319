#pragma once
// The desktop's save and open dialogs as a test meets them: what a save or an open answered, and
// the dialog that is up.
#include <QFileDialog>
#include <QString>

#include <optional>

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

}  // namespace kestrava::testing
