#pragma once
// A party's statement laid out and drawn: the ledger lines as table rows, split over pages by a
// fixed height budget, each page laid out at 595 x 842 logical pixels and drawn at a pixel ratio
// of 2.5.
#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "domain/party_ledger.h"
#include "domain/report_period.h"
#include "logic/business_cubit.h"
#include "logic/ledger_state.h"

namespace kestrava {

class AppLocalizations;

struct StatementRow {
  QString date;
  QString details;  // bold, one line
  QString note;     // small, under the details; may be empty
  QString amount;
  QString balance;
  std::vector<std::pair<QString, QString>> subLines;  // (text, amount)
  // Each sub-line's text as the small lines it is drawn on: more than one when it is too wide
  // for the details cell. Empty until fitStatementRows; then every sub-line takes one line.
  std::vector<QStringList> subLineLines;
  // The note as drawn: two lines when it does not fit one, so a one-line bill's weight and rate
  // before the payment words show whole; the rest of a longer note is cut. Empty: one line.
  QStringList noteLines;

  int drawnSubLines() const {
    if (subLineLines.empty()) return int(subLines.size());
    int n = 0;
    for (const QStringList& lines : subLineLines) n += int(lines.size());
    return n;
  }
  int extraNoteLines() const { return noteLines.size() > 1 ? int(noteLines.size()) - 1 : 0; }
  // The row's drawn height and its share of the page budget: 12 for each small line past the
  // first line and its note.
  int height() const { return 36 + 12 * (drawnSubLines() + extraNoteLines()); }
};

inline constexpr int kFirstPageRoom = 468;
inline constexpr int kLaterPageRoom = 648;
inline constexpr double kStatementPixelRatio = 2.5;
// The page's own colours on white paper; its pictures index exactly these.
inline constexpr QRgb kStatementInkRgb = qRgb(0x1A, 0x1A, 0x1A);
inline constexpr QRgb kStatementMutedRgb = qRgb(0x7C, 0x81, 0x8B);
inline constexpr QRgb kStatementRuleRgb = qRgb(0xEC, 0xED, 0xF0);

// Everything a page needs, computed on the calling thread (the look-ups of the ledger state are
// not made for other threads); the pages are then drawn from plain texts.
struct StatementDocument {
  bool malayalam = false;
  QString title;  // "Statement – <party>"
  QString businessName;
  QString phonePlace;     // phone and place joined by " · ", or empty
  QString statementWord;  // upper case
  QString partyName;
  QString periodLine;  // "Period: …"
  QString periodText;
  QString openingLine;       // "Opening balance: ₹… (…)"
  QString legend;            // "+ = … owes …"
  QStringList columnTitles;  // date, details, amount, balance
  QString closingWord;
  QString closingAmount;
  QString closingOwes;
  std::vector<StatementRow> rows;
  std::vector<std::vector<size_t>> pages;  // row indexes per page
  std::vector<QString> pageLabels;
};

std::vector<StatementRow> statementRows(const AppLocalizations& messages, const LedgerState& ledger,
                                        const PartyStatement& statement);
// Breaks each sub-line text and note that does not fit the details cell into lines that do, at
// the places between its parts (before " × ", " = ", " − ", " · ", after ": ") where it can.
void fitStatementRows(std::vector<StatementRow>& rows);
// Row indexes per page: 468 of room on the first page, 648 on later ones; a row that does not fit
// an empty first page stays there.
std::vector<std::vector<size_t>> paginateStatement(const std::vector<StatementRow>& rows);
// "All", one date, or the first and the last day joined by " – ".
QString statementPeriodText(const AppLocalizations& messages, const std::optional<DateRange>& range);

StatementDocument statementDocument(const AppLocalizations& messages, const LedgerState& ledger,
                                    const BusinessInfo& business, const Party& party,
                                    const std::optional<DateRange>& range, const PartyStatement& statement);
// One page drawn at the pixel ratio: 1488 x 2105 pixels.
QImage renderStatementPage(const StatementDocument& doc, size_t page);
// A page's picture, not yet drawn: 32 bits a pixel, the format Qt draws fastest on.
QImage blankStatementPage();
// Draws the page on `image`, which is the page's size at the pixel ratio (blankStatementPage).
void paintStatementPage(QImage& image, const StatementDocument& doc, size_t page);

}  // namespace kestrava
