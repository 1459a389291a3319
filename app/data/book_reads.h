#pragma once
// Reads of the open book for the layers that hold the database object by reference only.
#include <qcoro/qcorotask.h>

namespace kestrava {

class AppDatabase;

// AppDatabase::bookHasData: whether any row of the book tables (shop_settings left out unless
// `settings`) has updated_at above 0.
QCoro::Task<bool> bookHasData(AppDatabase& db, bool settings = true);

}  // namespace kestrava
