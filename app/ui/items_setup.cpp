/*
 * Shows the ledger's items as ticked rows and, on Continue, asks for the deletion of the unticked
 * ones before reporting the setup as done. The page keeps only the unticked ids; the rows are
 * thrown away and rebuilt from the shell model at each ledgerChanged, so ticks, language and focus
 * have to be carried over by rebuild. Until the ledger has loaded, a spinner stands in for the
 * page body. Once continueSetup sets busy_, the boxes and both buttons stay disabled, also in rows
 * rebuilt while deletions are running.
 */
#include "ui/items_setup.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "logic/items_setup_cubit.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/controls/buttons.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/spinner.h"
#include "ui/dialogs.h"
#include "ui/home_shell_model.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/overlay_host.h"
#include "ui/screen_factory.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

// One item row: a checkbox, the name and the code tag; a click anywhere on it toggles the tick.
class ItemRow : public QWidget {
 public:
  ItemRow(const SetupItem& item, bool ml, bool ticked) {
    // Named after the code when there is one, else after the id, so items without a code still get
    // distinct names.
    setObjectName(QStringLiteral("setupItem") + (item.code.isEmpty() ? item.id : item.code));
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    box_ = new QCheckBox;
    box_->setObjectName(objectName() + QStringLiteral("Box"));
    box_->setCursor(Qt::PointingHandCursor);
    id_ = item.id;
    box_->setChecked(ticked);
    row->addWidget(box_);
    name_ = new QLabel(ml ? item.nameMl : item.nameEn);
    theme::apply(name_, theme::TextStyle::bodyLarge);
    row->addWidget(name_, 1);
    if (!item.code.isEmpty()) row->addWidget(new CodeTag(item.code));
    nameEn_ = item.nameEn;
    nameMl_ = item.nameMl;
  }
  QCheckBox* box() const { return box_; }
  const QString& id() const { return id_; }
  void setLanguage(bool ml) { name_->setText(ml ? nameMl_ : nameEn_); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A press that is dragged off the row and released outside toggles nothing. Going through
    // click() makes the box emit toggled, which is how the page learns of the change.
    if (e->button() == Qt::LeftButton && box_->isEnabled() && rect().contains(e->position().toPoint())) box_->click();
  }

 private:
  QCheckBox* box_;
  QString id_;
  QLabel* name_;
  QString nameEn_, nameMl_;
};

}  // namespace

ItemsSetup::ItemsSetup(BookGeneration& generation, QWidget* parent) : QWidget(parent), gen_(generation) {
  setObjectName(QStringLiteral("ItemsSetup"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner;
  outer->addWidget(spinner_, 0, Qt::AlignCenter);
  body_ = new QWidget;
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  heading_ = new QLabel;
  theme::apply(heading_, theme::TextStyle::headlineSmall);
  heading_->setAlignment(Qt::AlignCenter);
  hint_ = new QLabel;
  theme::apply(hint_, theme::TextStyle::bodyMedium, theme::muted);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  col->addWidget(heading_);
  col->addWidget(hint_);
  auto* list = new QWidget;
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  col->addWidget(new AppCard(list, 4));
  add_ = makeButton(QString(), "outlined", QStringLiteral("setupAddItem"));
  add_->setIcon(icons::icon(icons::add, theme::ink, 18));
  add_->setMinimumHeight(48);
  continue_ = makeButton(QString(), "filled", QStringLiteral("setupContinue"));
  continue_->setMinimumHeight(52);
  col->addWidget(add_);
  col->addWidget(continue_);
  outer->addWidget(body_);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (!busy_) addItem();
  });
  connect(continue_, &QPushButton::clicked, this, [this] { continueSetup(); });
  connect(&gen_.shellModel(), &HomeShellModel::ledgerChanged, this, &ItemsSetup::rebuild);
  retranslate();
  rebuild();
}

// Asks isVisibleTo rather than isVisible, so the answer is right even before the page itself is on
// screen: only the loading state, which hides body_, gives null. With no enabled box it falls back
// to Add item, and to null when that is disabled too.
QWidget* ItemsSetup::firstFocus() const {
  if (!body_->isVisibleTo(this)) return nullptr;
  for (int i = 0; i < rows_->count(); ++i) {
    auto* row = dynamic_cast<ItemRow*>(rows_->itemAt(i)->widget());
    if (row && row->box()->isEnabled()) return row->box();
  }
  return add_->isEnabled() ? add_ : nullptr;
}

void ItemsSetup::rebuild() {
  const HomeShellModel& m = gen_.shellModel();
  // The rows are made anew: the focus goes back to the same item's box, or to the first control
  // when the list has just arrived.
  QWidget* focused = window()->focusWidget();
  // Remembered by item id, because the box that has the focus is about to go and its successor is
  // a different widget.
  QString focusedId;
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* row = dynamic_cast<ItemRow*>(rows_->itemAt(i)->widget()); row && row->box() == focused)
      focusedId = row->id();
  }
  // When the list arrives, the page's first focus moves to its first box, unless a sheet holds it.
  const bool wasLoading = !body_->isVisibleTo(this);
  // Has to be worked out before body_ is shown below, since wasLoading reads its old visibility. A
  // focus that is missing or hidden may be taken over at any rebuild, a visible one only on the
  // change from loading to loaded.
  const bool takeFirst = !focused || !focused->isVisible() || (wasLoading && !Overlay::of(focused));
  spinner_->setVisible(!m.ledgerLoaded());
  body_->setVisible(m.ledgerLoaded());
  // The keyboard goes with its row rather than on to the next control; it comes back below.
  if (!focusedId.isEmpty()) focused->clearFocus();
  emptyLayout(rows_);
  const bool ml = l10nOf(this).isMl();
  QWidget* prev = nullptr;
  for (const SetupItem& item : m.items()) {
    // Items start ticked unless their id is in unticked_, so one that has just been added through
    // the form arrives ticked.
    const bool ticked = std::find(unticked_.begin(), unticked_.end(), item.id) == unticked_.end();
    auto* row = new ItemRow(item, ml, ticked);
    row->box()->setEnabled(!busy_);
    const QString id = item.id;
    // Connected after the constructor has set the tick, so building a row does not call setTicked.
    connect(row->box(), &QCheckBox::toggled, this, [this, id](bool on) { setTicked(id, on); });
    // The row joins the layout before the tab order is set, as setTabOrder needs both widgets in
    // the same window.
    rows_->addWidget(row);
    // Tab follows the list, then Add item and Continue.
    QWidget::setTabOrder(prev ? prev : static_cast<QWidget*>(row->box()), row->box());
    prev = row->box();
    if (!focusedId.isEmpty() && item.id == focusedId) row->box()->setFocus(Qt::OtherFocusReason);
  }
  if (prev) QWidget::setTabOrder(prev, add_);
  QWidget::setTabOrder(add_, continue_);
  updateContinue();
  if (focusedId.isEmpty() && takeFirst && isVisible()) {
    if (QWidget* first = firstFocus()) first->setFocus(Qt::OtherFocusReason);
  }
}

// Keeps each id in unticked_ at most once: unticking adds it only when absent, ticking removes it.
void ItemsSetup::setTicked(const QString& id, bool ticked) {
  if (busy_) return;
  auto it = std::find(unticked_.begin(), unticked_.end(), id);
  if (ticked && it != unticked_.end()) unticked_.erase(it);
  if (!ticked && it == unticked_.end()) unticked_.push_back(id);
  updateContinue();
}

void ItemsSetup::updateContinue() {
  // Unticked ids of items no longer listed do not count.
  bool anyTicked = false;
  // Walks the listed items rather than comparing counts. With items A and B, and A and a vanished
  // C unticked, B still enables Continue; once B is unticked too, or when the list is empty, it is
  // disabled.
  for (const SetupItem& item : gen_.shellModel().items()) {
    if (std::find(unticked_.begin(), unticked_.end(), item.id) == unticked_.end()) anyTicked = true;
  }
  continue_->setEnabled(!busy_ && anyTicked);
  add_->setEnabled(!busy_);
}

void ItemsSetup::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  heading_->setText(t.yourItems());
  hint_->setText(t.itemsSetupHint());
  add_->setText(t.addItem());
  continue_->setText(t.continueLabel());
  const bool ml = t.isMl();
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* row = dynamic_cast<ItemRow*>(rows_->itemAt(i)->widget())) row->setLanguage(ml);
  }
}

void ItemsSetup::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(e);
}

QCoro::Task<> ItemsSetup::addItem() {
  // The page does not wait for the form; the new item arrives with the next snapshot.
  if (gen_.screens().setupItemForm) co_await showFormSheet(this, gen_.screens().setupItemForm(gen_));
}

// Deletes one item at a time and suspends at each, so the page, the generation or the model may be
// gone whenever it resumes. The guarded pointers are therefore checked again before each deletion
// and before the final done().
QCoro::Task<> ItemsSetup::continueSetup() {
  if (busy_ || !continue_->isEnabled()) co_return;
  QPointer<ItemsSetup> self(this);
  busy_ = true;
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* row = dynamic_cast<ItemRow*>(rows_->itemAt(i)->widget())) row->box()->setEnabled(false);
  }
  updateContinue();
  QPointer<BookGeneration> gen(&gen_);
  // A copy, because unticked_ goes with the page if that is destroyed during an await, and the
  // loop would then walk freed memory.
  const std::vector<QString> ids = unticked_;
  HomeShellModel* model = &gen->shellModel();
  QPointer<HomeShellModel> modelGuard(model);
  for (const QString& id : ids) {
    // Leaves the loop only. If the page and the generation are still there, the setup is completed
    // all the same.
    if (!self || !modelGuard || !model->deleteItem) break;
    // An item still in use stays; its answer is not shown.
    try {
      co_await model->deleteItem(id);
    } catch (...) {
      // A failed deletion is logged and the loop goes on, so one item cannot keep the user on this
      // page.
      qCWarning(lcUi) << "items setup: an unticked item could not be deleted:" << currentExceptionText();
    }
  }
  // When the page has gone in the meantime, nothing is reported as done.
  if (!self || !gen) co_return;
  gen->itemsSetup().done();
}

}  // namespace kestrava
