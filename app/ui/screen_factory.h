#pragma once
// The screens and entry points that the gate and the home shell place or open. Each has a plain
// default (an empty page with the screen's name) until its screen is built; the root holds one
// set for the whole run.
#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

namespace kestrava {

class BookGeneration;

// An empty page on the background colour, named `name`.
QWidget* plainPage(const QString& name, QWidget* parent = nullptr);

struct ScreenFactory {
  using Page = std::function<QWidget*(BookGeneration&)>;
  using Open = std::function<QCoro::Task<>(QWidget* context, BookGeneration&)>;

  // Tabs of the home shell.
  Page dashboard, trades, stock, parties, rates;
  // The keypad entry screen; `editDraft` is the draft holder of a stored bill, or null.
  std::function<QWidget*(BookGeneration&, QObject* editDraft)> keypad;
  // The header's day book and exchange chips.
  Page dayBookButton, exchangeButton;
  // Forms opened through showFormSheet.
  Page itemForm, setupItemForm, partyForm, rateForm, businessForm;
  // Entry points.
  std::function<QCoro::Task<>(QWidget* context, BookGeneration&, bool focusFarmer)> showPurchaseEntry;
  Open showNewSale;
  std::function<QCoro::Task<>(QWidget* context, BookGeneration&, bool rates)> showTodaysRates;
  std::function<QCoro::Task<bool>(QWidget* context, BookGeneration&)> showLogin;
  Open askReplace;
  Page accountSection;

  static ScreenFactory defaults();
};

}  // namespace kestrava
