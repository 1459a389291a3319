#pragma once
// The calendar in which the trader picks a purchase bill's date, for the purchase form and the
// keypad screen alike.
#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrava {

class PurchaseDraftCubit;

// Lets the trader pick the bill date; a day other than the current one is set with the time of
// day of the pick.
QCoro::Task<> pickBillDate(QWidget* context, PurchaseDraftCubit& draft);

}  // namespace kestrava
