/*
 * Works out how the local book and the selected shop's book should be joined, and records the
 * choice in the sync state row. link gathers the facts (linked shop, server emptiness, local
 * data), passes them to decideLink and writes only for pushAll and pullAll. For replace, the
 * caller runs saveBackup and then replace as separate steps.
 */
#include "data/repositories/book_link_repository.h"

#include "data/app_database.h"
#include "data/backup_files.h"
#include "data/sync/sync_api.h"

namespace kestrava {

LinkAction decideLink(bool bookHasData, const std::optional<QString>& linkedShop, const QString& selectedShop,
                      std::optional<bool> serverEmpty) {
  // An existing link settles it alone: linked to A with A selected gives none, with B selected
  // gives replace.
  if (linkedShop) return *linkedShop == selectedShop ? LinkAction::none : LinkAction::replace;
  // An unanswered question counts as not empty, so rows are pushed only on a definite yes.
  if (serverEmpty.value_or(false)) return LinkAction::pushAll;
  return bookHasData ? LinkAction::replace : LinkAction::pullAll;
}

BookLinkRepository::BookLinkRepository(AppDatabase& db, SyncApi& api, Folder documents, Clock clock)
    : db_(&db), api_(api), documents_(std::move(documents)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return DateTime::now(); };
}

AppDatabase& BookLinkRepository::db() const {
  // The QPointer turns null when the database object is destroyed, so both a deleted and a closed
  // book end here.
  if (!db_ || db_->isClosed()) throw DatabaseClosedError();
  return *db_;
}

QCoro::Task<std::optional<QString>> BookLinkRepository::linkedShop() {
  auto read = db().customSelect("SELECT shop_id FROM sync_state WHERE id = 1");
  const std::vector<ResultRow> rows = co_await std::move(read);
  // A missing row, a missing column and a value that is not text all read as not linked.
  if (rows.empty()) co_return std::nullopt;
  const auto it = rows.front().find("shop_id");
  if (it == rows.front().end()) co_return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&it->second)) co_return QString::fromStdString(*text);
  co_return std::nullopt;
}

// The action is returned even when `current` stops the write, so the caller must check for itself
// that the choice still holds.
QCoro::Task<LinkAction> BookLinkRepository::link(QString shopId, std::function<bool()> current) {
  auto linkedTask = linkedShop();
  const std::optional<QString> linked = co_await std::move(linkedTask);
  std::optional<bool> serverEmpty;
  if (!linked) {
    auto ask = api_.shopIsEmpty(shopId);
    serverEmpty = co_await std::move(ask);
  }
  // db() is called anew after the waits, so a book closed meanwhile throws here and is not
  // touched.
  auto hasData = db().bookHasData();
  const bool data = co_await std::move(hasData);
  const LinkAction action = decideLink(data, linked, shopId, serverEmpty);
  // Its answer may come after another shop was chosen and linked: the book is not that shop's.
  if (current && !current()) co_return action;
  // none needs no write, and replace must not mark the book as the shop's while it still holds
  // other rows.
  if (action == LinkAction::pushAll || action == LinkAction::pullAll) {
    // pushAll: the next run sends every row; pullAll: it pulls the shop's book from the start.
    auto write =
        db().customStatement("UPDATE sync_state SET shop_id = ?, cursor = 0, needs_full_resync = ? WHERE id = 1",
                             {SqlValue(shopId.toStdString()), SqlValue(int64_t{action == LinkAction::pushAll ? 1 : 0})},
                             {TableUpdate{"sync_state", std::nullopt}});
    co_await std::move(write);
  }
  co_return action;
}

QCoro::Task<QString> BookLinkRepository::saveBackup() {
  const QString folder = documents_();
  auto save = exportBeforeReplace(db(), folder, clock_());
  co_return co_await std::move(save);
}

QCoro::Task<> BookLinkRepository::replace(QString shopId) {
  // No copy is made here, so saveBackup has to complete first if the old rows are to be kept.
  auto empty = db().emptyBookFor(shopId.toStdString());
  co_await std::move(empty);
}

}  // namespace kestrava
