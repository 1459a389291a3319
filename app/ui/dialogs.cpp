/*
 * Decides from the window's size how forms are shown, and runs the sheets and questions as
 * coroutines. A question builds a box, shows it in an Overlay, wires its buttons to finish or
 * dismiss, and resumes when Overlay::answer delivers a QVariant; an invalid one means that nothing
 * was chosen. confirmAction is the yes/no question the more special ones are built on, and several
 * of those return true at once when there is nothing to ask. showEntryActions leads on to
 * confirmAndDelete when its delete row is tapped.
 */
#include "ui/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "domain/ledger_math.h"
#include "domain/rows.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/controls/list_row.h"
#include "ui/controls/widget_format.h"
#include "ui/dialog_box.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/save_keys.h"
#include "ui/theme.h"

namespace kestrava {

// The shorter side decides, so turning the window changes nothing: 1000 x 639 and 639 x 1000 both
// count as a phone, 700 x 640 does not.
bool isPhoneSize(QSize s) {
  if (!s.isValid()) return false;
  return std::min(s.width(), s.height()) < 640;
}
bool isWideSize(QSize s) { return s.isValid() && s.width() >= kWideWidth; }
// Both limits must hold: 960 x 680 just fits, while 1200 x 679 fails on its height.
bool purchasePanelFitsSize(QSize s) { return s.isValid() && s.width() >= 960 && s.height() >= 680; }

// A null widget gives an invalid QSize, to which the three size checks above answer false.
static QSize windowSize(const QWidget* c) { return c ? c->window()->size() : QSize(); }

bool isPhone(const QWidget* c) { return isPhoneSize(windowSize(c)); }
bool isTablet(const QWidget* c) {
  (void)isPhone(c);
  return false;
}
bool usesKeypadEntry(const QWidget* c) { return isPhone(c) || isTablet(c); }
bool isWide(const QWidget* c) { return isWideSize(windowSize(c)); }
bool purchasePanelFits(const QWidget* c) { return purchasePanelFitsSize(windowSize(c)) && !isTablet(c); }

// The width is read once, at opening, and picks margins, handle and placement together; resizing
// the window later does not run this choice again. The answer is handed on as it comes, so the
// caller has to allow for an invalid QVariant.
QCoro::Task<QVariant> showFormSheet(QWidget* context, QWidget* form) {
  const bool wide = isWide(context);
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("formSheetFrame"));
  auto* l = new QVBoxLayout(frame);
  if (wide) {
    l->setContentsMargins(24, 24, 24, 24);
  } else {
    l->setContentsMargins(20, 8, 20, 24);
    auto* handle = new QFrame;
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: #E4E6EA; border-radius: 2px;"));
    l->addWidget(handle, 0, Qt::AlignHCenter);
  }
  l->addWidget(form);
  // A form that keeps its buttons below its own scrolling rows goes on the panel as it is; any
  // other scrolls whole, and grows with its content all the same.
  QWidget* content = frame;
  if (!form->findChild<SheetBody*>()) content = new SheetBody(frame);
  Overlay* o =
      Overlay::show(context, content, wide ? Overlay::Placement::dialog : Overlay::Placement::bottomSheet, 520);
  o->setObjectName(wide ? QStringLiteral("formDialog") : QStringLiteral("formBottomSheet"));
  co_return co_await Overlay::answer(o);
}

// Works from a widget inside the form and gives showFormSheet its result. Where no overlay is
// found, the call does nothing.
void closeFormSheet(QWidget* inside, const QVariant& answer) {
  if (Overlay* o = Overlay::of(inside)) o->finish(answer);
}

// An alert without a title: the message, then the buttons at the end.
static Overlay* showAlert(QWidget* context, const QString& message, const std::vector<QPushButton*>& buttons) {
  QLabel* text = dialogText(message, theme::TextStyle::bodyLarge, QStringLiteral("alertMessage"));
  return showQuestion(context, QStringLiteral("alertDialog"), text, {buttons});
}

// The texts are taken by value because the coroutine suspends: its frame keeps its own copies
// while the question is open. The ok button gives true; cancel and an invalid answer both give
// false. The focus starts on ok unless focusCancel is set.
QCoro::Task<bool> confirmAction(QWidget* context, QString actionLabel, QString message,
                                std::optional<QString> cancelLabel, bool focusCancel) {
  const AppLocalizations& t = l10nOf(context);
  QPushButton* cancel = makeButton(cancelLabel.value_or(t.cancel()), "text", QStringLiteral("confirmCancel"));
  QPushButton* ok = makeButton(actionLabel, "filled", QStringLiteral("confirmOk"));
  Overlay* o = showAlert(context, message, {cancel, ok});
  QObject::connect(cancel, &QPushButton::clicked, o, [o] { o->finish(false); });
  QObject::connect(ok, &QPushButton::clicked, o, [o] { o->finish(true); });
  (focusCancel ? cancel : ok)->setFocus();
  const QVariant v = co_await Overlay::answer(o);
  co_return v.isValid() && v.toBool();
}

QCoro::Task<bool> confirmDelete(QWidget* context) {
  const AppLocalizations& t = l10nOf(context);
  co_return co_await confirmAction(context, t.deleteLabel(), t.deleteThisEntry());
}

// Returns the first date that `counted` accepts in the order of the list, which need not be the
// earliest, and skips empty entries. Without a match, or with an empty function, the result is
// nullopt and confirmCounted goes ahead without asking.
static std::optional<QDate> firstCounted(const std::vector<std::optional<QDate>>& dates, const CountedFn& counted) {
  if (!counted) return std::nullopt;
  for (const auto& d : dates) {
    if (d && counted(*d)) return d;
  }
  return std::nullopt;
}

static QString dateText(const QWidget* context, const QDate& d) {
  return format::fmtDate(fmtOf(context), DateTime::local(d.year(), d.month(), d.day()));
}

QCoro::Task<bool> confirmCounted(QWidget* context, std::vector<std::optional<QDate>> dates, CountedFn counted) {
  const auto day = firstCounted(dates, counted);
  if (!day) co_return true;
  const AppLocalizations& t = l10nOf(context);
  co_return co_await confirmAction(context, t.change(), t.cashCountedChange(dateText(context, *day)));
}

// Only a round-off that bigRoundOff picks out leads to a question; any other returns true at once.
QCoro::Task<bool> confirmRoundOff(QWidget* context, int64_t roundOff) {
  if (!bigRoundOff(roundOff)) co_return true;
  const AppLocalizations& t = l10nOf(context);
  co_return co_await confirmAction(context, t.save(), t.roundOffSaveAnyway(format::signedMoney(roundOff)));
}

// Wanting exactly what is there passes without a question: 5 kg out of 5 kg returns true, 6 kg out
// of 5 kg asks.
QCoro::Task<bool> confirmOverStock(QWidget* context, Item item, double stockKg, double wantedKg) {
  const auto stock = grams(stockKg);
  const auto wanted = grams(wantedKg);
  // Quantities beyond the gram range cannot be compared; ask rather than let them through.
  if (stock && wanted && *wanted <= *stock) co_return true;
  const AppLocalizations& t = l10nOf(context);
  const QString s = format::stockKg(fmtOf(context), stockKg);
  co_return co_await confirmAction(context, t.saveAnyway(), t.onlyInStock(s, itemName(context, item)));
}

// A blocked reason comes before all else: it is shown with a single ok button, and deleteAction
// does not run whatever the answer is.
QCoro::Task<> confirmAndDelete(QWidget* context, std::optional<QString> blockedReason,
                               std::function<QCoro::Task<>()> deleteAction, std::optional<QDate> date,
                               CountedFn counted) {
  const AppLocalizations& t = l10nOf(context);
  if (blockedReason) {
    QPushButton* ok = makeButton(t.ok(), "filled", QStringLiteral("confirmOk"));
    Overlay* o = showAlert(context, *blockedReason, {ok});
    QObject::connect(ok, &QPushButton::clicked, o, [o] { o->finish(true); });
    co_await Overlay::answer(o);
    co_return;
  }
  bool yes = false;
  // One question is asked, not two: on a counted day its text names the date in place of the plain
  // delete question. Without a date or a `counted` function the plain one is used.
  if (date && counted && counted(*date)) {
    yes = co_await confirmAction(context, t.deleteLabel(), t.cashCountedChange(dateText(context, *date)));
  } else {
    yes = co_await confirmDelete(context);
  }
  if (yes && deleteAction) co_await deleteAction();
}

QCoro::Task<> showEntryActions(QWidget* context, std::function<QCoro::Task<>()> deleteAction,
                               std::function<void()> editAction, std::optional<QString> blockedReason,
                               std::optional<QDate> date, std::function<void()> onSelect, CountedFn counted) {
  // The screen can be destroyed while the sheet is open. The QPointer then turns null, and the
  // check after the wait stops before a dead widget is used.
  QPointer<QWidget> screen(context);
  const AppLocalizations& t = l10nOf(context);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("entryActions"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(8, 12, 8, 16);
  auto addRow = [&](char16_t glyph, const QString& title, const QString& key) {
    ListRowParts parts;
    parts.icon = glyph;
    parts.title = title;
    parts.dense = true;
    auto* row = new ListRow(parts);
    row->setObjectName(key);
    col->addWidget(row);
    return row;
  };
  ListRow* select = onSelect ? addRow(icons::checkCircle, t.select(), QStringLiteral("selectBill")) : nullptr;
  ListRow* edit = addRow(icons::edit, t.edit(), QStringLiteral("entryEdit"));
  ListRow* del = addRow(icons::remove, t.deleteLabel(), QStringLiteral("entryDelete"));
  Overlay* o = Overlay::show(context, box, Overlay::Placement::bottomSheet, 640);
  if (select) {
    // Select uses dismiss and not finish, because the answers true and false already stand for
    // edit and delete.
    QObject::connect(select, &ListRow::tapped, o, [o, onSelect] {
      o->dismiss();
      onSelect();
    });
  }
  QObject::connect(edit, &ListRow::tapped, o, [o] { o->finish(true); });
  QObject::connect(del, &ListRow::tapped, o, [o] { o->finish(false); });
  std::vector<QWidget*> rows;
  for (QWidget* r : {static_cast<QWidget*>(select), static_cast<QWidget*>(edit), static_cast<QWidget*>(del)})
    if (r) rows.push_back(r);
  arrowKeysMove(box, rows);
  const QVariant v = co_await Overlay::answer(o);
  // Validity has to be tested before toBool: an invalid QVariant converts to false, which here
  // means delete.
  if (!v.isValid() || !screen || !screen->isVisible()) co_return;
  if (v.toBool()) {
    if (editAction) editAction();
  } else {
    co_await confirmAndDelete(screen, blockedReason, deleteAction, date, counted);
  }
}

// Moves the focus between rows with Up and Down, passing over hidden and disabled ones and
// stopping at either end. With three rows, the focus on the first and the second hidden, Down goes
// to the third.
void arrowKeysMove(QWidget* sheet, std::vector<QWidget*> rows) {
  auto step = [sheet, rows](int by) {
    const QWidget* focus = sheet->window()->focusWidget();
    // -1 means that no row holds the focus: Down then starts at row 0, while Up begins at -2 and
    // does nothing. A row also counts as focused when a widget inside it has the focus.
    int i = -1;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k)
      if (rows[k] == focus || rows[k]->isAncestorOf(focus)) i = k;
    for (int k = i + by; k >= 0 && k < static_cast<int>(rows.size()); k += by) {
      if (rows[k]->isVisible() && rows[k]->isEnabled()) {
        rows[k]->setFocus(by > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
      }
    }
  };
  // The shortcuts belong to the sheet and are deleted with it; they act only while the focus is on
  // the sheet or a widget within it.
  new QShortcut(
      QKeySequence(Qt::Key_Down), sheet, sheet, [step] { step(1); }, Qt::WidgetWithChildrenShortcut);
  new QShortcut(
      QKeySequence(Qt::Key_Up), sheet, sheet, [step] { step(-1); }, Qt::WidgetWithChildrenShortcut);
}

// The returned function gives an error text, or nullopt when the input is fine; blank input fails
// only if `required` is set. It holds a pointer to the localizations, which must therefore outlive
// it.
Validator numberValidator(const QWidget* context, bool allowNegative, bool money, bool required) {
  const AppLocalizations* t = &l10nOf(context);
  return [t, allowNegative, money, required](const QString& text) -> std::optional<QString> {
    if (text.trimmed().isEmpty()) {
      if (required) return t->required();
      return std::nullopt;
    }
    // Field texts never take exponents, "inf" or "nan", nor values past the field limits.
    std::optional<double> value;
    if (money) {
      // The amount is turned into a double only so that both branches can share the sign check
      // below; the value itself is not returned.
      const auto p = forms::readMoney(text);
      if (p) value = static_cast<double>(*p);
    } else {
      value = forms::readNumber(text);
    }
    if (!value) return t->enterValidNumber();
    if (*value < 0 && !allowNegative) return t->enterValidNumber();
    return std::nullopt;
  };
}

// The result has three forms: nullopt when the dialog was left without an answer, an AmountAnswer
// without an amount for the clear button, and one with the amount after a save. The clear button
// exists only when clearLabel is given.
QCoro::Task<std::optional<AmountAnswer>> askAmount(QWidget* context, std::optional<int64_t> initial, QString fieldId,
                                                   QString label, std::optional<QString> clearLabel,
                                                   std::optional<QString> clearKey) {
  const AppLocalizations& t = l10nOf(context);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("amountDialog"));
  QVBoxLayout* col = dialogColumn(box, 8);
  col->addWidget(dialogText(label, theme::TextStyle::labelMedium, QString(), false));
  auto* fieldRow = new QHBoxLayout;
  auto* prefix = new QLabel(QString::fromUtf8("₹ "));
  theme::apply(prefix, theme::TextStyle::bodyLarge);
  auto* field = new QLineEdit(initial ? format::moneyField(*initial) : QString());
  field->setObjectName(fieldId);
  field->setFont(theme::font(theme::TextStyle::bodyLarge));
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  fieldRow->addWidget(prefix);
  fieldRow->addWidget(field, 1);
  col->addLayout(fieldRow);
  auto* error = new QLabel;
  error->setObjectName(QStringLiteral("amountError"));
  theme::apply(error, theme::TextStyle::bodySmall, theme::error);
  error->setWordWrap(true);
  error->hide();
  col->addWidget(error);
  QPushButton* clear = clearLabel ? makeButton(*clearLabel, "text", clearKey.value_or(QString())) : nullptr;
  QPushButton* cancel = makeButton(t.cancel(), "text", QStringLiteral("amountCancel"));
  QPushButton* save = makeButton(t.save(), "filled", QStringLiteral("amountSave"));
  col->addSpacing(12);
  col->addLayout(dialogButtons({clear, cancel, save}));
  Overlay* o = Overlay::show(context, box, Overlay::Placement::dialog, 400);
  field->setFocus();
  field->selectAll();
  // Answers travel as a QVariant: -1 marks the clear button, else the paise as qlonglong in a list.
  auto ok = [o, field, error, t = &t] {
    const auto p = forms::readMoney(field->text());
    // Unreadable or negative text shows the error and keeps the dialog open; zero is accepted.
    if (!p || *p < 0) {
      error->setText(t->enterValidNumber());
      error->show();
      field->setProperty("invalid", true);
      // A style sheet rule that depends on a property is not applied again when the property
      // changes, so the field is unpolished and polished to pick up "invalid".
      field->style()->unpolish(field);
      field->style()->polish(field);
      return;
    }
    // The amount travels in a list of one, so that an empty list can stand for clear and 0 stays
    // an ordinary amount.
    o->finish(QVariantList{QVariant::fromValue<qlonglong>(*p)});
  };
  if (clear) QObject::connect(clear, &QPushButton::clicked, o, [o] { o->finish(QVariantList{}); });
  QObject::connect(cancel, &QPushButton::clicked, o, [o] { o->dismiss(); });
  QObject::connect(save, &QPushButton::clicked, o, ok);
  QObject::connect(field, &QLineEdit::returnPressed, o, ok);
  addSaveKeys(box, o, ok);
  const QVariant v = co_await Overlay::answer(o);
  if (!v.isValid()) co_return std::nullopt;
  const QVariantList list = v.toList();
  if (list.isEmpty()) co_return AmountAnswer{std::nullopt};
  co_return AmountAnswer{list.front().toLongLong()};
}

// With a current total of 10200 and an exact total of 10150, the field opens on 10200; the exact
// button returns 10150, a save returns the amount typed, and leaving the dialog returns nullopt.
QCoro::Task<std::optional<int64_t>> askFinalAmount(QWidget* context, int64_t currentTotal, int64_t exactTotal) {
  const AppLocalizations& t = l10nOf(context);
  const auto answer = co_await askAmount(context, currentTotal, QStringLiteral("finalAmount"), t.finalAmount(),
                                         t.exact(), QStringLiteral("exactButton"));
  if (!answer) co_return std::nullopt;
  if (!answer->amount) co_return exactTotal;
  co_return answer->amount;
}

}  // namespace kestrava
