#pragma once
// A signed-in session as the gate and the home shell see one, with or without a shop.
#include <optional>

#include "data/models/session.h"

namespace kestrava::test {

inline Session signedIn(std::optional<QString> shop) {
  Session s;
  s.userId = QStringLiteral("u1");
  s.phone = QStringLiteral("+919876543210");
  s.shopId = std::move(shop);
  return s;
}

}  // namespace kestrava::test
