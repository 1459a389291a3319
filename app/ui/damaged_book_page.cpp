/*
 * Turns an error from opening the book into a report, and shows that report as a page with a Close
 * button and an optional restore. damageReportOf fills the report, the constructor builds the
 * widgets with empty texts, and refresh writes the texts from the stored report, at construction
 * and at each language change. The restore button stays hidden until offerRestore hands over
 * something to run.
 */
#include "ui/damaged_book_page.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/book_errors.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/message_page.h"
#include "ui/theme.h"

namespace kestrava {

// A false result means the error is not one for this page. An error of another type leaves `out`
// untouched, but a BookOpenError of another kind has already reset it, so `out` is to be read only
// after true.
bool damageReportOf(const std::exception& error, const QString& bookPath, BookDamageReport& out) {
  const auto* b = dynamic_cast<const BookOpenError*>(&error);
  if (!b) return false;
  out = BookDamageReport{};
  out.bookPath = bookPath;
  switch (b->kind()) {
    case BookOpenError::Kind::damaged:
      out.found = BookDamageReport::Found::atOpening;
      return true;
    case BookOpenError::Kind::strayJournal:
      out.found = BookDamageReport::Found::strayJournal;
      out.bookIntact = b->bookIntact;
      out.setAside = QString::fromStdString(b->setAside);
      out.safetyCopy = QString::fromStdString(b->safetyCopy);
      return true;
    default:
      return false;
  }
}

DamagedBookPage::DamagedBookPage(BookDamageReport report, QWidget* parent)
    : QWidget(parent), report_(std::move(report)) {
  setObjectName(QStringLiteral("bookDamaged"));
  setProperty("page", true);
  // A QWidget subclass paints a style sheet background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground);
  auto* col = centredMessageColumn(this);
  auto* icon = new QLabel;
  icon->setPixmap(icons::pixmap(icons::warning, theme::error, 48));
  col->addWidget(icon, 0, Qt::AlignLeft);
  title_ = messageText(QStringLiteral("bookDamagedTitle"), theme::TextStyle::headlineSmall);
  message_ = messageText(QStringLiteral("bookDamagedMessage"), theme::TextStyle::bodyLarge);
  advice_ = messageText(QStringLiteral("bookDamagedAdvice"), theme::TextStyle::bodyLarge);
  files_ = messageText(QStringLiteral("bookDamagedFiles"), theme::TextStyle::bodySmall, QString(), theme::muted);
  files_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(title_);
  col->addWidget(message_);
  col->addWidget(advice_);
  col->addWidget(files_);
  close_ = makeButton(QString(), "filled", QStringLiteral("bookDamagedClose"));
  close_->setMinimumHeight(48);
  connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
  restore_ = makeButton(QString(), "outlined", QStringLiteral("bookRestoreBackup"));
  restore_->setMinimumHeight(48);
  restore_->hide();
  // The callback is looked up at the click, so a later offerRestore replaces what the button runs.
  connect(restore_, &QPushButton::clicked, this, [this] {
    if (startRestore_) startRestore_();
  });
  // Close is on the keyboard at once; the restore is one Tab away.
  setFocusProxy(close_);
  col->addSpacing(8);
  // Side by side where they fit, else one under the other.
  auto* buttons = new FlowLayout(nullptr, 12);
  buttons->addWidget(close_);
  buttons->addWidget(restore_);
  col->addLayout(buttons);
  // refresh writes to the labels and both buttons, so it has to come after all of them are made.
  refresh();
}

// An empty function hides the button again.
void DamagedBookPage::offerRestore(std::function<void()> start) {
  startRestore_ = std::move(start);
  restore_->setVisible(static_cast<bool>(startRestore_));
}

void DamagedBookPage::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

// Close takes the focus each time the page is shown, not just the first time.
void DamagedBookPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  close_->setFocus(Qt::OtherFocusReason);
}

// The file list starts with the book and ends with its folder. A stray journal can add lines
// between: with a damaged book, a safety copy and a side file the label has four lines, in the
// order book, safety copy, side file, folder. The safety copy is listed only when the book is not
// intact, and empty paths are left out.
void DamagedBookPage::refresh() {
  const AppLocalizations& t = l10nOf(this);
  title_->setText(t.bookDamagedTitle());
  close_->setText(t.close());
  restore_->setText(t.restoreABackup());
  QStringList files;
  files << t.bookFileLabel() + QLatin1Char(' ') + report_.bookPath;
  switch (report_.found) {
    case BookDamageReport::Found::atOpening:
      message_->setText(t.bookDamagedAtOpening());
      advice_->setText(t.bookDamagedRestoreAdvice());
      break;
    case BookDamageReport::Found::whileOpen:
      message_->setText(t.bookDamagedWhileOpen());
      advice_->setText(t.bookDamagedRestoreAdvice());
      break;
    case BookDamageReport::Found::strayJournal:
      if (report_.bookIntact) {
        message_->setText(t.bookStrayJournalFound());
        advice_->setText(t.bookStrayJournalRestart());
      } else {
        message_->setText(t.bookStrayJournalDamagedBefore());
        advice_->setText(t.bookDamagedRestoreAdvice());
        if (!report_.safetyCopy.isEmpty()) files << t.bookSafetyCopyLabel() + QLatin1Char(' ') + report_.safetyCopy;
      }
      if (!report_.setAside.isEmpty()) files << t.bookSetAsideLabel() + QLatin1Char(' ') + report_.setAside;
      break;
  }
  files << t.backupsFolderLabel() + QLatin1Char(' ') +
               QDir::toNativeSeparators(QFileInfo(report_.bookPath).absolutePath());
  files_->setText(files.join(QLatin1Char('\n')));
}

}  // namespace kestrava
