#include "ui/printing/statement_pdf.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <memory>

#include "data/off_thread.h"
#include "ui/printing/picture_pdf.h"
#include "ui/printing/statement_pictures.h"
#include "ui/theme.h"

namespace kestrava {

QByteArray statementPdfBytes(const StatementDocument& d) {
  theme::loadFonts();  // registered before any worker draws
  PicturePdf pdf(d.title, d.pages.size());
  // Each page is drawn and encoded on a worker; a few pages run ahead of the one written next,
  // so only those few pictures are held at a time.
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
  const size_t ahead = size_t(pool.maxThreadCount()) * 2;
  std::deque<QFuture<PagePicture>> inFlight;
  size_t next = 0;
  for (size_t page = 0; page < d.pages.size(); ++page) {
    while (next < d.pages.size() && inFlight.size() < ahead) {
      inFlight.push_back(QtConcurrent::run(&pool, [&d, next] {
        // One picture per worker, drawn over for each of its pages: a fresh one costs more in
        // page faults than the drawing.
        thread_local QImage image = blankStatementPage();
        paintStatementPage(image, d, next);
        return encodePage(image);
      }));
      ++next;
    }
    const PagePicture picture = inFlight.front().result();
    inFlight.pop_front();
    pdf.addPage(picture);
  }
  return pdf.finish();
}

QCoro::Task<QByteArray> buildStatementPdf(const AppLocalizations& messages, const LedgerState& ledger,
                                          const BusinessInfo& business, const Party& party,
                                          std::optional<DateRange> range, const PartyStatement& statement) {
  auto doc =
      std::make_shared<const StatementDocument>(statementDocument(messages, ledger, business, party, range, statement));
  auto write = [doc] { return statementPdfBytes(*doc); };
  QCoro::Task<QByteArray> writing = offThread(std::move(write));
  QByteArray bytes = co_await std::move(writing);
  co_return bytes;
}

}  // namespace kestrava
