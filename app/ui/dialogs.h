#pragma once
// Window-size tests, form presentation, the shared confirmations, the number check and the
// amount dialogs. Everything is shown in the window's overlay host and awaited with QCoro.
#include <QDate>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrava {

struct Item;

inline constexpr int kWideWidth = 840;

bool isPhoneSize(QSize windowSize);
bool isWideSize(QSize windowSize);
bool purchasePanelFitsSize(QSize windowSize);

// Phone-sized: the shorter side of the window is under 640.
bool isPhone(const QWidget* context);
// Never on the desktop; every tablet branch stays inactive.
bool isTablet(const QWidget* context);
bool usesKeypadEntry(const QWidget* context);
// At least 840 wide.
bool isWide(const QWidget* context);
// Room for the inline purchase panel: at least 960 × 680, and not a tablet.
bool purchasePanelFits(const QWidget* context);

// A dialog at most 520 wide on wide windows, else a bottom sheet; the form sits in a scroll view.
// Answers what the form passes to closeFormSheet, or nothing (invalid) when dismissed.
QCoro::Task<QVariant> showFormSheet(QWidget* context, QWidget* form);
// Closes the sheet or dialog that holds `inside` with an answer.
void closeFormSheet(QWidget* inside, const QVariant& answer = QVariant());

// Whether the cash of a calendar day was already counted.
using CountedFn = std::function<bool(const QDate&)>;

// `cancelLabel`: the other button's text ("Cancel" when none). `focusCancel`: the focus starts
// on Cancel instead of the action, for a question whose yes cannot be taken back.
QCoro::Task<bool> confirmAction(QWidget* context, QString actionLabel, QString message,
                                std::optional<QString> cancelLabel = std::nullopt, bool focusCancel = false);
QCoro::Task<bool> confirmDelete(QWidget* context);
QCoro::Task<bool> confirmCounted(QWidget* context, std::vector<std::optional<QDate>> dates, CountedFn counted);
QCoro::Task<bool> confirmRoundOff(QWidget* context, int64_t roundOff);
QCoro::Task<bool> confirmOverStock(QWidget* context, Item item, double stockKg, double wantedKg);
// The whole delete conversation of one entry.
QCoro::Task<> confirmAndDelete(QWidget* context, std::optional<QString> blockedReason,
                               std::function<QCoro::Task<>()> deleteAction, std::optional<QDate> date = std::nullopt,
                               CountedFn counted = {});
// The actions sheet of one list entry: Select (when onSelect), Edit, Delete.
QCoro::Task<> showEntryActions(QWidget* context, std::function<QCoro::Task<>()> deleteAction,
                               std::function<void()> editAction, std::optional<QString> blockedReason = std::nullopt,
                               std::optional<QDate> date = std::nullopt, std::function<void()> onSelect = {},
                               CountedFn counted = {});

// Up and Down move the focus between `rows` of a sheet of choices (stopping at the ends), as
// Tab and Shift+Tab do.
void arrowKeysMove(QWidget* sheet, std::vector<QWidget*> rows);

// A field check: an error text, or nothing. Keeps the language of `context` at the time it was made.
using Validator = std::function<std::optional<QString>(const QString&)>;
Validator numberValidator(const QWidget* context, bool allowNegative = false, bool money = false, bool required = true);

struct AmountAnswer {
  std::optional<int64_t> amount;  // none: the clear button was chosen
};
QCoro::Task<std::optional<AmountAnswer>> askAmount(QWidget* context, std::optional<int64_t> initial, QString fieldId,
                                                   QString label, std::optional<QString> clearLabel = std::nullopt,
                                                   std::optional<QString> clearKey = std::nullopt);
QCoro::Task<std::optional<int64_t>> askFinalAmount(QWidget* context, int64_t currentTotal, int64_t exactTotal);

}  // namespace kestrava
