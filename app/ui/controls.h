#pragma once
// Small display controls shared by the screens: amounts, balances, cards, rows, chips, keys and
// date inputs, all drawn in the theme's colours and text styles.
#include <QAbstractButton>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "l10n/format.h"
#include "ui/theme.h"

class QPushButton;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;

namespace kestrava {

struct Item;
class LocaleCubit;
class PeriodCubit;

// The format context (language and unit words) of a place in the window.
format::FormatContext fmtOf(const QWidget* w);
// The item's name in the interface language of `w`.
QString itemName(const QWidget* w, const Item& item);

// A pill button of the theme: kind "filled", "outlined", "text", "tonal", "fab" or "fabLight".
QPushButton* makeButton(const QString& text, const char* kind, const QString& key = QString());

// Emits a long press after a hold; a held press is then not also a click.
class LongPress : public QObject {
  Q_OBJECT
 public:
  explicit LongPress(QWidget* target);
 signals:
  void longPressed();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* target_;
  QTimer* timer_;
  bool fired_ = false;
};

// `money` of an amount on one line, shrunk (never enlarged) to the width it is given.
class AmountText : public QLabel {
  Q_OBJECT
 public:
  explicit AmountText(int64_t paise, QColor colour = QColor(),
                      theme::TextStyle style = theme::TextStyle::headlineSmall,
                      Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);
  void setAmount(int64_t paise);
  int64_t amount() const { return paise_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fit();
  int64_t paise_;
  QFont base_;
};

class BalanceText : public QWidget {
  Q_OBJECT
 public:
  explicit BalanceText(int64_t balance, bool large = false, QWidget* parent = nullptr);
  void setBalance(int64_t balance);
  QString amountText() const;
  QString wordText() const;
  QColor colour() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  int64_t balance_;
  bool large_;
  QLabel* amount_;
  QLabel* word_;
};

// A white card with round corners and an outline; taps and long presses cover the whole card.
class AppCard : public QFrame {
  Q_OBJECT
 public:
  explicit AppCard(QWidget* child = nullptr, int padding = 16, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  void setTappable(bool on);
 signals:
  void tapped();
  void longPressed();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QVBoxLayout* body_;
  bool tappable_ = false;
  bool longFired_ = false;
};

struct ListRowParts {
  std::optional<char16_t> icon;  // needed when no leading view is given
  QWidget* leading = nullptr;
  QColor iconColour;
  QString title;
  QWidget* codeTag = nullptr;
  QWidget* subtitle = nullptr;
  QWidget* trailing = nullptr;
  QMargins padding = QMargins(16, 8, 16, 8);
  bool dense = false;
};

// One row of a list: leading icon or view, title with an optional code tag, subtitle, trailing.
class ListRow : public QWidget {
  Q_OBJECT
 public:
  explicit ListRow(ListRowParts parts, QWidget* parent = nullptr);
  QLabel* title() const { return title_; }
 signals:
  void tapped();
  void longPressed();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QLabel* title_;
  bool longFired_ = false;
};

class RoundIcon : public QWidget {
  Q_OBJECT
 public:
  RoundIcon(char16_t glyph, int diameter, QColor colour = QColor(), QWidget* parent = nullptr);
  QSize sizeHint() const override { return {diameter_, diameter_}; }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t glyph_;
  int diameter_;
  QColor colour_;
};

class StatTile : public AppCard {
  Q_OBJECT
 public:
  StatTile(const QString& label, int64_t paise, char16_t glyph, QColor colour, bool large = false,
           bool compact = false, QWidget* parent = nullptr);
  AmountText* amountText() const { return amount_; }

 private:
  AmountText* amount_;
};

// "No entries yet".
class EmptyState : public QLabel {
  Q_OBJECT
 public:
  explicit EmptyState(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;
};

// A card holding EmptyState, inside the caller's outer spacing.
QWidget* sliverEmptyCard(QMargins outer = QMargins(20, 0, 20, 0));

class ListHint : public QLabel {
  Q_OBJECT
 public:
  explicit ListHint(std::optional<QString> text = std::nullopt, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  std::optional<QString> text_;
};

class DayHeader : public QLabel {
  Q_OBJECT
 public:
  explicit DayHeader(const QString& text, QWidget* parent = nullptr);
};

class CodeTag : public QLabel {
  Q_OBJECT
 public:
  CodeTag(const QString& code, bool outlined = false, QWidget* parent = nullptr);
  // No tag (null) when the item has no code.
  static CodeTag* of(const Item& item);
};

class RoundLetter : public QWidget {
  Q_OBJECT
 public:
  explicit RoundLetter(const QString& name, QWidget* parent = nullptr);
  // The first user-perceived character in upper case, "?" for an empty name.
  static QString letterOf(const QString& name);
  QString letter() const { return letter_; }
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString letter_;
};

// A stadium-shaped chip: ink when selected, light fill otherwise.
class PillChip : public QAbstractButton {
  Q_OBJECT
 public:
  PillChip(const QString& label, bool selected = false, std::optional<char16_t> glyph = std::nullopt,
           std::optional<QString> codeTag = std::nullopt, QWidget* parent = nullptr);
  void setSelected(bool on);
  bool isSelected() const { return selected_; }
  void setLabel(const QString& label);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool selected_;
  std::optional<char16_t> glyph_;
  std::optional<QString> codeTag_;
};

// Chips in two rows (even positions above, odd below) that scroll together sideways.
class TwoRowChips : public QScrollArea {
  Q_OBJECT
 public:
  explicit TwoRowChips(const std::vector<QWidget*>& chips, QWidget* parent = nullptr);
  QHBoxLayout* row(int i) const { return i == 0 ? row0_ : row1_; }

 private:
  QHBoxLayout* row0_;
  QHBoxLayout* row1_;
};

class KeypadKey : public QAbstractButton {
  Q_OBJECT
 public:
  KeypadKey(const QString& text, bool dark = false, std::optional<char16_t> glyph = std::nullopt,
            QWidget* parent = nullptr);
  QSize sizeHint() const override { return {72, 56}; }
 signals:
  void longPressed();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool dark_;
  std::optional<char16_t> glyph_;
};

// "Round off +₹2" (roundOffLine), "Round off reset" (roundOffReset), or nothing.
class RoundOffLine : public QLabel {
  Q_OBJECT
 public:
  RoundOffLine(int64_t roundOff, bool reset, theme::TextStyle style = theme::TextStyle::labelMedium,
               QWidget* parent = nullptr);
  void setValues(int64_t roundOff, bool reset);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  int64_t roundOff_;
  bool reset_;
};

// "Rest ₹x" with the Round off / Pending choice of a short payment.
class RestChoice : public QScrollArea {
  Q_OBJECT
 public:
  RestChoice(int64_t rest, bool pending, std::function<void(bool)> onChoice, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  int64_t rest_;
  bool pending_;
  QLabel* label_;
  PillChip* roundOff_;
  PillChip* pendingChip_;
};

// A tappable date input; a picked day keeps the time of day of the moment it was picked.
class DateField : public QFrame {
  Q_OBJECT
 public:
  DateField(const QDateTime& date, std::function<void(const QDateTime&)> onChange, QWidget* parent = nullptr);
  void setDate(const QDateTime& date);
  QDateTime date() const { return date_; }
  // Opens the date picker; the answer arrives through the change action.
  void openPicker();
  // The picked day at the hour, minute and second of `now` (milliseconds 0).
  static QDateTime pickedAt(const QDate& day, const QDateTime& now);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QCoro::Task<> pick();
  void refresh();
  QDateTime date_;
  std::function<void(const QDateTime&)> onChange_;
  QLabel* label_;
  QLabel* value_;
};

// The other language's own name; a tap toggles the interface language.
class LanguageChip : public PillChip {
  Q_OBJECT
 public:
  explicit LanguageChip(LocaleCubit& locale, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QPointer<LocaleCubit> locale_;
};

// The report-period chips, with the range as a caption below for week, month and picked dates.
class PeriodBar : public QWidget {
  Q_OBJECT
 public:
  explicit PeriodBar(PeriodCubit& period, QMargins outer = QMargins(20, 0, 20, 0), QWidget* parent = nullptr);
  QLabel* caption() const { return caption_; }
  // Opens the range picker; a picked range goes to the holder.
  void pickRange();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  QCoro::Task<> pick();
  void refresh();
  QPointer<PeriodCubit> period_;
  std::vector<PillChip*> chips_;
  QLabel* caption_;
};

}  // namespace kestrava
