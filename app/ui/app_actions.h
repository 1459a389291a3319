#pragma once
// What a screen asks of the application: the whole-book procedure and the file services. ui
// declares it and the application root implements it; a screen reaches it through the book
// generation it was made with, never through its window.
#include <QString>

#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "ui/file_services.h"

namespace kestrava {

class AppActions {
 public:
  // Thrown by a whole-book action whose failure needs its own text (for instance when the book
  // could not be put back as it was); shown instead of the failure text.
  class ActionFailure : public std::runtime_error {
   public:
    explicit ActionFailure(QString text) : std::runtime_error(text.toStdString()), text(std::move(text)) {}
    QString text;
  };

  virtual ~AppActions() = default;

  // The share and pick services of the run.
  virtual const FileServices& fileServices() const = 0;
  // The whole-book procedure: blank page, close every holder and the book, run `action`, open the
  // book again, build a new generation and show the closing text. Returns when it has ended;
  // nothing happens while another one is under way. It runs as the root's own task, so the screen
  // that started it may go meanwhile.
  virtual QCoro::Task<> reopenBook(std::function<QCoro::Task<>()> action, QString successText, QString failureText) = 0;
  // The procedure with the action that deletes the book's files and its book-related preferences.
  virtual QCoro::Task<> eraseBookAndReopen(QString successText, QString failureText) = 0;
};

}  // namespace kestrava
