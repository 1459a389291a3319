/*
 * Draws a receipt's picture lines as one-bit rasters and hands them to the encoder together with
 * the lines. The right text is laid out first, because its width decides how much room the wrapped
 * left text gets. Both are painted black on white, copied into a packed RGBA buffer, reduced to a
 * raster and trimmed.
 */
#include "ui/printing/receipt_rasterizer.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "printing/escpos_encoder.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

constexpr int kRightGap = 12;
constexpr int kNarrowestLeft = 128;

Qt::Alignment alignmentOf(ReceiptAlign a) {
  switch (a) {
    case ReceiptAlign::left:
      return Qt::AlignLeft;
    case ReceiptAlign::center:
      return Qt::AlignHCenter;
    case ReceiptAlign::right:
      return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

// Lays the text out in lines of `width` (one unlimited line when width < 0); answers the height.
qreal layOut(QTextLayout& layout, qreal width) {
  layout.beginLayout();
  qreal y = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width < 0 ? 1e6 : width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

QFont receiptFont(const ImageLine& line) {
  theme::loadFonts();
  QFont f;
  f.setFamilies(theme::fontFamilies());
  // Size and weight are chosen apart: big outranks large for the size but plays no part in the
  // weight, so a big, bold line that is not large gets 40 pixels at weight 700.
  f.setPixelSize(line.big ? 40 : line.large ? 26 : 21);
  const int weight = line.large ? (line.bold ? 800 : 600) : (line.bold ? 700 : 500);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

Raster rasterize(const ImageLine& line) {
  const QFont font = receiptFont(line);
  QTextOption ltr;
  ltr.setTextDirection(Qt::LeftToRight);
  ltr.setWrapMode(QTextOption::NoWrap);

  QTextLayout right(QString::fromStdString(line.right), font);
  qreal rightWidth = 0;
  qreal rightHeight = 0;
  int leftWidth = kPrintDots;
  if (!line.right.empty()) {
    right.setTextOption(ltr);
    rightHeight = layOut(right, -1);
    rightWidth = right.lineAt(0).naturalTextWidth();
    // With 384 dots, a right text 100.2 wide takes 101 and leaves 384 - 101 - 12 = 271 for the
    // left; one 300 wide would leave 72, which is raised to 128.
    leftWidth = std::max(kNarrowestLeft, kPrintDots - int(std::ceil(rightWidth)) - kRightGap);
  }

  QTextLayout left(QString::fromStdString(line.text), font);
  QTextOption wrap;
  wrap.setTextDirection(Qt::LeftToRight);
  wrap.setAlignment(alignmentOf(line.align));
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  left.setTextOption(wrap);
  const qreal leftHeight = layOut(left, leftWidth);

  const int rows = int(std::ceil(std::max(leftHeight, rightHeight)));
  // Two empty texts can give no height; an empty raster is returned before an image without rows
  // is made.
  if (rows <= 0) return Raster{kRasterWidthBytes, 0, {}};

  QImage image(kPrintDots, rows, QImage::Format_RGBA8888);
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&image);
    p.setPen(Qt::black);
    left.draw(&p, QPointF(0, 0));
    if (!line.right.empty()) right.draw(&p, QPointF(kPrintDots - rightWidth, 0));
  }
  std::vector<uint8_t> rgba(size_t(rows) * kPrintDots * 4);
  // Copied row by row, so the buffer is packed whatever the image's bytes per line.
  for (int y = 0; y < rows; ++y) {
    std::copy_n(image.constScanLine(y), kPrintDots * 4, rgba.begin() + std::ptrdiff_t(y) * kPrintDots * 4);
  }
  return trimRaster(rasterFromRgba(rgba.data(), rows), lineMargin(line.large));
}

QByteArray receiptBytes(const std::vector<PrintLine>& lines) {
  RasterMap rasters;
  for (const PrintLine& line : lines) {
    if (auto image = std::get_if<ImageLine>(&line)) {
      // Checked first because emplace's arguments are evaluated even for a key already there,
      // which would draw a repeated line again.
      if (!rasters.contains(*image)) rasters.emplace(*image, rasterize(*image));
    }
  }
  return encodeReceipt(lines, rasters);
}

}  // namespace kestrava
