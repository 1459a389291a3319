#pragma once
// A party's statement for a period as a PDF of A4 pages, each page one picture of the page
// statement_layout.h lays out and draws.
#include <QByteArray>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/printing/statement_layout.h"

namespace kestrava {

// The PDF's bytes; pages are drawn and encoded on worker threads and written in order.
QByteArray statementPdfBytes(const StatementDocument& doc);

// The whole build; the pages are drawn and the file written off the user-interface thread.
QCoro::Task<QByteArray> buildStatementPdf(const AppLocalizations& messages, const LedgerState& ledger,
                                          const BusinessInfo& business, const Party& party,
                                          std::optional<DateRange> range, const PartyStatement& statement);

}  // namespace kestrava
