#pragma once
// The summary's cards, each one unit: built once from the period's figures, then brought up to
// date in place from the next period's, and placed by the screen.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "logic/dashboard_figures.h"
#include "logic/ledger_state.h"

class QHBoxLayout;
class QVBoxLayout;

namespace kestrava {

class AppCard;
class BookGeneration;

namespace screens {

// What the summary shows of the holders now.
struct SummaryFigures {
  LedgerState L;
  const PeriodFigures* fig = nullptr;
  std::vector<ItemSummary> items;   // the items that moved in the period
  std::vector<Transfer> transfers;  // the period's, newest first
};

// Takes a snapshot a card no longer reads, to be freed off the interface thread.
using LetGoOf = std::function<void(LedgerState)>;

class SummaryCard {
 public:
  virtual ~SummaryCard() = default;
  // The card's widget; the layout it is placed in owns it.
  QWidget* widget() const { return widget_; }
  // Takes the next figures into the widgets the card has.
  virtual void update(const SummaryFigures& f) = 0;
  // The card's rows are read against `now` from here on; the snapshot before is let go.
  virtual void readAgainst(const LedgerState& now) { (void)now; }

 protected:
  QPointer<QWidget> widget_;
};

// A card with a large title over its rows. A list card holds a view as tall as its rows, and is
// never taller than they are; the page or column around it scrolls.
struct Card {
  AppCard* card;
  QVBoxLayout* rows;
  QHBoxLayout* titleRow;
};
Card makeCard(const QString& title, const QString& key);
Card makeListCard(const QString& title, const QString& key);

// How the five figure tiles stand: beside the purchase panel, in one row from 900 wide, or in
// two columns under the profit.
enum class TileArrangement { besidePanel, oneRow, twoColumns };

std::unique_ptr<SummaryCard> makeTiles(QWidget* ctx, const SummaryFigures& f, TileArrangement arrangement, bool compact,
                                       int sideMargin);
// The period's exchanges and losses can be years long: model rows made only when in sight.
std::unique_ptr<SummaryCard> makeExchangesCard(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f,
                                               LetGoOf letGo);
std::unique_ptr<SummaryCard> makeLossesCard(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f, LetGoOf letGo);

}  // namespace screens
}  // namespace kestrava
