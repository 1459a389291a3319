/*
 * Shows how the book stands with the shop as one status text, plus an error text and two buttons
 * that appear only in the statuses that use them. All of it is rebuilt by refresh() from the link
 * cubit's state: once at construction, then at each change of that state or of the language. The
 * buttons alter nothing here themselves, so what a click leads to shows only once that state
 * changes.
 */
#include "ui/sync/book_link_line.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/book_link_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/icons.h"
#include "ui/screen_factory.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

// The buttons start without text because the closing refresh() fills it in. `gen` is kept by
// reference and must outlive this widget.
BookLinkLine::BookLinkLine(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("bookLinkLine"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(6);
  text_ = new QLabel;
  text_->setObjectName(QStringLiteral("bookLinkText"));
  text_->setWordWrap(true);
  theme::apply(text_, theme::TextStyle::bodySmall, theme::muted);
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("bookLinkError"));
  error_->setWordWrap(true);
  theme::apply(error_, theme::TextStyle::bodySmall, theme::error);
  useShopBook_ = makeButton(QString(), "outlined", QStringLiteral("useShopBookButton"));
  useShopBook_->setIcon(icons::icon(icons::swapHoriz, theme::ink, 18));
  tryAgain_ = makeButton(QString(), "outlined", QStringLiteral("tryAgainLinkButton"));
  tryAgain_->setIcon(icons::icon(icons::refresh, theme::ink, 18));
  col->addWidget(text_);
  col->addWidget(error_);
  col->addWidget(useShopBook_, 0, Qt::AlignLeft);
  col->addWidget(tryAgain_, 0, Qt::AlignLeft);
  connect(useShopBook_, &QPushButton::clicked, this, [this] {
    try {
      // The hook may be unset, and the click then does nothing. Whatever it throws is caught and
      // logged, as no exception may unwind into Qt from a slot.
      if (gen_.screens().askReplace) gen_.screens().askReplace(this, gen_);
    } catch (...) {
      qCWarning(lcUi) << "replace:" << currentExceptionText();
    }
  });
  connect(tryAgain_, &QPushButton::clicked, this, [this] {
    BookLinkCubit& link = gen_.bookLink();
    if (!link.isClosed()) link.check();
  });
  connect(&gen_.bookLink(), &StateHolderBase::changed, this, &BookLinkLine::refresh);
  refresh();
}

void BookLinkLine::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const BookLinkState& s = gen_.bookLink().state();
  setVisible(s.status != LinkStatus::off);
  // The optional parts are hidden first, so each case only turns on what it needs and nothing of
  // the previous status lingers.
  error_->setVisible(false);
  useShopBook_->setVisible(false);
  tryAgain_->setVisible(false);
  useShopBook_->setText(t.useShopBook());
  tryAgain_->setText(t.tryAgain());
  switch (s.status) {
    case LinkStatus::off:
      text_->clear();
      break;
    case LinkStatus::checking:
      text_->setText(t.checkingShopBook());
      break;
    case LinkStatus::linked:
      text_->setText(t.bookIsShopBook());
      break;
    case LinkStatus::needsReplace:
      text_->setText(t.bookNotShopBook());
      if (s.error) {
        error_->setText(syncErrorText(t, *s.error));
        error_->setVisible(true);
      }
      useShopBook_->setVisible(true);
      // Blocks a second click while the cubit is busy; the refresh after that enables the button
      // again.
      useShopBook_->setEnabled(!s.busy);
      break;
    case LinkStatus::waiting:
      // Joined without a separator, so any space between the two must come from the translation.
      text_->setText(t.bookNotLinkedYet() + syncErrorText(t, s.error.value_or(QString())));
      tryAgain_->setVisible(true);
      break;
  }
}

void BookLinkLine::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
