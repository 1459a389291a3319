/*
 * Draws the account panel from the state of the sign-in holder and of a shop holder it makes for
 * the signed-in user. The constructor builds the fixed widgets once; refresh() then shows, hides
 * and fills them, and runs again whenever either holder changes, the language changes or the sync
 * lines are handed in. Clicks start coroutines that nobody awaits, so each one catches and logs
 * its own exceptions. Because the panel can be destroyed while such a coroutine is suspended, what
 * is needed after an await is held in the coroutine or checked through a QPointer.
 */
#include "ui/account/account_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/phone.h"
#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/auth_cubit.h"
#include "logic/build_sync.h"
#include "logic/members_cubit.h"
#include "logic/shop_cubit.h"
#include "ui/account/change_shop_sheet.h"
#include "ui/account/create_shop_form.h"
#include "ui/account/delete_account_dialog.h"
#include "ui/account/members_sheet.h"
#include "ui/account/role_name.h"
#include "ui/account/shop_list.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/screen_factory.h"
#include "ui/settings/button_row.h"
#include "ui/snack_host.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

QLabel* line(theme::TextStyle style, const QColor& colour = QColor()) {
  auto* l = new QLabel;
  theme::apply(l, style, colour);
  l->setWordWrap(true);
  return l;
}

// A full-width button; on a narrow window its text is shortened rather than the panel widened.
QPushButton* plainButton(const QString& key, char16_t glyph) {
  auto* b = new settings::FitButton;
  b->setProperty("kind", "tonal");
  b->setFont(theme::font(theme::TextStyle::labelLarge));
  b->setCursor(Qt::PointingHandCursor);
  b->setObjectName(key);
  b->setMinimumHeight(48);
  b->setIcon(icons::icon(glyph, theme::ink));
  return b;
}

void setButtonText(QPushButton* b, const QString& text) {
  // The members are plain QPushButton pointers, so the cast finds out which setter applies: a
  // FitButton is given the full text to shorten by itself, another button takes the text as it is.
  if (auto* fit = dynamic_cast<settings::FitButton*>(b))
    fit->setFullText(text);
  else
    b->setText(text);
}

}  // namespace

AccountSection::AccountSection(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("AccountSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  title_ = line(theme::TextStyle::titleMedium);
  hint_ = line(theme::TextStyle::bodyMedium, theme::muted);
  signIn_ = plainButton(QStringLiteral("signIn"), icons::login);
  col->addWidget(title_);
  col->addWidget(hint_);
  col->addWidget(signIn_);

  // Everything for a signed-in user sits in this one widget, so refresh() switches the whole group
  // with a single setVisible().
  signedIn_ = new QWidget;
  auto* s = new QVBoxLayout(signedIn_);
  s->setContentsMargins(0, 0, 0, 0);
  s->setSpacing(12);
  signedInAs_ = line(theme::TextStyle::bodyMedium);
  signedInAs_->setObjectName(QStringLiteral("signedInAs"));
  shopLine_ = line(theme::TextStyle::bodyMedium, theme::muted);
  shopLine_->setObjectName(QStringLiteral("shopLine"));
  // An empty layout that keeps the place between the shop line and the create button; the shop
  // list is made later, in refresh(), and still lands there.
  listSlot_ = new QVBoxLayout;
  listSlot_->setContentsMargins(0, 0, 0, 0);
  create_ = plainButton(QStringLiteral("createShop"), icons::addBusiness);
  lines_ = new QWidget;
  lines_->setObjectName(QStringLiteral("syncLines"));
  linesLayout_ = new QVBoxLayout(lines_);
  linesLayout_->setContentsMargins(0, 0, 0, 0);
  linesLayout_->setSpacing(8);
  lines_->hide();
  shopActions_ = new QWidget;
  shopActions_->hide();
  auto* actions = new settings::ButtonRowLayout(shopActions_);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(12);
  members_ = plainButton(QStringLiteral("members"), icons::group);
  changeShop_ = plainButton(QStringLiteral("changeShop"), icons::swapHoriz);
  actions->addWidget(members_);
  actions->addWidget(changeShop_);
  error_ = line(theme::TextStyle::bodySmall, theme::error);
  error_->setObjectName(QStringLiteral("accountError"));
  signOut_ = plainButton(QStringLiteral("signOut"), icons::logout);
  delete_ = makeButton(QString(), "text", QStringLiteral("deleteAccount"));
  delete_->setMinimumHeight(48);
  delete_->setIcon(icons::icon(icons::remove, theme::error));
  delete_->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; }"));
  s->addWidget(signedInAs_);
  s->addWidget(shopLine_);
  s->addLayout(listSlot_);
  s->addWidget(create_);
  s->addWidget(lines_);
  s->addWidget(shopActions_);
  s->addWidget(error_);
  s->addWidget(signOut_);
  s->addWidget(delete_, 0, Qt::AlignLeft);
  col->addWidget(signedIn_);

  connect(signIn_, &QPushButton::clicked, this, [this] { signIn(); });
  connect(create_, &QPushButton::clicked, this, [this] { createShop(); });
  connect(members_, &QPushButton::clicked, this, [this] { members(); });
  connect(changeShop_, &QPushButton::clicked, this, [this] { changeShop(); });
  connect(signOut_, &QPushButton::clicked, this, [this] { signOut(); });
  connect(delete_, &QPushButton::clicked, this, [this] { deleteAccount(); });
  connect(&gen_.auth(), &StateHolderBase::changed, this, &AccountSection::refresh);
  // The signal reports only later changes, so the state that already exists is drawn here.
  refresh();
}

void AccountSection::setSyncLines(QWidget* bookLink, QWidget* sync) {
  emptyLayout(linesLayout_);
  for (QWidget* w : {bookLink, sync}) {
    // A null line adds nothing. With both null the layout's count stays 0, and refresh() keeps the
    // block hidden even when a shop is selected.
    if (w) linesLayout_->addWidget(w);
  }
  refresh();
}

AccountSection::~AccountSection() {
  // A running coroutine or an open sheet may share the holder and keep it alive beyond the panel,
  // so it is closed here and not left to the last owner.
  if (cubit_ && !cubit_->isClosed()) cubit_->close();
}

// Has three outcomes: everything hidden while loading, the reduced panel when signed out or
// without server objects, and the full panel otherwise. Texts are set again on each pass, which is
// how a change of language reaches them.
void AccountSection::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const AuthState& auth = gen_.auth().state();
  // Nothing at all while the saved session is read.
  for (QWidget* w : std::initializer_list<QWidget*>{title_, hint_, signIn_, signedIn_}) w->setVisible(!auth.loading);
  if (auth.loading) return;
  title_->setText(t.syncAccount());
  const bool in = auth.session.has_value();
  hint_->setVisible(!in);
  signIn_->setVisible(!in);
  signedIn_->setVisible(in);
  hint_->setText(t.signInToSyncHint());
  setButtonText(signIn_, t.signInToSync());
  ServerObjects* server = gen_.server();
  delete_->setText(t.deleteAccount());
  setButtonText(signOut_, t.signOut());
  if (!in || !server) {
    // Without the server objects only signing out and the shop line's first words can work.
    signedInAs_->setText(in ? t.signedInAs(QString::fromStdString(showPhone(auth.session->phone.toStdString())))
                            : QString());
    shopLine_->setText(in && auth.session->shops.empty() ? t.noShopYet() : t.chooseAShop());
    for (QWidget* w : std::initializer_list<QWidget*>{lines_, shopActions_, error_}) w->hide();
    setButtonText(create_, t.createShop());
    // Dropping the holder means the next sign-in makes and loads a new one, even for the same
    // user.
    if (cubit_) cubit_->close();
    cubit_.reset();
    cubitUser_.clear();
    return;
  }
  const Session& session = *auth.session;
  // The user id decides, not the whole session: choosing a shop or getting another role keeps the
  // holder and what it has loaded.
  if (!cubit_ || cubitUser_ != session.userId) {
    if (cubit_) cubit_->close();
    cubit_ = std::make_shared<ShopCubit>(*server->shops);
    // The holder and its user are both stored before load(), so that a refresh() set off by the
    // loading finds them matching and does not make a second holder.
    cubitUser_ = session.userId;
    connect(cubit_.get(), &StateHolderBase::changed, this, &AccountSection::refresh);
    cubit_->load();
  }
  const ShopState& shop = cubit_->state();
  signedInAs_->setText(t.signedInAs(QString::fromStdString(showPhone(session.phone.toStdString()))));
  const bool selected = session.shopId.has_value();
  if (!selected) {
    shopLine_->setText(session.shops.empty() ? t.noShopYet() : t.chooseAShop());
    theme::apply(shopLine_, theme::TextStyle::bodyMedium, theme::muted);
  } else {
    const QString role = roleName(t, session.role.value_or(QString()));
    const auto name = session.shopName();
    // With the name "Corner" and the role text "Owner" the line reads "Corner · Owner"; a shop
    // without a known name shows the role alone.
    shopLine_->setText(name ? *name + QStringLiteral(" · ") + role : role);
    theme::apply(shopLine_, theme::TextStyle::titleMedium);
  }
  // The list is made again only when the shops or the selection change.
  QString key = selected ? QString() : QString::fromUtf8(Session().withShops(session.shops).toJson());
  if (key != listKey_ || (!selected && !session.shops.empty() && !list_)) {
    listKey_ = key;
    // The QPointer turns null on deletion, so when no new list is made the member does not dangle.
    if (list_) delete list_.data();
    if (!selected && !session.shops.empty()) {
      list_ = new ShopList(session.shops, std::nullopt, *cubit_, [this](const ShopChoice& c) { select(c.shopId); });
      listSlot_->addWidget(list_);
    }
  }
  create_->setVisible(!selected);
  create_->setEnabled(!shop.busy);
  setButtonText(create_, t.createShop());
  // Needs both a selected shop and at least one line; an empty block would still take up the
  // column's spacing.
  lines_->setVisible(selected && linesLayout_->count() > 0);
  shopActions_->setVisible(selected);
  setButtonText(members_, t.members());
  // With one shop there is nothing to change to, so the button appears from two shops on.
  changeShop_->setVisible(selected && session.shops.size() > 1);
  setButtonText(changeShop_, t.changeShop());
  error_->setVisible(shop.error.has_value());
  if (shop.error) error_->setText(syncErrorText(t, *shop.error));
  setButtonText(signOut_, t.signOut());
  delete_->setText(t.deleteAccount());
}

QCoro::Task<> AccountSection::signIn() {
  // The panel may be destroyed while the login is open; this pointer is then null and the snack is
  // left out.
  QPointer<AccountSection> self(this);
  try {
    // Without a login screen set in the factory the click does nothing.
    if (!gen_.screens().showLogin) co_return;
    auto task = gen_.screens().showLogin(this, gen_);
    const bool done = co_await std::move(task);
    if (self && done) showSnack(self, l10nOf(self).signedIn());
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "sign-in failed:" << e.what();
  }
}

QCoro::Task<> AccountSection::createShop() {
  // Repeats the check behind the disabled button, so a click that arrives while a call is running
  // opens no sheet.
  if (!cubit_ || cubit_->state().busy) co_return;
  try {
    // The sheet works on the panel's own holder, so changes it makes there come back to refresh()
    // through the changed signal.
    auto task = showCreateShop(this, gen_, cubit_);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "the create-shop sheet failed:" << e.what();
  }
}

QCoro::Task<> AccountSection::members() {
  // This refers into the live sign-in state, which can change while the sheet is open, so it is
  // read only before the await.
  const auto& session = gen_.auth().state().session;
  ServerObjects* server = gen_.server();
  if (!session || !server) co_return;
  try {
    // Made anew for each opening and kept by this coroutine until the sheet has ended; unlike the
    // shop holder, the panel does not store it.
    auto cubit = std::make_shared<MembersCubit>(*server->shops);
    auto task = showMembers(this, cubit, *session);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "the members sheet failed:" << e.what();
  }
}

QCoro::Task<> AccountSection::changeShop() {
  const auto& session = gen_.auth().state().session;
  if (!cubit_ || !session) co_return;
  try {
    auto task = showChangeShop(this, cubit_, *session);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "the change-shop sheet failed:" << e.what();
  }
}

QCoro::Task<> AccountSection::deleteAccount() {
  try {
    // The procedure lives on the window: this panel goes with the sign-out that deletion brings.
    auto task = showDeleteAccount(this, gen_);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "account deletion failed:" << e.what();
  }
}

// The id is taken by value: the caller passes it from a list entry, and the list may be deleted
// while this coroutine is suspended.
QCoro::Task<> AccountSection::select(QString shopId) {
  // Held here: choosing the shop lets the gate take this panel down while the call ends.
  std::shared_ptr<ShopCubit> cubit = cubit_;
  // A second choice made while a call is running is dropped, not queued.
  if (!cubit || cubit->state().busy) co_return;
  try {
    auto task = cubit->select(shopId);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "selecting a shop failed:" << e.what();
  }
}

QCoro::Task<> AccountSection::signOut() {
  // Set before the first await, the flag makes further clicks do nothing while the question is
  // open or the call is running.
  if (signingOut_) co_return;
  signingOut_ = true;
  QPointer<AccountSection> self(this);
  // Held: signing out takes this panel down while the call ends; a reopen meanwhile takes the
  // generation.
  QPointer<BookGeneration> gen(&gen_);
  try {
    const AppLocalizations& t = l10nOf(this);
    auto asked = confirmAction(this, t.signOut(), t.signOutQuestion());
    const bool yes = co_await std::move(asked);
    // If the panel went away while the question was open, nobody is signed out, even when the
    // answer was yes.
    if (!self) co_return;
    // The generation is checked apart from the panel, since it may have been replaced or its
    // sign-in holder closed during the question.
    if (yes && gen && !gen->auth().isClosed()) {
      auto task = gen->auth().signOut();
      co_await std::move(task);
    }
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "sign-out failed:" << e.what();
  }
  // Reached after a no, a finished call and a caught failure alike, so the button works again; the
  // early return above skips it only when the panel and its flag are gone.
  if (self) signingOut_ = false;
}

void AccountSection::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
