#pragma once
// The question that leads to replacing this device's book by the shop's book: a backup copy is
// kept in the documents folder and offered through the share service first; the book is then
// emptied for the shop and opened again.
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrava {

class AppActions;
class BookLinkCubit;

// Ends when the question and the replacement are over. Never throws. `app` shares the backup copy
// and opens the emptied book again.
QCoro::Task<> askReplace(QWidget* context, BookLinkCubit& link, AppActions& app);

}  // namespace kestrava
