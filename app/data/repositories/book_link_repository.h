#pragma once
// How this device's book joins the selected shop's book on the server, recorded in the sync
// state row: already the shop's book, sent whole to an empty server book, fetched whole into an
// empty local book, or to be replaced by the shop's book after a backup copy.
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/date_time.h"

namespace kestrava {

class AppDatabase;
class SyncApi;

enum class LinkAction { none, pullAll, pushAll, replace };

// The decision alone. `serverEmpty` is asked only when the book is linked to no shop.
LinkAction decideLink(bool bookHasData, const std::optional<QString>& linkedShop, const QString& selectedShop,
                      std::optional<bool> serverEmpty);

class BookLinkRepository {
 public:
  using Folder = std::function<QString()>;
  using Clock = std::function<DateTime()>;

  // `documents`: the folder the before-replace copy is kept in. `clock` empty: the local time now.
  BookLinkRepository(AppDatabase& db, SyncApi& api, Folder documents, Clock clock = {});

  // The shop the book is linked to, or none.
  QCoro::Task<std::optional<QString>> linkedShop();
  // Decides for the selected shop and records pushAll and pullAll in the sync state row. Fails
  // with the ApiException of the server question; nothing is written then. `current`, when
  // given, is asked just before the write: a check overtaken meanwhile (another shop chosen, a
  // sign-out) writes nothing.
  QCoro::Task<LinkAction> link(QString shopId, std::function<bool()> current = {});
  // A copy of the open book in the documents folder; an earlier copy is never overwritten.
  // Answers its path.
  QCoro::Task<QString> saveBackup();
  // Empties the book for `shopId` in one transaction.
  QCoro::Task<> replace(QString shopId);

 private:
  // The book may close (a reopen) while a server call is under way; then nothing more is done.
  AppDatabase& db() const;

  QPointer<AppDatabase> db_;
  SyncApi& api_;
  Folder documents_;
  Clock clock_;
};

}  // namespace kestrava
