#include "ui/home_shell.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "logic/day_clock.h"
#include "logic/locale_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/language_chip.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/spinner.h"
#include "ui/dialogs.h"
#include "ui/forms/form_rules.h"
#include "ui/home_shell_model.h"
#include "ui/home_switch.h"
#include "ui/icons.h"
#include "ui/keypad/fit_label.h"
#include "ui/nav_bar_entry.h"
#include "ui/overlay_host.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_panel.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/rail_entry.h"
#include "ui/screen_factory.h"
#include "ui/snack_host.h"
#include "ui/tab_order.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

const char16_t kTabGlyphs[5] = {icons::dashboard, icons::receiptLong, icons::inventory, icons::people,
                                icons::trendingUp};

// The header's icon buttons: the theme's round ones, reached by Tab.
IconLook headerIcon() {
  IconLook look;
  look.glyphPx = 22;
  look.iconSize = QSize(22, 22);
  look.themed = true;
  look.pointer = true;
  return look;
}

bool insidePanel(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<const PurchasePanel*>(w)) return true;
  return false;
}

}  // namespace

HomeShell::HomeShell(BookGeneration& generation, QWidget* parent) : QWidget(parent), gen_(generation) {
  setObjectName(QStringLiteral("HomeShell"));
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  // A container: the focus goes to a control inside (focusFirst), which keeps Ctrl+N working.
  setFocusPolicy(Qt::NoFocus);

  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  buildRail(root);
  // Body: header, content, bottom bar.
  auto* bodyCol = new QVBoxLayout;
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(0);
  buildHeader(bodyCol);
  buildContent(bodyCol);
  buildAddButtons();
  buildBottomBar(bodyCol);
  root->addLayout(bodyCol, 1);

  addNewPurchaseKeys();
  watchShellModel();
  watchRatesMoments();

  updateClasses();
  retranslate();
  refresh();
}

// The side rail: the emblem over the five tabs.
void HomeShell::buildRail(QHBoxLayout* root) {
  rail_ = new QWidget;
  rail_->setObjectName(QStringLiteral("sideRail"));
  // A message beside the purchase panel stays off the rail.
  keepMessagesClearOf(rail_);
  rail_->setFixedWidth(96);
  rail_->setAttribute(Qt::WA_StyledBackground);
  rail_->setStyleSheet(QStringLiteral("QWidget#sideRail { background: #1A1A1A; border-radius: 24px; }"));
  auto* railCol = new QVBoxLayout(rail_);
  railCol->setContentsMargins(4, 16, 4, 16);  // the labels' width, for two-line Malayalam
  railCol->setSpacing(6);
  auto* emblem = new QLabel;
  emblem->setPixmap(icons::pixmap(icons::menuBook, theme::onInk, 32));
  emblem->setAlignment(Qt::AlignCenter);
  railCol->addWidget(emblem);
  railCol->addSpacing(16);
  for (int i = 0; i < 5; ++i) {
    auto* b = new RailEntry;
    b->setObjectName(QStringLiteral("railTab%1").arg(i));
    b->setFont(theme::font(theme::TextStyle::labelSmall));
    connect(b, &QAbstractButton::clicked, this, [this, i] { setCurrentTab(i); });
    railEntries_.push_back(b);
    railCol->addWidget(b);
  }
  railCol->addStretch();
  auto* railWrap = new QWidget;
  auto* railWrapL = new QVBoxLayout(railWrap);
  railWrapL->setContentsMargins(12, 12, 0, 12);
  railWrapL->addWidget(rail_);
  root->addWidget(railWrap);
}

// The header: the tab's title (or the phone's entry/summary switch), the day book and exchange
// chips, New sale, the button that brings the purchase panel back, the language and settings.
void HomeShell::buildHeader(QVBoxLayout* bodyCol) {
  const ScreenFactory& f = gen_.screens();
  auto* header = header_ = new QWidget;
  header->setObjectName(QStringLiteral("shellHeader"));
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(20, 12, 16, 8);
  hrow->setSpacing(8);
  // One line; a narrow header cuts it with "…" and shows the whole label as its tooltip.
  title_ = new FitLabel;
  title_->setObjectName(QStringLiteral("shellTitle"));
  theme::apply(title_, theme::TextStyle::headlineSmall);
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  hrow->addWidget(title_, 1);
  homeSwitch_ = new HomeSwitch;
  connect(homeSwitch_, &HomeSwitch::chosen, this, &HomeShell::setSummary);
  // It takes the title's place and lays its segments out from the left.
  hrow->addWidget(homeSwitch_, 1);
  if (f.dayBookButton) hrow->addWidget(dayBook_ = f.dayBookButton(gen_));
  if (f.exchangeButton) hrow->addWidget(exchange_ = f.exchangeButton(gen_));
  newSaleChip_ = new PillChip(QString(), false, icons::northEast);
  newSaleChip_->setObjectName(QStringLiteral("newSaleChip"));
  connect(newSaleChip_, &QAbstractButton::clicked, this, &HomeShell::newSale);
  hrow->addWidget(newSaleChip_);
  showPanel_ = iconButton(icons::doubleLeft, QStringLiteral("showPanelButton"), headerIcon());
  connect(showPanel_, &QToolButton::clicked, this, [this] {
    gen_.shellModel().setPanelOpen(true);
    // The button hides with the panel open: the keyboard goes on into the bill, not along the
    // window's chain to the navigation.
    if (!focusPurchasePanel(tabs_->currentWidget())) focusPanelLater();
  });
  hrow->addWidget(showPanel_);
  languageChip_ = new LanguageChip(gen_.locale());
  hrow->addWidget(languageChip_);
  settings_ = iconButton(icons::settings, QStringLiteral("settingsButton"), headerIcon());
  connect(settings_, &QToolButton::clicked, this, [this] {
    if (gen_.screens().businessForm) showFormSheet(this, gen_.screens().businessForm(gen_));
  });
  hrow->addWidget(settings_);
  bodyCol->addWidget(header);
}

// The content: a spinner until the ledger is loaded, then the five tabs' pages.
void HomeShell::buildContent(QVBoxLayout* bodyCol) {
  const ScreenFactory& f = gen_.screens();
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("shellContent"));
  auto* contentL = new QVBoxLayout(body_);
  contentL->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner;
  contentL->addWidget(spinner_, 1, Qt::AlignCenter);
  tabs_ = new QStackedWidget;
  tabs_->setObjectName(QStringLiteral("shellTabs"));
  tabs_->addWidget(new QWidget);  // the first tab, built for the window class
  tabs_->addWidget(f.trades ? f.trades(gen_) : plainPage(QStringLiteral("TradesScreen")));
  tabs_->addWidget(f.stock ? f.stock(gen_) : plainPage(QStringLiteral("StockScreen")));
  tabs_->addWidget(f.parties ? f.parties(gen_) : plainPage(QStringLiteral("PartiesScreen")));
  tabs_->addWidget(f.rates ? f.rates(gen_) : plainPage(QStringLiteral("RatesScreen")));
  contentL->addWidget(tabs_, 1);
  bodyCol->addWidget(body_, 1);
}

// The add button (with the count of the draft's lines) and the Sale button, floating over the content.
void HomeShell::buildAddButtons() {
  addButton_ = makeButton(QString(), "fab", QStringLiteral("addButton"));
  addButton_->setParent(body_);
  addButton_->setIcon(icons::icon(icons::add, theme::onInk, 20));
  addButton_->setFont(theme::font(theme::TextStyle::labelLarge));
  connect(addButton_, &QPushButton::clicked, this, &HomeShell::add);
  badge_ = new QLabel(addButton_);
  badge_->setObjectName(QStringLiteral("addBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setFont(theme::font(theme::TextStyle::labelSmall));
  badge_->setStyleSheet(
      QStringLiteral("QLabel { background: #DC2626; color: white; border-radius: 10px; padding: 0 5px; }"));
  saleButton_ = makeButton(QString(), "fabLight", QStringLiteral("saleButton"));
  saleButton_->setParent(body_);
  saleButton_->setIcon(icons::icon(icons::northEast, theme::ink, 20));
  connect(saleButton_, &QPushButton::clicked, this, &HomeShell::newSale);
}

// The bottom bar: the five tabs again, for windows too narrow for the rail.
void HomeShell::buildBottomBar(QVBoxLayout* bodyCol) {
  bottomBar_ = new QWidget;
  bottomBar_->setObjectName(QStringLiteral("bottomBar"));
  bottomBar_->setAttribute(Qt::WA_StyledBackground);
  bottomBar_->setStyleSheet(QStringLiteral("QWidget#bottomBar { background: white; border-top: 1px solid #ECEDF0; }"));
  auto* barRow = new QHBoxLayout(bottomBar_);
  barRow->setContentsMargins(4, 4, 4, 4);
  barRow->setSpacing(0);
  for (int i = 0; i < 5; ++i) {
    auto* b = new NavBarEntry;
    b->setObjectName(QStringLiteral("navTab%1").arg(i));
    connect(b, &QAbstractButton::clicked, this, [this, i] { setCurrentTab(i); });
    barEntries_.push_back(b);
    barRow->addWidget(b, 1);
  }
  bodyCol->addWidget(bottomBar_);
}

void HomeShell::addNewPurchaseKeys() {
  // Ctrl+N and Meta+N anywhere in the shell.
  for (const QKeySequence& seq : {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::META | Qt::Key_N)}) {
    auto* sc = new QShortcut(seq, this);
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sc, &QShortcut::activated, this, &HomeShell::newPurchase);
  }
}

// What the shell shows follows the model: the ledger loaded, the draft, the panel and the edit.
void HomeShell::watchShellModel() {
  HomeShellModel& m = gen_.shellModel();
  lastLoaded_ = m.ledgerLoaded();
  lastEditDraft_ = m.editDraft();
  lastEntryRequests_ = m.entryRequests();
  lastPanelOpen_ = m.panelOpen();
  connect(&m, &HomeShellModel::ledgerChanged, this, [this] {
    const bool loaded = gen_.shellModel().ledgerLoaded();
    const bool turned = loaded && !lastLoaded_;
    const bool same = loaded == lastLoaded_;
    lastLoaded_ = loaded;
    // Of the ledger the shell shows only whether it is loaded: every save does not lay out and
    // paint its buttons again.
    if (!same) refresh();
    if (turned) {
      // The panel is built only now: where the keyboard started at the first frame was short of it.
      if (QWidget* f = window()->focusWidget(); !f || onNavigation(f) || f == addButton_) focusFirst();
      maybeAskRates();
    }
  });
  connect(&m, &HomeShellModel::draftChanged, this, &HomeShell::refresh);
  connect(&m, &HomeShellModel::panelChanged, this, [this] {
    const HomeShellModel& mm = gen_.shellModel();
    const bool newEdit = mm.editDraft() && mm.editDraft() != lastEditDraft_;
    const bool newRequest = mm.entryRequests() != lastEntryRequests_;
    const bool editChanged = mm.editDraft() != lastEditDraft_;
    const bool panelClosed = lastPanelOpen_ && !mm.panelOpen();
    lastEditDraft_ = mm.editDraft();
    lastEntryRequests_ = mm.entryRequests();
    lastPanelOpen_ = mm.panelOpen();
    if (editChanged && phone_) rebuildFirstTab();
    if ((newEdit || newRequest) && usesKeypadEntry(this)) {
      tab_ = 0;
      summary_ = false;
    }
    // The keyboard in the panel as it closes goes to the button that brings it back, not along
    // the window's chain to the navigation once the panel has slid away.
    QWidget* f = window()->focusWidget();
    const bool inPanel = panelClosed && f && insidePanel(f);
    refresh();
    if (inPanel && showPanel_->isVisibleTo(this)) showPanel_->setFocus(Qt::OtherFocusReason);
  });
}

// The moments the daily rates are asked: a finished pull or sync, a return to the program, midnight.
void HomeShell::watchRatesMoments() {
  lastLink_ = gen_.bookLink().state();
  lastSync_ = gen_.sync().state();
  connect(&gen_.bookLink(), &StateHolderBase::changed, this, [this] {
    const BookLinkState& s = gen_.bookLink().state();
    const bool fire = s.status != lastLink_.status || s.declined != lastLink_.declined;
    lastLink_ = s;
    if (fire) maybeAskRatesAfterPull();
  });
  connect(&gen_.sync(), &StateHolderBase::changed, this, [this] {
    const SyncInfo& s = gen_.sync().state();
    const bool fire = s.lastSynced.has_value() != lastSync_.lastSynced.has_value() ||
                      (s.status == SyncStatus::failed && lastSync_.status != SyncStatus::failed);
    lastSync_ = s;
    if (fire) maybeAskRatesAfterPull();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
    if (st == Qt::ApplicationActive) maybeAskRates();
  });
  // A program left open overnight asks the new day's rates at midnight.
  connect(&gen_.day(), &StateHolderBase::changed, this, &HomeShell::maybeAskRates);
}

QString HomeShell::tabLabel(int i) const {
  const AppLocalizations& t = l10nOf(this);
  switch (i) {
    case 0:
      return phone_ ? t.tabHome() : t.tabSummary();
    case 1:
      return t.tabTrades();
    case 2:
      return t.tabStock();
    case 3:
      return t.tabParties();
    default:
      return t.tabRates();
  }
}

void HomeShell::setCurrentTab(int tab) {
  if (tab < 0 || tab > 4) return;
  tab_ = tab;
  refresh();
}

void HomeShell::setSummary(bool on) {
  summary_ = on;
  refresh();
}

bool HomeShell::panelInline() const { return gen_.shellModel().panelOpen() && (tab_ == 0 || tab_ == 1) && panelFits_; }

bool HomeShell::addButtonsShown() const {
  return gen_.shellModel().ledgerLoaded() && !panelInline() && !(phone_ && tab_ == 0);
}

void HomeShell::updateClasses() {
  const QSize s = window()->size();
  const bool phone = isPhoneSize(s) || isTablet(this);
  const bool wide = isWideSize(s);
  const bool fits = purchasePanelFitsSize(s) && !isTablet(this);
  const bool phoneChanged = phone != phone_ || !classesKnown_;
  phone_ = phone;
  wide_ = wide;
  panelFits_ = fits;
  classesKnown_ = true;
  if (phoneChanged) rebuildFirstTab();
}

void HomeShell::rebuildFirstTab() {
  const ScreenFactory& f = gen_.screens();
  QWidget* old = tabs_->widget(0);
  QWidget* fresh;
  if (phone_) {
    firstTab_ = new QStackedWidget;
    firstTab_->setObjectName(QStringLiteral("phoneHome"));
    QObject* edit = gen_.shellModel().editDraft();
    keypad_ = f.keypad ? f.keypad(gen_, edit) : plainPage(QStringLiteral("KeypadEntryScreen"));
    firstTab_->addWidget(keypad_);
    firstTab_->addWidget(f.dashboard ? f.dashboard(gen_) : plainPage(QStringLiteral("DashboardScreen")));
    fresh = firstTab_;
  } else {
    firstTab_ = nullptr;
    keypad_ = nullptr;
    fresh = f.dashboard ? f.dashboard(gen_) : plainPage(QStringLiteral("DashboardScreen"));
  }
  tabs_->insertWidget(0, fresh);
  tabs_->removeWidget(old);
  old->deleteLater();
  tabs_->setCurrentIndex(tab_);
  // Built outside the window: now that it is inside, it shows the window's language.
  sendLanguage(fresh);
}

void HomeShell::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  homeSwitch_->setLabels(t.segmentEntry(), t.tabSummary());
  newSaleChip_->setLabel(t.newSale());
  showPanel_->setToolTip(t.showPurchasePanel());
  settings_->setToolTip(t.settings());
  saleButton_->setText(t.sale());
  refresh();
}

void HomeShell::refresh() {
  const HomeShellModel& m = gen_.shellModel();
  const bool loaded = m.ledgerLoaded();
  const AppLocalizations& t = l10nOf(this);
  rail_->parentWidget()->setVisible(wide_);
  bottomBar_->setVisible(!wide_);
  bottomBar_->setFixedHeight(phone_ ? 64 : 80);
  for (int i = 0; i < 5; ++i) {
    const bool sel = i == tab_;
    const char16_t g = i == 0 && phone_ ? static_cast<char16_t>(icons::home) : kTabGlyphs[i];
    railEntries_[i]->setText(tabLabel(i));
    railEntries_[i]->setChecked(sel);
    railEntries_[i]->setGlyph(g);
    barEntries_[i]->setText(tabLabel(i));
    barEntries_[i]->setChecked(sel);
    barEntries_[i]->setGlyph(g);
  }
  const bool showSwitch = phone_ && tab_ == 0 && loaded;
  title_->setText(tabLabel(tab_));
  title_->setVisible(!showSwitch);
  homeSwitch_->setVisible(showSwitch);
  homeSwitch_->setSummary(summary_);
  const bool headerExtras = wide_ && (tab_ == 0 || tab_ == 1) && loaded;
  if (dayBook_) dayBook_->setVisible(headerExtras && tab_ == 0);
  if (exchange_) exchange_->setVisible(headerExtras && tab_ == 0);
  newSaleChip_->setVisible(headerExtras);
  showPanel_->setVisible(headerExtras && panelFits_ && !m.panelOpen());

  spinner_->setVisible(!loaded);
  tabs_->setVisible(loaded);
  tabs_->setCurrentIndex(tab_);
  if (firstTab_) firstTab_->setCurrentIndex(summary_ ? 1 : 0);

  const bool buttons = addButtonsShown();
  QString label;
  switch (tab_) {
    case 0:
    case 1:
      label = t.newPurchase();
      break;
    case 2:
      label = t.addItem();
      break;
    case 3:
      label = t.addParty();
      break;
    default:
      label = t.addRate();
      break;
  }
  addButton_->setText(label);
  addButton_->setVisible(buttons);
  const int lines = m.draftLines();
  badge_->setText(QString::number(lines));
  badge_->setVisible((tab_ == 0 || tab_ == 1) && lines > 0);
  saleButton_->setVisible(buttons && !wide_ && tab_ <= 1);
  placeButtons();
}

void HomeShell::placeButtons() {
  const int margin = 16;
  addButton_->adjustSize();
  const QSize a = addButton_->sizeHint();
  addButton_->setGeometry(body_->width() - a.width() - margin, body_->height() - a.height() - margin, a.width(),
                          a.height());
  const QSize bs(std::max(20, badge_->sizeHint().width()), 20);
  badge_->setGeometry(a.width() - bs.width() - 2, 2, bs.width(), bs.height());
  saleButton_->adjustSize();
  const QSize s = saleButton_->sizeHint();
  saleButton_->setGeometry(body_->width() - s.width() - margin, addButton_->y() - 12 - s.height(), s.width(),
                           s.height());
  addButton_->raise();
  saleButton_->raise();
}

void HomeShell::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  updateClasses();
  refresh();
}

void HomeShell::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (firstShown_) return;
  firstShown_ = true;
  // A control inside takes the keyboard focus so Ctrl+N works without a click; the rates check
  // runs after the first frame.
  focusFirst();
  QTimer::singleShot(0, this, &HomeShell::maybeAskRates);
}

bool HomeShell::onNavigation(const QWidget* w) const {
  return std::find(railEntries_.begin(), railEntries_.end(), w) != railEntries_.end() ||
         std::find(barEntries_.begin(), barEntries_.end(), w) != barEntries_.end();
}

void HomeShell::focusFirst() {
  if (tabs_->isVisibleTo(this) && focusPurchasePanel(tabs_->currentWidget())) return;
  QWidget* first = nullptr;
  if (addButton_->isVisibleTo(this))
    first = addButton_;
  else if (wide_)
    first = railEntries_[tab_];
  else
    first = barEntries_[tab_];
  first->setFocus(Qt::OtherFocusReason);
}

bool HomeShell::focusNextPrevChild(bool next) {
  QList<QWidget*> order;
  auto shown = [this](QWidget* w) { return w->isVisibleTo(this) && w->isEnabled(); };
  if (shown(rail_)) {
    for (RailEntry* e : railEntries_) order << e;
  }
  order << tabStops(header_);
  if (shown(tabs_)) {
    // An open purchase panel is one block after the tab's own stops, in its own order: the
    // window's chain scatters it, as its item chips are made anew with each change.
    QList<QWidget*> tab = tabStops(tabs_);
    QWidget* page = tabs_->currentWidget();
    PurchasePanel* panel = page ? page->findChild<PurchasePanel*>() : nullptr;
    if (panel && panel->isVisibleTo(this) && panel->isOpen()) {
      tab.removeIf([panel](QWidget* w) { return panel->isAncestorOf(w); });
      for (QWidget* w : panel->tabStops())
        if (w->isVisibleTo(this)) tab << w;
    }
    order << tab;
  }
  // The Sale button stands above New purchase: it comes first.
  for (QWidget* b : {static_cast<QWidget*>(saleButton_), static_cast<QWidget*>(addButton_)}) {
    if (shown(b)) order << b;
  }
  if (shown(bottomBar_)) {
    for (NavBarEntry* e : barEntries_) order << e;
  }
  return stepFocus(order, next) || QWidget::focusNextPrevChild(next);
}

void HomeShell::keyPressEvent(QKeyEvent* e) {
  // Back on a phone-sized window returns from the summary to the entry view.
  if ((e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) && phone_ && tab_ == 0 && summary_) {
    setSummary(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

void HomeShell::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(e);
}

void HomeShell::add() {
  HomeShellModel& m = gen_.shellModel();
  const ScreenFactory& f = gen_.screens();
  if (tab_ <= 1) {
    if (usesKeypadEntry(this)) {
      toEntry();
      return;
    }
    if (panelFits_) {
      m.setPanelOpen(true);
      focusPanelLater();
      return;
    }
    if (f.showPurchaseEntry) f.showPurchaseEntry(this, gen_, false);
    return;
  }
  const ScreenFactory::Page& form = tab_ == 2 ? f.itemForm : tab_ == 3 ? f.partyForm : f.rateForm;
  if (form) showFormSheet(this, form(gen_));
}

void HomeShell::newPurchase() {
  if (usesKeypadEntry(this)) {
    toEntry();
    return;
  }
  HomeShellModel& m = gen_.shellModel();
  m.endEdit();
  if (tab_ <= 1 && panelFits_) {
    m.setPanelOpen(true);
    focusPanelLater();
    return;
  }
  if (gen_.screens().showPurchaseEntry) gen_.screens().showPurchaseEntry(this, gen_, true);
}

void HomeShell::focusPanelLater() {
  // After the frame, once the panel shows: the cursor goes into its party field.
  QTimer::singleShot(0, this, [this] { focusPurchasePanel(tabs_->currentWidget()); });
}

void HomeShell::newSale() {
  if (gen_.screens().showNewSale) gen_.screens().showNewSale(this, gen_);
}

void HomeShell::toEntry() {
  gen_.shellModel().endEdit();
  tab_ = 0;
  summary_ = false;
  refresh();
}

void HomeShell::maybeAskRates() {
  if (!isVisible()) return;
  const QDateTime now = forms::now();
  const HomeShellModel& m = gen_.shellModel();
  if (!m.ledgerLoaded()) return;
  RatesPromptCubit& prompt = gen_.ratesPrompt();
  if (prompt.shownOn(now)) return;
  if (waitingForShopBook(gen_.bookLink().state(), gen_.sync().state())) return;
  const bool missing = m.ratesMissing(now.date());
  if (!missing && m.hasCashDay(now.date())) return;
  prompt.markShown(now);
  // The prompt gives the keyboard back where it was when it opened; from the navigation (or from
  // nowhere) that is where the keyboard starts instead.
  if (QWidget* f = window()->focusWidget(); !f || onNavigation(f)) focusFirst();
  if (!gen_.screens().showTodaysRates) return;
  // Closed, it hands the keyboard back; where nothing took it, the keyboard starts again.
  QCoro::connect(gen_.screens().showTodaysRates(this, gen_, missing), this, [this] {
    QWidget* f = window()->focusWidget();
    if (isVisible() && (!f || !f->isVisible() || onNavigation(f))) focusFirst();
  });
}

void HomeShell::maybeAskRatesAfterPull() { QTimer::singleShot(500, this, &HomeShell::maybeAskRates); }

}  // namespace kestrava
