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
class QToolButton;
class QShortcut;

namespace kestrava {

class BookGeneration;
class PillChip;
class LanguageChip;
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
  int ratesPrompts() const { return ratesPrompts_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void buildNavigation();
  void updateClasses();
  void refresh();
  void retranslate();
  void placeButtons();
  void rebuildFirstTab();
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
  QObject* lastEditDraft_ = nullptr;
  int lastEntryRequests_ = 0;
  BookLinkState lastLink_;
  SyncInfo lastSync_;
  int ratesPrompts_ = 0;

  QWidget* rail_;
  QWidget* bottomBar_;
  QWidget* body_;
  QLabel* title_;
  QWidget* homeSwitch_;
  QPushButton* segEntry_;
  QPushButton* segSummary_;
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
  std::vector<QToolButton*> barEntries_;
};

}  // namespace kestrava
