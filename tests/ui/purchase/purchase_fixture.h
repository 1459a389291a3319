#pragma once
// A root on a real temporary book, past the gate to the home shell, with the purchase screens'
// controls at hand, and a second SQLite connection to check what reached the book.
#include <QLineEdit>
#include <QTest>

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../keyboard_walk.h"
#include "../shell_fixture.h"
#include "logic/auth_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "support/await_task.h"
#include "ui/forms/form_rules.h"
#include "ui/home_shell.h"
#include "ui/overlay_host.h"
#include "ui/purchase/clear_bill_button.h"
#include "ui/purchase/entry_header.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/snack_host.h"

namespace kestrava::testing {

// Reads the book file through its own connection.
class BookReader {
 public:
  explicit BookReader(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
  }
  ~BookReader() { sqlite3_close(db_); }
  int64_t count(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    int64_t v = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

inline void passGate(Root& root, const QString& lang = QStringLiteral("en")) {
  // The daily rates prompt would open over the form; it counts as shown today.
  root.gen().ratesPrompt().markShown(forms::now());
  root.gen().locale().choose(lang);
  Session s;
  s.shopId = QStringLiteral("shop-1");
  root.gen().auth().publish(AuthState{false, s});
  // The home shell shows once the book is loaded with its reports, which come from their own thread.
  waitFor([&] { return root.gen().ledger().state().loaded() && !root.gen().ledger().state().reportsPending(); });
  QCoreApplication::processEvents();
  root.window().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&root.window()));
  QCoreApplication::processEvents();
}

inline QString bookPath(Root& root) { return root.dir.filePath(QStringLiteral("kestrava.sqlite")); }

inline HomeShell* shellOf(Root& root) { return root.window().findChild<HomeShell*>(); }

using walk::focused;
using walk::nameOf;

// Empty when `w` is shown whole: inside every widget around it up to the window, which takes in
// the viewport of each scroll area it stands in (so a field scrolled out of sight counts as hidden).
inline std::string hiddenPart(const QWidget* w) {
  if (!w) return "no widget";
  if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) return nameOf(w) + " is not shown";
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!p->rect().contains(r)) {
      return nameOf(w) + " at " + std::to_string(r.y()) + ".." + std::to_string(r.bottom()) + " is cut by " +
             nameOf(p) + " (0.." + std::to_string(p->height() - 1) + ")";
    }
    if (p->isWindow()) break;
  }
  return {};
}

// The purchase form the trader sees: the side sheet's when one is open, else the shown panel's.
inline PurchaseEntry* visibleForm(Root& root) {
  for (Overlay* o : openOverlays(&root.window())) {
    if (auto* f = o->findChild<PurchaseEntry*>()) return f;
  }
  for (PurchaseEntry* f : root.window().findChildren<PurchaseEntry*>()) {
    if (f->isVisible()) return f;
  }
  return nullptr;
}

template <class T>
T* in(QWidget* scope, const char* name) {
  return scope ? scope->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The host of the form: the panel's card or the side sheet.
inline QWidget* columnOf(PurchaseEntry* form) {
  for (QWidget* p = form->parentWidget(); p; p = p->parentWidget())
    if (p->objectName() == QStringLiteral("purchasePanelCard") || p->objectName() == QStringLiteral("purchaseSheet"))
      return p;
  return nullptr;
}

// The side sheet, if one is open, has come to rest at the window's right edge.
inline bool slidIn(Root& root) {
  for (Overlay* o : openOverlays(&root.window()))
    if (o->panel()->geometry().right() != o->width() - 1) return false;
  return true;
}

// The bills in the book; none can be counted while a form is saving.
inline size_t liveBills(Root& root) {
  for (PurchaseEntry* f : root.window().findChildren<PurchaseEntry*>())
    if (f->saving()) return SIZE_MAX;
  return root.gen().ledger().state().bills().size();
}

inline std::string itemId(Root& root, const std::string& code) {
  for (const Item& i : root.gen().ledger().state().items())
    if (i.code && *i.code == code) return i.id;
  return {};
}

// A stored purchase of one line, 10 kg of the item coded `code` at ₹25: its id, once the ledger's
// state holds it (empty if it never came).
inline std::string storedPurchase(Root& root, const std::string& code = "CC") {
  LedgerCubit& ledger = root.gen().ledger();
  TradesCompanion line;
  line.itemId = itemId(root, code);
  line.quantity = 10.0;
  line.rate = int64_t{2500};
  line.bagKg = 0.0;
  line.deductionPct = 0.0;
  const std::string billId =
      test::wait(ledger.addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::now(), {}), {line}, {}));
  if (!waitFor([&] { return ledger.state().bill(billId) != nullptr; })) return {};
  return billId;
}

}  // namespace kestrava::testing
