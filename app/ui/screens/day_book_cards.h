#pragma once
// The day book's cards: the cash drawer, the expenses and one per bank account, each made from
// what the book holds of the shown day.
#include <QColor>
#include <QDateTime>
#include <QPointer>

#include <string>
#include <unordered_map>
#include <vector>

#include "domain/day_book.h"
#include "logic/ledger_state.h"

class QWidget;

namespace kestrava {

class AppCard;
class BookGeneration;

namespace screens {

// What the cards read of one day: its book per account, and the day's exchanges and cash
// additions by id, for their rows.
struct DayBookDay {
  LedgerState L;
  QDateTime shown;  // the day as the date field holds it
  DateTime day;
  std::vector<AccountDay> book;
  std::unordered_map<std::string, const Transfer*> transfers;
  std::unordered_map<std::string, const CashAdd*> adds;
  const AccountDay* of(const std::string& accountId) const;
};
DayBookDay readDay(LedgerState L, const QDateTime& shown);

// The cards open their forms over `page`; the cash card's counted figure taps its count chip.
AppCard* makeCashCard(QWidget* page, BookGeneration& gen, const DayBookDay& d);
AppCard* makeExpensesCard(QWidget* page, BookGeneration& gen, const DayBookDay& d);
AppCard* makeBankCard(QWidget* page, BookGeneration& gen, const DayBookDay& d, const Account& account);

// Grey for nothing, red below, green above.
QColor signColour(Paise difference);

}  // namespace screens
}  // namespace kestrava
