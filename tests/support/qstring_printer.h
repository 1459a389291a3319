#pragma once
// A failed check shows a QString as its quoted text rather than its bytes. Defined once for every
// test: two definitions in one batch of test files would clash.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
