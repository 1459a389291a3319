#pragma once
// One sale with everything a receipt can show, shared by the receipt and print-line tests.
#include "domain/receipt.h"

namespace kestrava::testreceipt {

inline ReceiptData exampleSale() {
  ReceiptData d;
  d.businessName = "  Sree Traders ";
  d.place = "Kottayam";
  d.phone = " 9876543210";
  d.kind = TradeKind::sale;
  d.time = DateTime::local(2025, 3, 5, 9, 7);
  d.partyName = "Ravi";
  d.items = {
      {"Tomato", 50, 1.5, 2, 47.53, 2500, 118825},
      {"Onion", 48.02, 0, 0, 48.02, 2500, 120050},
  };
  d.roundOff = -75;
  d.total = 238800;
  d.paid = {{"Cash", 200000}};
  d.pending = 38800;
  d.balance = 120000;
  return d;
}

}  // namespace kestrava::testreceipt
