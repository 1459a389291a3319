#pragma once
// The summary tab: the period's figures, what parties owe and are owed, the backup reminder and
// the item-wise, exchanges and losses cards; beside the inline purchase panel where it fits.
#include <QPointer>

#include <memory>
#include <vector>

#include "logic/dashboard_figures.h"
#include "logic/ledger_state.h"

#include "ui/purchase/purchase_panel.h"
#include "ui/screens/header_chips.h"
#include "ui/screens/screen_kit.h"
#include "ui/screens/summary_cards.h"

class QHBoxLayout;

namespace kestrava::screens {

class DashboardScreen : public RebuildingPage {
  Q_OBJECT
 public:
  explicit DashboardScreen(BookGeneration& gen, QWidget* parent = nullptr);
  ~DashboardScreen() override;
  PurchasePanel* panel() const { return panel_; }

 protected:
  void build(QVBoxLayout* column) override;
  bool refreshInPlace() override;
  QString arrangementKey() const override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void letGoOfStaleSnapshots() override;

 private:
  // What of the window's size the layout follows.
  struct Arrangement {
    bool narrow;   // the header has no room for its chips
    bool fits;     // the purchase panel stands beside the cards
    bool compact;  // beside the panel on a small window: tiles without their icons
    int width;     // the cards' row, without the page's sides
  };
  Arrangement arrangement() const;
  SummaryFigures figuresNow();

  // Everything above the cards: the period bar, the chips and the tiles.
  QVBoxLayout* buildTop(const SummaryFigures& f, const Arrangement& a);
  QWidget* chipRow(const QMargins& sides, bool narrow, int reminderDays);
  // The column beside the panel, which scrolls as a whole, and the panel's place beside it.
  void buildBesidePanel(QVBoxLayout* column, QVBoxLayout* top);
  // The page that scrolls as a whole, the panel hidden.
  void buildScrolling(QVBoxLayout* column, QVBoxLayout* top);
  // Makes and places the cards the figures have rows for and brings the others up to date,
  // hiding those the figures have no rows for.
  void placeCards(const SummaryFigures& f);
  // Whether a card to be hidden holds the keyboard.
  bool focusedCardGoes(const SummaryFigures& f) const;
  void placePanel();

  QPointer<PurchasePanel> panel_;
  QPointer<QWidget> slot_;
  FiguresCache figures_;
  // What the last build made: the tiles, the cards in their order (those never made empty),
  // and where the cards stand.
  std::unique_ptr<SummaryCard> tiles_;
  std::vector<std::unique_ptr<SummaryCard>> cards_;
  QPointer<QVBoxLayout> cardsColumn_;
  int firstCardAt_ = 0;
  bool cardTakesHeight_ = false;  // the first card takes the column's height to spare
};

}  // namespace kestrava::screens
