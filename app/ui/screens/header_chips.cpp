/*
 * Builds two header chips and runs what they open: a click launches a coroutine that awaits the
 * day book page or the transfer form. Each chip holds its word as a pointer to an AppLocalizations
 * method, not as text, so the label can be looked up again whenever the language or the chip's
 * surroundings change. The click handlers keep a reference to the generation, which must outlive
 * the chip.
 */
#include "ui/screens/header_chips.h"

#include <QEvent>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/pill_chip.h"
#include "ui/forms/transfer_form.h"
#include "ui/icons.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/screen_kit.h"

namespace kestrava::screens {

namespace {

// A chip whose label follows the interface language.
class WordChip : public PillChip {
 public:
  // The base is built before word_ is set, so the label comes from the parameter.
  WordChip(QString (AppLocalizations::*word)() const, char16_t glyph)
      : PillChip((appLocalizations(false).*word)(), false, glyph), word_(word) {}

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) setLabel((l10nOf(this).*word_)());
    PillChip::changeEvent(e);
  }
  // ParentChange reaches only the widget that was moved, not its descendants, so a chip whose
  // ancestor was moved gets its word here.
  void showEvent(QShowEvent* e) override {
    setLabel((l10nOf(this).*word_)());
    PillChip::showEvent(e);
  }

 private:
  QString (AppLocalizations::*word_)() const;
};

}  // namespace

QCoro::Task<> showDayBook(QWidget* context, BookGeneration& gen) { co_await showDayBookPage(context, gen); }

PillChip* makeDayBookButton(BookGeneration& gen) {
  auto* chip = new WordChip(&AppLocalizations::dayBook, icons::menuBook);
  chip->setObjectName(QStringLiteral("dayBookButton"));
  QObject::connect(chip, &PillChip::clicked, chip, [chip, &gen] {
    launch(chip, [chip, &gen]() -> QCoro::Task<> { co_await showDayBook(chip, gen); });
  });
  return chip;
}

PillChip* makeExchangeButton(BookGeneration& gen) {
  auto* chip = new WordChip(&AppLocalizations::exchangeChip, icons::swapHoriz);
  chip->setObjectName(QStringLiteral("exchangeButton"));
  QObject::connect(chip, &PillChip::clicked, chip, [chip, &gen] {
    launch(chip, [chip, &gen]() -> QCoro::Task<> { co_await forms::showTransferForm(chip, gen); });
  });
  return chip;
}

}  // namespace kestrava::screens
