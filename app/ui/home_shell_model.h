#pragma once
// What the home shell and the items page read of the ledger and purchase holders, and the few
// operations they call on them. The book generation keeps it in step with those holders.
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace kestrava {

struct SetupItem {
  QString id;
  QString nameEn;
  QString nameMl;
  QString code;  // empty when none
};

class HomeShellModel : public QObject {
  Q_OBJECT
 public:
  explicit HomeShellModel(QObject* parent = nullptr) : QObject(parent) {}

  // Ledger snapshot.
  bool ledgerLoaded() const { return ledgerLoaded_; }
  const std::vector<SetupItem>& items() const { return items_; }
  // Coded items without a market rate on `day`.
  bool ratesMissing(const QDate& day) const { return ratesMissing_ ? ratesMissing_(day) : false; }
  bool hasCashDay(const QDate& day) const { return hasCashDay_ ? hasCashDay_(day) : false; }
  void setLedger(bool loaded, std::vector<SetupItem> items, std::function<bool(const QDate&)> ratesMissing,
                 std::function<bool(const QDate&)> hasCashDay) {
    ledgerLoaded_ = loaded;
    items_ = std::move(items);
    ratesMissing_ = std::move(ratesMissing);
    hasCashDay_ = std::move(hasCashDay);
    emit ledgerChanged();
  }

  // New-purchase draft.
  int draftLines() const { return draftLines_; }
  void setDraftLines(int n) {
    if (n == draftLines_) return;
    draftLines_ = n;
    emit draftChanged();
  }

  // Purchase panel.
  bool panelOpen() const { return panelOpen_; }
  int entryRequests() const { return entryRequests_; }
  QObject* editDraft() const { return editDraft_; }
  void setPanel(bool open, int entryRequests, QObject* editDraft) {
    panelOpen_ = open;
    entryRequests_ = entryRequests;
    editDraft_ = editDraft;
    emit panelChanged();
  }

  // Operations, forwarded to the holders when they are wired; else kept here.
  std::function<void(bool)> onSetPanelOpen;
  std::function<void()> onEndEdit;
  void setPanelOpen(bool open) {
    if (onSetPanelOpen)
      onSetPanelOpen(open);
    else
      setPanel(open, entryRequests_, editDraft_);
  }
  void endEdit() {
    if (onEndEdit)
      onEndEdit();
    else if (editDraft_)
      setPanel(panelOpen_, entryRequests_, nullptr);
  }
  // Deletes one item unless it is still in use; completes with whether it was deleted.
  std::function<QCoro::Task<bool>(QString id)> deleteItem;

 signals:
  void ledgerChanged();
  void draftChanged();
  void panelChanged();

 private:
  bool ledgerLoaded_ = false;
  std::vector<SetupItem> items_;
  std::function<bool(const QDate&)> ratesMissing_;
  std::function<bool(const QDate&)> hasCashDay_;
  int draftLines_ = 0;
  bool panelOpen_ = false;
  int entryRequests_ = 0;
  QPointer<QObject> editDraft_;
};

}  // namespace kestrava
