#pragma once
// A row of equally wide buttons that stacks them, one under the other at full width, once the
// width no longer holds every button's whole text side by side.
#include <QLayout>
#include <QList>
#include <QPushButton>

namespace kestrava::settings {

class ButtonRowLayout : public QLayout {
 public:
  // equal: side by side in equal shares, stacked at full width.
  // lead: the first item takes what the others leave; stacked, each keeps its own width.
  // fields: as equal, but measured by the items' minimum widths (fields that shrink well).
  enum class Mode { equal, lead, fields };
  explicit ButtonRowLayout(QWidget* parent = nullptr, Mode mode = Mode::equal);
  ~ButtonRowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  // Whether the buttons sit side by side at that outer width.
  bool sideBySide(int width) const;

 private:
  QList<QLayoutItem*> shown() const;
  int gap() const;
  static int heightAt(QLayoutItem* item, int width);
  int need(QLayoutItem* item) const;

  Mode mode_;
  QList<QLayoutItem*> items_;
};

// A button whose text is shortened with "…" (the whole text then in its tooltip) when the width
// it is given cannot hold all of it; its texts are set with setFullText.
class FitButton : public QPushButton {
 public:
  explicit FitButton(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  QString fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fit();

  QString full_;
};

}  // namespace kestrava::settings
