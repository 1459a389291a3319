// What a refused figure says in the exchange and the stock count: zero, too large and letters are
// each named, in both languages, the save writes nothing and the typing stays.
#include <gtest/gtest.h>

#include <functional>

#include "forms_fixture.h"
#include "l10n/app_localizations.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/transfer_form.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

using Text = QString (AppLocalizations::*)() const;

// The message is a pointer to a member of AppLocalizations, so one table serves both languages:
// `(t.*c.message)()` calls it on the localizations of the current pass.
struct Case {
  const char* typed;
  Text message;
};

}  // namespace

TEST(FigureMessages, TheExchangeAndTheStockCountSayWhatIsWrong) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "ml" : "en");
    FormsBook b(QSize(1280, 720), ml ? QStringLiteral("ml") : QStringLiteral("en"));
    const AppLocalizations& t = appLocalizations(ml);
    b.addBank("SBI");
    const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"), 100);
    test::wait(b.ledger().addLoss(tomato, DateTime::local(2026, 3, 3, 15), 2.5, "wet"));
    ASSERT_TRUE(waitFor([&] { return b.state().losses().size() == 1; }));
    const StockLoss loss = *b.state().losses().begin();

    // Show is called only when its turn comes, since each form opens over the same book and the
    // one before must be closed by then. Table names the rows a refused save could touch, and
    // rowsBefore is what that table holds after the setup: the one seeded loss, or no transfer.
    struct Form {
      const char* name;
      std::function<QCoro::Task<>()> show;
      const char* table;
      int64_t rowsBefore;
      std::vector<Case> cases;
    };
    // Size is judged before decimals: 99,99,999.999 has one decimal too many but is named too
    // large, while 1.234 is within the limit and gets the general message. A minus sign counts as
    // not above zero in the exchange, but as an invalid number in the count.
    const Form forms[] = {
        {"exchange",
         [&] { return showTransferForm(b.window(), b.gen()); },
         "transfers",
         0,
         {{"0", &AppLocalizations::mustBeMoreThanZero},
          {"0.00", &AppLocalizations::mustBeMoreThanZero},
          {"-5", &AppLocalizations::mustBeMoreThanZero},
          {"10000000", &AppLocalizations::amountTooLarge},
          {"99,99,999.999", &AppLocalizations::amountTooLarge},
          {"12a", &AppLocalizations::digitsOnly},
          {"1e3", &AppLocalizations::digitsOnly},
          {"1.234", &AppLocalizations::enterValidNumber},
          {"", &AppLocalizations::required}}},
        // Counting 0 writes the whole stock off, so zero is no error here.
        {"count",
         [&] { return showStockLossForm(b.window(), b.gen(), *b.state().item(tomato)); },
         "stock_losses",
         1,
         {{"100000", &AppLocalizations::weightTooLarge},
          {"abc", &AppLocalizations::digitsOnly},
          {"5 kg", &AppLocalizations::digitsOnly},
          {"-2", &AppLocalizations::enterValidNumber},
          {"150", &AppLocalizations::moreThanBook}}},
        {"loss edit",
         [&] { return showStockLossForm(b.window(), b.gen(), *b.state().item(tomato), loss); },
         "stock_losses",
         1,
         {{"0", &AppLocalizations::zeroWeightError},
          {"0.000", &AppLocalizations::zeroWeightError},
          {"123456", &AppLocalizations::weightTooLarge},
          {"two", &AppLocalizations::digitsOnly}}},
    };
    for (const Form& f : forms) {
      SCOPED_TRACE(f.name);
      ASSERT_NE(b.open<FormShell>(f.show()), nullptr);
      // Both stock forms share the key lossKg; only the exchange has an amount.
      const QString key = QString::fromLatin1(std::string_view(f.name) == "exchange" ? "amount" : "lossKg");
      // The form stays open through all its cases, so each message must replace the one left by
      // the case before.
      for (const Case& c : f.cases) {
        SCOPED_TRACE(c.typed);
        b.type(key, QString::fromUtf8(c.typed));
        b.clickSave();
        QCoreApplication::processEvents();
        EXPECT_EQ(b.error(key), (t.*c.message)());
        EXPECT_EQ(b.edit(key)->text(), QString::fromUtf8(c.typed)) << "the typing is kept";
        EXPECT_FALSE(openOverlays(b.window()).isEmpty()) << "a refused save closed the form";
        // Each of these two texts stands in one form's list only, so rowsBefore is enough to tell
        // the pictures apart: 0 for the exchange, 1 for the count.
        if (std::string_view(c.typed) == "10000000" || std::string_view(c.typed) == "abc")
          b.shot(QStringLiteral("figure_messages/") + (f.rowsBefore ? "count_" : "exchange_") + (ml ? "ml" : "en"));
      }
      EXPECT_EQ(b.count(f.table), f.rowsBefore);
      // The last case left the message about letters, so zero is typed again for the picture.
      if (std::string_view(f.name) == "loss edit") {
        b.type(key, QStringLiteral("0"));
        b.clickSave();
        b.shot(QStringLiteral("figure_messages/loss_edit_") + (ml ? "ml" : "en"));
      }
      escape();
      ASSERT_TRUE(b.closed());
    }
  }
}
