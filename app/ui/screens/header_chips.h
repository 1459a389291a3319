#pragma once
// The chips of the window's header that open the day book and the exchange form; the summary
// shows the same chips on narrow windows, where the header has no room for them.
#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrava {

class BookGeneration;
class PillChip;

namespace screens {

PillChip* makeDayBookButton(BookGeneration& gen);
PillChip* makeExchangeButton(BookGeneration& gen);

// The day book as a full page over the window; completes when it is closed.
QCoro::Task<> showDayBook(QWidget* context, BookGeneration& gen);

}  // namespace screens
}  // namespace kestrava
