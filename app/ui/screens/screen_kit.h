#pragma once
// What the book screens share: a page that builds its content anew from the current state, the
// meaning colours, small label and figure makers, and the way tasks are started from a tap.
#include <QAbstractListModel>
#include <QColor>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/date_time.h"
#include "logic/ledger_state.h"
#include "logic/let_go.h"

class QVBoxLayout;
class QScrollArea;

namespace kestrava {

class AppLocalizations;
class BookGeneration;
class StateHolderBase;
class LedgerCubit;

namespace screens {

// Whether two lists are the same rows by their shared chunks alone, without comparing rows: a
// snapshot made by a change of other tables keeps every chunk of this list.
template <typename R>
bool sameChunks(const RowList<R>& a, const RowList<R>& b) {
  return a.chunks() == b.chunks();
}

// Runs an action's task to its end; a failure is logged, never thrown into Qt.
void launch(QObject* context, std::function<QCoro::Task<>()> action);

// "Now" of the screens: the forms' clock, which tests fix.
DateTime nowStamp();

// An account's label by its id, "?" for an id the book no longer has.
QString accountText(const AppLocalizations& t, const LedgerState& L, const std::string& id);

// A label in a text style and colour, with an object name when given.
QLabel* textLabel(const QString& text, int style, const QColor& colour = QColor(), const QString& key = QString());

// The texts of one row of an entry list.
struct EntryRowText {
  QString key;  // the row's fixed key ("exchange" + id)
  QString title;
  QString code;  // a code tag after the title, or empty
  QString subtitle;
  QString trailing;
  QColor trailingColour;
};

// Rows of a list that grows with the book, made on demand: only rows in sight are ever formatted.
class EntryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { keyRole = Qt::UserRole + 1, codeRole, subtitleRole, trailingRole, trailingColourRole };
  using QAbstractListModel::QAbstractListModel;
  void reset(int count, std::function<EntryRowText(int)> rowAt);
  // The rows `rowAt` reads changed and there are `count` now: rows are added or taken at the end
  // and the rest worded again when next in sight, without a reset (the view keeps its place).
  void refresh(int count);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const EntryRowText& text(int row) const;

 private:
  int count_ = 0;
  std::function<EntryRowText(int)> rowAt_;
  mutable std::vector<std::optional<EntryRowText>> cache_;
};

// Paints an entry row as a list row: a round icon, title with code tag, subtitle, trailing amount.
class EntryDelegate : public QStyledItemDelegate {
 public:
  EntryDelegate(char16_t glyph, QColor iconColour, QObject* parent);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static constexpr int kRowHeight = 60;

 private:
  char16_t glyph_;
  QColor iconColour_;
};

// A list view of entry rows. In fill mode it scrolls itself and is never taller than its rows;
// otherwise it is as tall as its rows and the page around it scrolls. A tap, Enter, a long-press
// or the Delete and Menu keys report the row.
class EntryList : public QListView {
  Q_OBJECT
 public:
  EntryList(EntryListModel* model, char16_t glyph, QColor iconColour, bool fill, QWidget* parent = nullptr);
 signals:
  void tapped(int row);
  void longPressed(int row);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Heights for the model's rows.
  void fitRows();
  bool fill_;
  QPoint pressAt_;
  bool held_ = false;
};

// A page whose content is brought up to date on every change of the holders it watches, once per
// turn of the event loop, or when it is shown again after changes while it was hidden: in place
// when the page can (`refreshInPlace`), else built again. `build` fills `column`, a fresh widget
// each time; a new language or arrangement always builds.
class RebuildingPage : public QWidget {
  Q_OBJECT
 public:
  explicit RebuildingPage(BookGeneration& gen, bool scrolls = true, QWidget* parent = nullptr);
  // Builds now (tests and the first paint).
  void rebuildNow();
  int builds() const { return builds_; }
  int inPlaceUpdates() const { return updates_; }

 protected:
  virtual void build(QVBoxLayout* column) = 0;
  // Brings what the last build made up to date with the holders, keeping its widgets (and so the
  // focus and the scroll position); false when what is to be shown needs another build (other
  // cards, another layout), and nothing was changed.
  virtual bool refreshInPlace() { return false; }
  // A key of the size-dependent arrangement; a resize that changes it builds again.
  virtual QString arrangementKey() const { return QString(); }
  void watch(StateHolderBase& holder);
  // Also builds again when the ledger's current state takes its reports; a change while they are
  // being made builds once they are there (a build before would show the state before's).
  void watchReports(LedgerCubit& ledger);
  // The width the content really has: inside the scroll area, less its scroll bar.
  int availableWidth() const;
  void scheduleRebuild();
  // A change came while the page was hidden: what it kept of the book before (a snapshot, and
  // with it the maps and reports made of it since) is of no more use, as the page is brought up to
  // date when shown.
  virtual void letGoOfStaleSnapshots() {}
  // Lets go of a snapshot the page kept: when it was the last handle, its whole-book maps are
  // freed on a thread of their own, not on the interface thread.
  void letGo(LedgerState old);
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

  BookGeneration& gen_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;

 private:
  // In place when the last build allows it, else a build.
  void bringUpToDate();
  bool scheduled_ = false;
  bool built_ = false;
  bool buildDue_ = false;  // the language changed since the last build
  bool stale_ = false;     // a change came while the page was hidden
  LedgerCubit* reportsOf_ = nullptr;
  int builds_ = 0;
  int updates_ = 0;
  QString lastKey_;
  QPointer<QWidget> watchedWindow_;
  LetGo letGo_;
};

}  // namespace screens
}  // namespace kestrava
