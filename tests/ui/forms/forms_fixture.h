#pragma once
// A real temporary book at home with a fixed form clock, a second connection to read what the
// forms wrote, and small helpers to open a form and drive it by object names and keys.
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "../shell_fixture.h"
#include "data/companions.h"
#include "data/record_ids.h"
#include "data/sqlite.h"
#include "domain/ledger_math.h"
#include "logic/auth_cubit.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "support/await_task.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/form_shell.h"
#include "ui/overlay_host.h"

namespace kestrava::testing {

// Escape to whatever has the keyboard focus.
inline void escape() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }

// Thursday 5 March 2026, 14:07:33 in the shop's zone.
inline QDateTime fixedNow() { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 33)); }

struct FormsBook {
  Root root;
  std::optional<QCoro::Task<>> opened;

  explicit FormsBook(QSize size = QSize(1000, 700), const QString& lang = QStringLiteral("en"), FileServices files = {})
      : root(size, lang, std::move(files)) {
    forms::setClock([] { return fixedNow(); });
    // The shop's day follows the fixed clock before the home shell reads it.
    root.app->day().check();
    root.gen().locale().choose(lang);
    // The daily rates prompt would open on its own at home; it has been answered today.
    root.gen().ratesPrompt().markShown(forms::now());
    Session s;
    s.shopId = QStringLiteral("shop-1");
    root.gen().auth().publish(AuthState{false, s});
    root.window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root.window()));
    waitFor([&] { return ledger().state().loaded() && !ledger().state().reportsPending(); });
  }
  ~FormsBook() {
    opened.reset();
    forms::setClock({});
  }

  BookGeneration& gen() { return root.gen(); }
  LedgerCubit& ledger() { return root.gen().ledger(); }
  const LedgerState& state() { return ledger().state(); }
  QWidget* window() { return &root.window(); }

  // A second connection to the book file, as another program (or sync) would have.
  std::unique_ptr<Connection> second() {
    auto c =
        Connection::open(root.dir.filePath(QStringLiteral("kestrava.sqlite")).toStdString(), SQLITE_OPEN_READWRITE);
    c->execute("PRAGMA busy_timeout = 5000");
    return c;
  }
  std::vector<ResultRow> rows(const std::string& sql, const std::vector<SqlValue>& args = {}) {
    return second()->select(sql, args);
  }
  int64_t count(const std::string& table) {
    return std::get<int64_t>(second()->selectValue("SELECT COUNT(*) FROM " + table + " WHERE deleted_at IS NULL"));
  }

  std::string addParty(const std::string& name, int64_t opening = 0) {
    PartiesInsert opt;
    opt.openingBalance = Value<int64_t>(opening);
    const std::string id = test::wait(ledger().addParty(PartiesCompanion::insert(name, opt)));
    EXPECT_TRUE(waitFor([&] { return state().party(id) != nullptr && !state().reportsPending(); }));
    return id;
  }
  std::string addBank(const std::string& name) {
    const std::string id = test::wait(ledger().addAccount(name));
    EXPECT_TRUE(waitFor([&] { return state().account(id) != nullptr; }));
    return id;
  }
  std::string addItem(const std::string& en, const std::string& ml, std::optional<std::string> code, double stock = 0) {
    ItemsInsert opt;
    const std::string id = newId();
    opt.id = Value<std::string>(id);
    opt.code = Value<Nullable<std::string>>(code ? Nullable<std::string>(*code) : Nullable<std::string>());
    opt.openingStock = Value<double>(stock);
    test::wait(ledger().addItem(ItemsCompanion::insert(en, ml, opt)));
    EXPECT_TRUE(waitFor([&] { return state().item(id) != nullptr && !state().reportsPending(); }));
    return id;
  }
  void countCash(const QDate& day, int64_t counted) {
    test::wait(ledger().setCounted(forms::dayStart(day), counted));
    EXPECT_TRUE(waitFor([&] { return state().counted(forms::dayStart(day)); }));
  }

  // Opens a form through its show function and waits for it on screen.
  template <typename F>
  F* open(QCoro::Task<> task) {
    opened.emplace(std::move(task));
    F* f = nullptr;
    EXPECT_TRUE(waitFor([&] {
      f = root.window().findChild<F*>();
      return f && f->isVisible();
    }));
    return f;
  }
  // Waits until no overlay is open and the closed ones are gone.
  bool closed() {
    const bool ok = waitFor([&] { return openOverlays(window()).isEmpty(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
  }

  // In the topmost open overlay when there is one, else anywhere in the window.
  template <typename T = QWidget>
  T* find(const QString& name) {
    const auto open = openOverlays(window());
    if (!open.isEmpty()) {
      if (T* w = open.back()->findChild<T*>(name)) return w;
    }
    return root.window().findChild<T*>(name);
  }
  QLineEdit* edit(const QString& key) { return find<QLineEdit>(key); }
  void type(const QString& key, const QString& text) {
    QLineEdit* e = edit(key);
    EXPECT_NE(e, nullptr) << key.toStdString();
    if (!e) return;
    e->setFocus();
    e->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(e, Qt::Key_Delete);
    } else if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7e; })) {
      e->insert(text);  // QTest types ASCII keys only
    } else {
      QTest::keyClicks(e, text);
    }
  }
  // The message under a field, or empty when none shows.
  QString error(const QString& key) {
    auto* l = find<QLabel>(key + QStringLiteral("Error"));
    return l && l->isVisibleTo(window()) ? l->text() : QString();
  }
  QString hint(const QString& key) {
    auto* l = find<QLabel>(key + QStringLiteral("Hint"));
    return l && l->isVisibleTo(window()) ? l->text() : QString();
  }
  void clickSave() { QTest::mouseClick(find<QPushButton>(QStringLiteral("formSave")), Qt::LeftButton); }
  // Answers the open confirmation: true presses its action, false Cancel.
  bool answer(bool yes) {
    QPushButton* b = nullptr;
    if (!waitFor([&] {
          b = find<QPushButton>(yes ? QStringLiteral("confirmOk") : QStringLiteral("confirmCancel"));
          return b && b->isVisible();
        }))
      return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }
  // Opens the date picker of the form with the keyboard and picks `day` with Enter.
  bool pickDate(const QDate& day) {
    QWidget* field = find(QStringLiteral("dateField"));
    if (!field) return false;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QCalendarWidget* cal = nullptr;
    if (!waitFor([&] { return (cal = find<QCalendarWidget>(QStringLiteral("datePicker"))) && cal->isVisible(); }))
      return false;
    if (day.isValid()) cal->setSelectedDate(day);
    QWidget* view = cal->findChild<QAbstractItemView*>();
    QTest::keyClick(view ? view : cal, Qt::Key_Return);
    return waitFor([&] {
      return find<QCalendarWidget>(QStringLiteral("datePicker")) == nullptr ||
             !find<QCalendarWidget>(QStringLiteral("datePicker"))->isVisible();
    });
  }
  QString confirmText() {
    auto* l = find<QLabel>(QStringLiteral("alertMessage"));
    return l && l->isVisible() ? l->text() : QString();
  }
  void shot(const QString& name) {
    QTest::qWait(30);  // posted layout requests reach the sheet
    saveShot(window(), name);
  }
};

inline std::string text(const ResultRow& r, const std::string& col) {
  const auto it = r.find(col);
  if (it == r.end() || !std::holds_alternative<std::string>(it->second)) return {};
  return std::get<std::string>(it->second);
}
inline int64_t integer(const ResultRow& r, const std::string& col) {
  const auto it = r.find(col);
  if (it == r.end() || !std::holds_alternative<int64_t>(it->second)) return INT64_MIN;
  return std::get<int64_t>(it->second);
}
inline double real(const ResultRow& r, const std::string& col) {
  const auto it = r.find(col);
  if (it == r.end()) return -1;
  if (std::holds_alternative<double>(it->second)) return std::get<double>(it->second);
  if (std::holds_alternative<int64_t>(it->second)) return static_cast<double>(std::get<int64_t>(it->second));
  return -1;
}
inline bool isNull(const ResultRow& r, const std::string& col) {
  const auto it = r.find(col);
  return it == r.end() || std::holds_alternative<std::monostate>(it->second);
}
// Local seconds of a wall-clock time in the shop's zone.
inline int64_t localSeconds(const QDate& d, const QTime& t = QTime(0, 0)) { return QDateTime(d, t).toSecsSinceEpoch(); }

}  // namespace kestrava::testing
