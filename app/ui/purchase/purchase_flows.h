#pragma once
// How the purchase form is reached on windows that are not phone-sized: the side sheet over the
// window, a stored bill opened for editing, a purchase started for a party; the draft holder they
// work on and the way back to the home shell.
#include <QWidget>

#include <string>

#include <qcoro/qcorotask.h>

#include "domain/purchase_draft.h"
#include "domain/rows.h"
#include "logic/purchase_draft_cubit.h"

namespace kestrava {

class BookGeneration;
class PurchaseDraftCubit;

// Set on the full pages pushed over the home shell (a party's page), so a return to the first
// page can close them.
inline constexpr const char* kPushedPageProperty = "pushedPage";

// The edit holder of the purchase panel while a stored bill is edited, else the new-purchase one.
PurchaseDraftCubit& activeDraft(BookGeneration& gen);

// Whether an edit's draft still writes what the stored bill holds.
bool sameAsStored(const PurchaseDraft& edit, const PurchaseDraft& stored);

// Opens the side sheet on the active draft holder; completes when the sheet has closed.
QCoro::Task<> showPurchaseEntry(QWidget* context, BookGeneration& gen, bool focusFarmer = false);

// Back to the home shell: closes the pages and sheets stacked over it in the window of `context`.
void returnToFirstPage(QWidget* context);

// Opens a stored purchase for editing: in the panel beside the caller, else in the side sheet.
QCoro::Task<> editPurchase(QWidget* context, BookGeneration& gen, Bill bill, bool inPanel);
// Starts a purchase for the party; asks before a bill in progress for another party is cleared.
QCoro::Task<> startPurchaseFor(QWidget* context, BookGeneration& gen, std::string partyId);

}  // namespace kestrava
