#pragma once
// Whether an open sheet fits its window: its buttons lie whole inside the window and the sheet
// (not scrolled away with the rows, not on the sheet's edge), its rows scroll only once the sheet
// has grown as tall as the window lets it, and every scroll bar it shows has the theme's look, not
// the platform's default one with its arrow buttons.
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <string>
#include <vector>

#include "keyboard_walk.h"
#include "ui/overlay_host.h"

namespace kestrava::sheets {

// A scroll bar in the theme's look has no arrow buttons; the platform's default one has them.
inline bool themedBar(QScrollBar* bar) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_All;
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, bar);
  const QRect sub = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, bar);
  return add.isEmpty() && sub.isEmpty();
}

// The topmost open sheet of the window of `w`, or null.
inline Overlay* topSheet(const QWidget* w) {
  const auto open = openOverlays(w);
  return open.isEmpty() ? nullptr : open.back();
}

// Room kept between a sheet's buttons and its bottom edge.
inline constexpr int kButtonsAboveEdge = 12;

// What keeps the topmost sheet over `window` from fitting; empty when it fits.
inline std::vector<std::string> misfits(QWidget* window, const QStringList& buttons) {
  std::vector<std::string> out;
  Overlay* o = topSheet(window);
  if (!o) return {"no sheet is open"};
  const QRect panel(o->panel()->mapTo(window, QPoint(0, 0)), o->panel()->size());
  for (const QString& name : buttons) {
    QWidget* b = nullptr;
    for (QWidget* w : o->findChildren<QWidget*>(name))
      if (w->isVisible()) b = w;
    if (!b) {
      out.push_back(name.toStdString() + " is not shown");
      continue;
    }
    if (std::string cut = walk::notWhole(b); !cut.empty()) {
      out.push_back(cut);
      continue;
    }
    const int bottom = b->mapTo(window, QPoint(0, b->height() - 1)).y();
    if (bottom > panel.bottom() - kButtonsAboveEdge)
      out.push_back(name.toStdString() + " ends at " + std::to_string(bottom) + ", on the sheet's edge at " +
                    std::to_string(panel.bottom()));
  }
  // The rows scroll only when the sheet cannot grow: a dialog up to 24 px from the window's
  // edges, a bottom sheet up to the window's top.
  const int room = o->placement() == Overlay::Placement::dialog ? window->height() - 48 : window->height();
  for (QScrollArea* area : o->findChildren<QScrollArea*>(QStringLiteral("formSheetScroll"))) {
    QScrollBar* bar = area->verticalScrollBar();
    if (bar->isVisibleTo(window) && bar->maximum() > bar->minimum() && panel.height() < room - 1)
      out.push_back("the rows scroll by " + std::to_string(bar->maximum()) + " px in a sheet " +
                    std::to_string(panel.height()) + " high that could grow to " + std::to_string(room));
  }
  for (QScrollBar* bar : o->findChildren<QScrollBar*>()) {
    if (!bar->isVisibleTo(window) || bar->maximum() <= bar->minimum()) continue;
    if (!themedBar(bar)) {
      const QWidget* area = bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr;
      out.push_back("a default scroll bar on " + walk::nameOf(area));
    }
  }
  return out;
}

inline std::string joined(const std::vector<std::string>& faults) {
  std::string s;
  for (const std::string& f : faults) s += (s.empty() ? "" : "; ") + f;
  return s;
}

// Window sizes every sheet must fit: the usual one and the smallest the program allows.
inline const QSize kSheetSizes[] = {QSize(1280, 720), QSize(360, 600)};

}  // namespace kestrava::sheets
