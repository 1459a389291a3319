#pragma once
// The main screen: five tabs with a side rail (wide windows) or a bottom bar, the header, the add
// buttons, Ctrl+N for a new purchase and the daily rates prompt.
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "logic/book_link_cubit.h"
#include "logic/sync_cubit.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;
class QToolButton;
class QShortcut;

namespace kestrava {

class BookGeneration;
class FitLabel;
class PillChip;
class LanguageChip;
class HomeSwitch;
class NavBarEntry;
class RailEntry;
class Spinner;

class HomeShell : public QWidget {
  Q_OBJECT
 public:
  explicit HomeShell(BookGeneration& generation, QWidget* parent = nullptr);

  int currentTab() const { return tab_; }
  bool summaryShown() const { return summary_; }
  void setCurrentTab(int tab);
  void setSummary(bool on);

  // Window classes as last worked out.
  bool phone() const { return phone_; }
  bool wide() const { return wide_; }
  bool panelFits() const { return panelFits_; }
  bool panelInline() const;
  bool addButtonsShown() const;

  // The daily rates check, and the same check 500 ms later.
  void maybeAskRates();
  void maybeAskRatesAfterPull();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Tab walks the navigation (rail), the header, the tab's content, the add buttons and the
  // navigation (bottom bar), in that order.
  bool focusNextPrevChild(bool next) override;

 private:
  // The constructor's parts, in the order it calls them.
  void buildRail(QHBoxLayout* root);
  void buildHeader(QVBoxLayout* bodyCol);
  void buildContent(QVBoxLayout* bodyCol);
  void buildAddButtons();
  void buildBottomBar(QVBoxLayout* bodyCol);
  void addNewPurchaseKeys();
  void watchShellModel();
  void watchRatesMoments();

  void updateClasses();
  void refresh();
  void retranslate();
  void placeButtons();
  void rebuildFirstTab();
  // The purchase panel's party field when the panel shows, else the add button when it shows,
  // else the current tab's navigation entry.
  void focusFirst();
  bool onNavigation(const QWidget* w) const;
  QString tabLabel(int i) const;

  void add();
  void newPurchase();
  void newSale();
  void toEntry();
  void focusPanelLater();

  BookGeneration& gen_;
  int tab_ = 0;
  bool summary_ = false;
  bool phone_ = false;
  bool wide_ = false;
  bool panelFits_ = false;
  bool classesKnown_ = false;
  bool firstShown_ = false;
  bool lastLoaded_ = false;
  bool lastPanelOpen_ = false;
  QObject* lastEditDraft_ = nullptr;
  int lastEntryRequests_ = 0;
  BookLinkState lastLink_;
  SyncInfo lastSync_;

  QWidget* rail_;
  QWidget* bottomBar_;
  QWidget* body_;
  QWidget* header_;
  FitLabel* title_;
  HomeSwitch* homeSwitch_;
  QWidget* dayBook_ = nullptr;
  QWidget* exchange_ = nullptr;
  PillChip* newSaleChip_;
  QToolButton* showPanel_;
  LanguageChip* languageChip_;
  QToolButton* settings_;
  Spinner* spinner_;
  QStackedWidget* tabs_;
  QStackedWidget* firstTab_ = nullptr;
  QPointer<QWidget> keypad_;
  QPushButton* addButton_;
  QLabel* badge_;
  QPushButton* saleButton_;
  std::vector<RailEntry*> railEntries_;
  std::vector<NavBarEntry*> barEntries_;
};

}  // namespace kestrava
