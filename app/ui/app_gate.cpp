/*
 * Decides which single page stands in front of the user and swaps it when that answer changes. The
 * language, auth and items-setup holders and the damage signal all lead to refresh(), which asks
 * choose() for a key and has build() make a page only when the key differs from the one shown. The
 * pages never tell the gate to move on: their controls act on a holder or open the login, and the
 * holder's change signal brings the gate round again. Pages are built without a parent, then
 * placed, sized and sent a language change before they are shown.
 */
#include "ui/app_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "l10n/app_localizations.h"
#include "logic/auth_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/locale_cubit.h"
#include "ui/app_actions.h"
#include "ui/app_window.h"
#include "ui/backup_pick.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/language_chip.h"
#include "ui/controls/spinner.h"
#include "ui/damaged_book_page.h"
#include "ui/icons.h"
#include "ui/items_setup.h"
#include "ui/replace_asker.h"
#include "ui/screen_factory.h"
#include "ui/tab_order.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

QLabel* iconLabel(char16_t glyph) {
  auto* l = new QLabel;
  l->setPixmap(icons::pixmap(glyph, theme::ink, 56));
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QLabel* textLabel(theme::TextStyle style, const QColor& colour = QColor()) {
  auto* l = new QLabel;
  theme::apply(l, style, colour);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// Style sheet rules that select on a property are not matched again when the property changes, so
// the button is unpolished and polished to take the look of its new kind.
void setKind(QPushButton* b, const char* kind) {
  b->setProperty("kind", kind);
  b->style()->unpolish(b);
  b->style()->polish(b);
}

// One gate page: content centred in a scroll view at most 480 wide, with the language chip at the
// top right when asked for. Tab walks the chip, then the content; `first` names the control that
// takes the focus when the page opens (default: the content's first control).
class GatePage : public QWidget {
 public:
  // `chipLocale` may be null, which leaves the page without a chip. `content` becomes a child of
  // the scrolled widget, so it is deleted with the page, and a `first` that captures it stays
  // valid as long as the page does.
  GatePage(const QString& key, QWidget* content, LocaleCubit* chipLocale, std::function<QWidget*()> first = {})
      : content_(content), first_(std::move(first)) {
    setObjectName(key);
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (chipLocale) {
      // In a layout, so the chip takes the size of each new label.
      auto* top = new QHBoxLayout;
      top->setContentsMargins(16, 16, 16, 0);
      top->addStretch();
      chip_ = new LanguageChip(*chipLocale);
      top->addWidget(chip_);
      outer->addLayout(top);
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("gateScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The focus belongs to the controls inside; otherwise the scroll area itself would take it on
    // a click.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(24, 24, 24, 24);
    // The stretches around the content centre it while there is room; when it is taller than the
    // view they shrink to nothing and the page scrolls.
    col->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(content);
    row->addStretch();
    col->addLayout(row);
    col->addStretch();
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
  }

  // Focuses the page's first control; false when it has none yet.
  bool focusFirst() {
    // `first_` may be unset or return null; then the content's first tab stop is taken, and the
    // chip only when the content has no stop.
    QWidget* w = first_ ? first_() : nullptr;
    if (!w) {
      const QList<QWidget*> stops = tabStops(content_);
      w = stops.isEmpty() ? chip_ : stops.front();
    }
    if (!w) return false;
    w->setFocus(Qt::OtherFocusReason);
    return true;
  }

 protected:
  // The 48 is the inner layout's 24 margin on both sides. A page 360 wide gives the content 312,
  // one 1000 wide gives the cap of 480, and one 240 wide gives the floor of 200 rather than 192.
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // A fixed width lets wrapped texts ask for the height they need.
    content_->setFixedWidth(std::max(200, std::min(480, width() - 48)));
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // Only the first showing moves the focus; when the page is hidden and shown again, the focus
    // is left as it is.
    if (focused_) return;
    focused_ = true;
    focusFirst();
  }
  // The order is gathered anew on each step, so controls that came or went since the last one are
  // accounted for. Qt's own order is used when stepFocus() does not move.
  bool focusNextPrevChild(bool next) override {
    QList<QWidget*> order;
    if (chip_ && chip_->isVisibleTo(this)) order << chip_;
    order << tabStops(content_);
    return stepFocus(order, next) || QWidget::focusNextPrevChild(next);
  }

 private:
  LanguageChip* chip_ = nullptr;
  QWidget* content_ = nullptr;
  std::function<QWidget*()> first_;
  bool focused_ = false;
};

// Each text comes from the messages of its own language, whatever the current one is, so both
// choices can be read before any is made. That is why a language change alters only which button
// is filled.
class ChooseLanguage : public QWidget {
 public:
  explicit ChooseLanguage(LocaleCubit& locale) : locale_(&locale) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(12);
    col->addWidget(iconLabel(icons::translate));
    auto* heading = textLabel(theme::TextStyle::headlineSmall);
    heading->setText(appLocalizations(true).chooseLanguageMl());
    heading->setFont(theme::forText(heading->font(), heading->text()));
    auto* sub = textLabel(theme::TextStyle::bodyLarge, theme::muted);
    sub->setText(appLocalizations(false).chooseLanguageEn());
    col->addWidget(heading);
    col->addWidget(sub);
    col->addSpacing(16);
    ml_ = new QPushButton(appLocalizations(true).languageMalayalam());
    en_ = new QPushButton(appLocalizations(false).languageEnglish());
    ml_->setObjectName(QStringLiteral("language_ml"));
    en_->setObjectName(QStringLiteral("language_en"));
    for (QPushButton* b : {ml_, en_}) {
      b->setMinimumHeight(60);
      b->setFont(theme::forText(theme::font(theme::TextStyle::titleLarge), b->text()));
      b->setCursor(Qt::PointingHandCursor);
      col->addWidget(b);
    }
    QObject::connect(ml_, &QPushButton::clicked, this, [this] {
      // The holder may be deleted or closed while this page still stands; a click then does
      // nothing.
      if (locale_ && !locale_->isClosed()) locale_->choose(QStringLiteral("ml"));
    });
    QObject::connect(en_, &QPushButton::clicked, this, [this] {
      if (locale_ && !locale_->isClosed()) locale_->choose(QStringLiteral("en"));
    });
    refresh();
  }

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(e);
  }

 private:
  void refresh() {
    if (!locale_) return;
    // Any locale other than "ml" marks English as the current one, and primary() follows the same
    // rule.
    const bool ml = locale_->state().locale == QLatin1String("ml");
    setKind(ml_, ml ? "filled" : "outlined");
    setKind(en_, ml ? "outlined" : "filled");
  }
  QPointer<LocaleCubit> locale_;
  QPushButton* ml_;
  QPushButton* en_;

 public:
  // The button of the language the holder has now: the filled one.
  QWidget* primary() const { return locale_ && locale_->state().locale == QLatin1String("ml") ? ml_ : en_; }
};

class SignInContent : public QWidget {
 public:
  explicit SignInContent(BookGeneration& gen) : gen_(gen) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(12);
    col->addWidget(iconLabel(icons::menuBook));
    heading_ = textLabel(theme::TextStyle::headlineSmall);
    body_ = textLabel(theme::TextStyle::bodyLarge, theme::muted);
    col->addWidget(heading_);
    col->addWidget(body_);
    col->addSpacing(12);
    button_ = makeButton(QString(), "filled", QStringLiteral("gateSignInButton"));
    button_->setMinimumHeight(52);
    col->addWidget(button_);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { open(); });
    refresh();
  }

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(e);
  }

 private:
  void refresh() {
    const AppLocalizations& t = l10nOf(this);
    heading_->setText(t.signInHeading());
    body_->setText(t.signInBody());
    button_->setText(t.signIn());
  }
  // The click handler drops the returned task; a QCoro task starts when called and runs on without
  // its handle. Use no member after the await: a session reported meanwhile makes the gate delete
  // this widget.
  QCoro::Task<> open() {
    // The answer is not used: the gate moves on when the auth holder reports a session.
    if (gen_.screens().showLogin) co_await gen_.screens().showLogin(this, gen_);
  }
  BookGeneration& gen_;
  QLabel* heading_;
  QLabel* body_;
  QPushButton* button_;

 public:
  QWidget* primary() const { return button_; }
};

// The heading above the account section that the screen factory supplies; without such a factory
// function the heading stands alone. The page names no first control, so the focus goes to the
// section's first tab stop, or else to the chip.
class ChooseShop : public QWidget {
 public:
  explicit ChooseShop(BookGeneration& gen) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(16);
    heading_ = textLabel(theme::TextStyle::headlineSmall);
    col->addWidget(heading_);
    if (gen.screens().accountSection) col->addWidget(gen.screens().accountSection(gen));
    refresh();
  }

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(e);
  }

 private:
  void refresh() { heading_->setText(l10nOf(this).chooseShopHeading()); }
  QLabel* heading_;
};

}  // namespace

// `generation` is kept by reference and must outlive the gate. The first page is built before the
// constructor returns, so `makeHome` may already be called here.
AppGate::AppGate(BookGeneration& generation, std::function<QWidget*()> makeHome, QWidget* parent)
    : QWidget(parent), gen_(generation), makeHome_(std::move(makeHome)) {
  setObjectName(QStringLiteral("appGate"));
  connect(&gen_.locale(), &StateHolderBase::changed, this, &AppGate::refresh);
  connect(&gen_.auth(), &StateHolderBase::changed, this, &AppGate::refresh);
  connect(&gen_.itemsSetup(), &StateHolderBase::changed, this, &AppGate::refresh);
  // Damage found while the book is open hides every page (opening already checked the file).
  connect(&gen_, &BookHolders::bookDamageFound, this, &AppGate::refresh);
  refresh();
}

// The first unmet condition wins, so the order of the tests is the order of the steps. With a
// language chosen and a session that has no shop, the answer is "gateShop" even if the items setup
// is also pending. Loading is tested before the session, so the sign-in page does not appear while
// the session is still being read.
QString AppGate::choose() const {
  if (gen_.bookDamaged()) return QStringLiteral("bookDamaged");
  if (!gen_.locale().state().chosen) return QStringLiteral("gateLanguage");
  const AuthState& auth = gen_.auth().state();
  if (auth.loading) return QStringLiteral("gateSpinner");
  if (!auth.session) return QStringLiteral("gateSignIn");
  if (!auth.session->shopId) return QStringLiteral("gateShop");
  if (gen_.itemsSetup().state()) return QStringLiteral("gateItems");
  return QStringLiteral("home");
}

void AppGate::refresh() {
  const QString key = choose();
  // A change that leaves the key the same keeps the page, with its focus and whatever was typed in
  // it. The test of `page_` lets the first call through, and also one made after the page was
  // deleted elsewhere.
  if (key == key_ && page_) return;
  // A new page: the previous one goes with anything still open on it.
  if (page_) {
    page_->hide();
    delete page_.data();
  }
  key_ = key;
  page_ = build(key);
  page_->setParent(this);
  page_->setGeometry(rect());
  // Built before it had a window: let it take the window's language now.
  QEvent ev(QEvent::LanguageChange);
  QCoreApplication::sendEvent(page_, &ev);
  page_->show();
}

// Returns a widget without a parent, which refresh() takes over. A key that matches none of the
// tests builds the home screen.
QWidget* AppGate::build(const QString& key) {
  if (key == QLatin1String("bookDamaged")) {
    BookDamageReport report;
    report.found =
        gen_.bookDamagedAtOpening() ? BookDamageReport::Found::atOpening : BookDamageReport::Found::whileOpen;
    report.bookPath = gen_.bookPath();
    auto* page = new DamagedBookPage(report);
    // The whole-book procedure outlives this gate: the restore holds the root, not the gate.
    AppActions* app = &gen_.app();
    const QString book = report.bookPath;
    // The handler captures nothing of the gate, and takes the path by value because `report` ends
    // with this block. If the page goes before the user has confirmed, restoreBackupOverBook()
    // stops and removes its copy of the backup.
    page->offerRestore([page, app, book] { restoreBackupOverBook(page, *app, book); });
    return page;
  }
  if (key == QLatin1String("gateLanguage")) {
    auto* content = new ChooseLanguage(gen_.locale());
    // No chip here, as the page itself is the language choice.
    return new GatePage(key, content, nullptr, [content] { return content->primary(); });
  }
  // Nothing on this page takes the focus, so it is a plain widget carrying the same name and
  // property that GatePage sets.
  if (key == QLatin1String("gateSpinner")) {
    auto* w = new QWidget;
    w->setObjectName(key);
    w->setProperty("page", true);
    w->setAttribute(Qt::WA_StyledBackground);
    auto* l = new QVBoxLayout(w);
    l->addWidget(new Spinner, 0, Qt::AlignCenter);
    return w;
  }
  if (key == QLatin1String("gateSignIn")) {
    auto* content = new SignInContent(gen_);
    return new GatePage(key, content, &gen_.locale(), [content] { return content->primary(); });
  }
  if (key == QLatin1String("gateShop")) return new GatePage(key, new ChooseShop(gen_), &gen_.locale());
  if (key == QLatin1String("gateItems")) {
    auto* content = new ItemsSetup(gen_);
    return new GatePage(key, content, &gen_.locale(), [content] { return content->firstFocus(); });
  }
  QWidget* home = makeHome_ ? makeHome_() : plainPage(QStringLiteral("HomeShell"));
  // The wrapper becomes the gate's page, so currentPage() returns it and not the home widget.
  return new ReplaceAsker(gen_, home);
}

void AppGate::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The page is in no layout, so it has to be given the gate's new size by hand.
  if (page_) page_->setGeometry(rect());
}

}  // namespace kestrava
