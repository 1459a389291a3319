/*
 * Lays out a title that takes the free width and, to its right, a row of action widgets supplied
 * by the caller. Actions are appended in call order, so replacing them means calling
 * clearActions() before adding the new ones.
 */
#include "ui/purchase/entry_header.h"

#include <QHBoxLayout>
#include <QLabel>

#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/layout_tools.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"

namespace kestrava {

EntryHeader::EntryHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("entryHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 0);
  row->setSpacing(0);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("entryTitle"));
  theme::apply(title_, theme::TextStyle::titleLarge);
  // Ignoring the label's own width keeps a long title from forcing the panel wider.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  row->addLayout(actions_);
}

void EntryHeader::setTitle(const QString& title) { title_->setText(title); }
QString EntryHeader::title() const { return title_->text(); }

// The layout makes the header the parent of w, which then owns it.
void EntryHeader::addAction(QWidget* w) {
  actions_->addSpacing(8);
  actions_->addWidget(w);
}

void EntryHeader::clearActions() { emptyLayout(actions_); }

}  // namespace kestrava
