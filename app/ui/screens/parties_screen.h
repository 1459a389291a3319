#pragma once
// Every party with its all-time balance, largest first, under what all parties owe the trader
// and what the trader owes them. A tap opens the party's page; a long-press edits or deletes.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "ui/screens/trades_rows.h"

class QListView;

namespace kestrava {

class BookGeneration;
class LedgerState;
class StatTile;

namespace screens {

class PartiesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PartiesScreen(BookGeneration& gen, QWidget* parent = nullptr);
  QListView* list() const { return list_; }
  trades::RowModel* model() const { return model_; }
  StatTile* receiveTile() const { return receive_; }
  StatTile* payTile() const { return pay_; }
  void tap(int row);
  void longPress(int row);

 protected:
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();
  // Rebuilds now when shown, else when next shown.
  void refresh();
  QCoro::Task<> actions(std::string partyId);

  BookGeneration& gen_;
  QWidget* tiles_;
  StatTile* receive_ = nullptr;
  StatTile* pay_ = nullptr;
  QListView* list_;
  trades::RowModel* model_;
  QWidget* empty_;
  bool stale_ = false;
};

// The party's balance as a row's trailing texts ("Owes you" / "You owe" / "Settled").
void balanceTrailing(const QWidget* w, int64_t balance, trades::RowData& r);

// Why the party cannot be deleted (it has entries), in the language of `w`; nothing when it can.
std::optional<QString> partyDeleteBlocked(const QWidget* w, const LedgerState& s, const std::string& partyId);

// Gives `list` a model and a painter of trade rows, no frame and scrolling by the pixel; a tap or
// Enter on a row calls `tap`, a context-menu request on one `longPress`, while `context` lives.
// Answers the model.
trades::RowModel* setUpRowList(QListView* list, QObject* context, std::function<void(int)> tap,
                               std::function<void(int)> longPress);

}  // namespace screens
}  // namespace kestrava
