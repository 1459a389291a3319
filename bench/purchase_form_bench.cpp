// Keystroke to repaint in the purchase form on a bill of 50 lines, in a generated book: a key in
// the code box (parsed, previewed, redrawn) and a key in one line's quantity (the draft changes,
// every line editor and the footer totals follow). Prints the median and the 99th percentile.
// KESTRAVA_BENCH_SMALL=1 uses only the one-year book, KESTRAVA_BENCH_LARGE_ONLY=1 only the five-year one.
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_app.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"
#include "ui/purchase/purchase_entry.h"

using namespace kestrava;
using bench::Clock;
using bench::Figures;
using bench::figures;

namespace {

void press(QWidget* w, int key, const QString& text) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &down);
  QCoreApplication::sendEvent(w, &up);
}

// The key, everything it sets off on the event loop, then the widget painted.
double timedKey(QWidget* target, QWidget* painted, int key, const QString& text) {
  const auto t0 = Clock::now();
  press(target, key, text);
  QCoreApplication::processEvents();
  painted->repaint();
  return bench::msSince(t0);
}

void run(bench::BookSize size) {
  bench::OpenedBook opened(size);
  BookGeneration& gen = opened.generation();
  const double loadMs = opened.loadMs();

  // A bill of 50 lines over the coded items.
  std::vector<DraftEntry> entries;
  std::vector<std::string> coded;
  for (const Item& i : gen.ledger().state().items())
    if (i.code) coded.push_back(i.id);
  for (int i = 0; i < 50; ++i) entries.push_back({coded[i % coded.size()], 10.0 + i * 0.5, 3000 + i * 10});
  gen.purchaseDraft().addLines(entries);
  PurchaseEntry* form = nullptr;
  bench::waitUntil([&] {
    for (auto* f : opened.window().findChildren<PurchaseEntry*>())
      if (f->isVisible()) form = f;
    return form != nullptr;
  });
  QCoreApplication::processEvents();

  const int n = 400;
  // Code box: a pair typed key by key, the box emptied (untimed) after each pair.
  CodeBox* box = form->codeBox();
  box->setFocus();
  const QString pair = QStringLiteral("22.5 CC @38 1.5 DA ");
  std::vector<double> codeMs;
  for (int i = 0; codeMs.size() < static_cast<size_t>(n); ++i) {
    const QChar ch = pair[i % pair.size()];
    codeMs.push_back(timedKey(box, box, ch.unicode() == ' ' ? Qt::Key_Space : ch.toUpper().unicode(), ch));
    if (i % pair.size() == pair.size() - 1) {
      box->clear();
      QCoreApplication::processEvents();
    }
  }
  box->clear();

  // A line's quantity: a digit, then Backspace, over and over; the footer shows the new total.
  LineEditor* editor = form->editorOf(gen.purchaseDraft().state().lines[25].id);
  QLineEdit* kg = editor->kgField();
  kg->setFocus();
  kg->end(false);
  std::vector<double> footerMs;
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0)
      footerMs.push_back(timedKey(kg, form->footer(), Qt::Key_5, QStringLiteral("5")));
    else
      footerMs.push_back(timedKey(kg, form->footer(), Qt::Key_Backspace, QString()));
  }
  const Figures c = figures(codeMs), f = figures(footerMs);
  std::printf("[%s] ledger loaded in %.0f ms; bill of %zu lines\n", bench::nameOf(size), loadMs,
              gen.purchaseDraft().state().lines.size());
  std::printf("[%s] code box keystroke to repaint: median %.2f ms, p99 %.2f ms (n=%d)\n", bench::nameOf(size), c.median,
              c.p99, n);
  std::printf("[%s] line quantity keystroke to footer totals repaint: median %.2f ms, p99 %.2f ms (n=%d)\n",
              bench::nameOf(size), f.median, f.p99, n);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return bench::runOnBooks(argc, argv, run); }
