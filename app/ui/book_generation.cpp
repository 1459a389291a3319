/*
 * Joins the state holders of one open book to the model that the home shell reads. The model is
 * created with the generation but stays unwired until shellModel() is first called, and the wiring
 * is what asks for the ledger, draft and panel holders. From then on data flows one way through
 * signals, where a holder changes and a push function copies its state into the model. Requests
 * flow back through functions set on the model, which call the holder if it is still there and
 * open.
 */
#include "ui/book_generation.h"

#include <QGuiApplication>

#include "domain/date_time.h"
#include "domain/rows.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/sync_cubit.h"
#include "ui/home_shell_model.h"
#include "ui/screen_factory.h"

namespace kestrava {

BookGeneration::BookGeneration(int number, AppDatabase& db, Preferences settings, const ScreenFactory& screens,
                               AppActions& app, DayClock& day, QString systemLanguage, ServerObjects* server,
                               QObject* parent)
    : BookHolders(number, db, std::move(settings), std::move(systemLanguage), server, parent),
      screens_(screens),
      app_(app),
      day_(day),
      shellModel_(std::make_unique<HomeShellModel>()) {
  SyncCubit& syncCubit = sync();
  // The holder is the connection's context, so the connection ends with it and the captured
  // reference cannot dangle.
  connect(qApp, &QGuiApplication::applicationStateChanged, &syncCubit, [&syncCubit](Qt::ApplicationState st) {
    if (st == Qt::ApplicationActive) syncCubit.resumed();
  });
}

// The holders close before the shell model that reads them goes.
BookGeneration::~BookGeneration() { closeAll(); }

HomeShellModel& BookGeneration::shellModel() {
  // Wires once. After closing, the model is returned with whatever it last held, and no holder is
  // asked for.
  if (!shellWired_ && !closed()) wireShellModel();
  return *shellModel_;
}

namespace {

std::string dayKeyOf(const QDate& d) { return dayKey(DateTime::local(d.year(), d.month(), d.day())); }

}  // namespace

void BookGeneration::wireShellModel() {
  shellWired_ = true;
  LedgerCubit& ledger = this->ledger();
  HomeShellModel* model = shellModel_.get();
  auto push = [model, &ledger] {
    const LedgerState state = ledger.state();
    std::vector<SetupItem> items;
    items.reserve(state.items().size());
    for (const Item& i : state.items()) {
      items.push_back({QString::fromStdString(i.id), QString::fromStdString(i.nameEn), QString::fromStdString(i.nameMl),
                       QString::fromStdString(i.code.value_or(std::string()))});
    }
    // Answers whether some item with a code has no rate on that day. With two coded items and a
    // rate for one, the answer is true; with no coded items it is false. The state is captured by
    // value because the model keeps this function after push returns.
    auto ratesMissing = [state](const QDate& day) {
      const std::string key = dayKeyOf(day);
      for (const Item& i : state.items()) {
        if (!i.code || i.code->empty()) continue;
        bool found = false;
        for (const MarketRate& r : state.rates()) {
          if (r.itemId == i.id && dayKey(r.date.toLocal()) == key) {
            found = true;
            break;
          }
        }
        if (!found) return true;
      }
      return false;
    };
    auto hasCashDay = [state](const QDate& day) {
      const std::string key = dayKeyOf(day);
      for (const CashDay& c : state.cashDays()) {
        if (dayKey(c.date.toLocal()) == key) return true;
      }
      return false;
    };
    // The screens wait for the first reports too, so none shows figures it does not have yet.
    model->setLedger(state.loaded() && state.reportsAvailable(), std::move(items), ratesMissing, hasCashDay);
  };
  connect(&ledger, &StateHolderBase::changed, model, push);
  connect(&ledger, &LedgerCubit::reportsChanged, model, push);
  // The signals report later changes only, so the first state is pushed by hand.
  push();
  // The new-purchase draft and the purchase panel.
  PurchaseDraftCubit& draft = purchaseDraft();
  PurchasePanelCubit& panel = purchasePanel();
  auto pushDraft = [model, &draft] { model->setDraftLines(static_cast<int>(draft.state().lines.size())); };
  auto pushPanel = [model, &panel] {
    const PurchasePanelState& st = panel.state();
    model->setPanel(st.open, st.entryRequests, st.editDraft);
  };
  connect(&draft, &StateHolderBase::changed, model, pushDraft);
  connect(&panel, &StateHolderBase::changed, model, pushPanel);
  pushDraft();
  pushPanel();
  // The model's functions may be called after the holder has closed or gone, hence the guarded
  // pointer and the isClosed() test.
  QPointer<PurchasePanelCubit> panelGuard(&panel);
  model->onSetPanelOpen = [panelGuard](bool open) {
    if (panelGuard && !panelGuard->isClosed()) panelGuard->setOpen(open);
  };
  model->onEndEdit = [panelGuard] {
    if (panelGuard && !panelGuard->isClosed()) panelGuard->endEdit();
  };
  QPointer<LedgerCubit> guard(&ledger);
  model->deleteItem = [guard](QString id) -> QCoro::Task<bool> {
    if (!guard || guard->isClosed()) co_return false;
    co_return co_await guard->deleteItem(id.toStdString());
  };
}

}  // namespace kestrava
