#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../../domain/receipt_example.h"
#include "../../printing/escpos_decoder.h"
#include "domain/receipt_print_lines.h"
#include "printing/print_texts.h"
#include "support/wait_for.h"
#include "ui/printing/receipt_rasterizer.h"

namespace kestrava {
namespace {

using test::DecodedLine;

// Inked columns of a raster: first and last, -1 when blank.
std::pair<int, int> rasterInkColumns(const Raster& r) {
  int first = -1, last = -1;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < kPrintDots; ++x) {
      if (r.dot(x, y)) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

Raster rasterOf(const DecodedLine& l) { return Raster{l.widthBytes, l.height, l.bytes}; }

// The receipt's pictures one under another, with a gap for every rule, as the paper would show them.
QImage paper(const std::vector<DecodedLine>& lines) {
  int height = 0;
  for (const auto& l : lines) height += l.kind == DecodedLine::picture ? l.height : 12;
  QImage img(kPrintDots, std::max(height, 1), QImage::Format_Grayscale8);
  img.fill(255);
  int top = 0;
  for (const auto& l : lines) {
    if (l.kind != DecodedLine::picture) {
      for (int x = 0; x < kPrintDots; x += 2) img.scanLine(top + 6)[x] = 0;
      top += 12;
      continue;
    }
    const Raster r = rasterOf(l);
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < kPrintDots; ++x) img.scanLine(top + y)[x] = r.dot(x, y) ? 0 : 255;
    }
    top += r.height;
  }
  return img;
}

void saveImage(const QImage& img, const QString& name) {
  const QString dir = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

ReceiptData malayalamSale() {
  ReceiptData d = testreceipt::exampleSale();
  d.businessName = "ശ്രീ ട്രേഡേഴ്സ്";
  d.place = "കോട്ടയം";
  d.partyName = "രവി";
  d.items[0].name = "തക്കാളി";
  d.items[1].name = "ഉള്ളി";
  d.paid = {{"ക്യാഷ്", 200000}};
  return d;
}

// Every picture is exactly 48 bytes wide, inked, and keeps `margin` blank rows above and below.
void expectPictureReceipt(const QByteArray& bytes, int margin, size_t expectedLines) {
  const auto decoded = test::decodeReceipt(bytes);
  ASSERT_FALSE(decoded.error) << *decoded.error;
  ASSERT_EQ(decoded.lines.size(), expectedLines);
  for (const auto& l : decoded.lines) {
    ASSERT_NE(l.kind, DecodedLine::textLine) << l.text;
    if (l.kind == DecodedLine::rule) continue;
    const Raster r = rasterOf(l);
    EXPECT_EQ(r.widthBytes, 48);
    ASSERT_GT(r.height, 2 * margin);
    for (int y = 0; y < margin; ++y) {
      EXPECT_FALSE(r.rowInked(y));
      EXPECT_FALSE(r.rowInked(r.height - 1 - y));
    }
    EXPECT_TRUE(r.rowInked(margin));
    EXPECT_TRUE(r.rowInked(r.height - 1 - margin));
  }
}

TEST(ReceiptRasterizer, MalayalamAndLargePrintReceiptsArePictures) {
  const auto ml = printLines(buildReceipt(malayalamSale(), malayalamWords(), false), false, true);
  const QByteArray mlBytes = receiptBytes(ml);
  expectPictureReceipt(mlBytes, 4, ml.size());
  saveImage(paper(test::decodeReceipt(mlBytes).lines), QStringLiteral("receipt_malayalam"));

  const auto large = printLines(buildReceipt(testreceipt::exampleSale(), ReceiptWords::english(), true), true, false);
  const QByteArray largeBytes = receiptBytes(large);
  expectPictureReceipt(largeBytes, 5, large.size());
  saveImage(paper(test::decodeReceipt(largeBytes).lines), QStringLiteral("receipt_large_english"));
}

TEST(ReceiptRasterizer, PlacesTextOnTheHead) {
  const Raster left = rasterize(ImageLine{"Ravi"});
  const Raster centre = rasterize(ImageLine{"Sree Traders", "", true, true, ReceiptAlign::center});
  const Raster right = rasterize(ImageLine{"Ravi", "", false, false, ReceiptAlign::right});
  const Raster pair = rasterize(ImageLine{"ആകെ", "₹2,388", true});
  const auto [l0, l1] = rasterInkColumns(left);
  EXPECT_LT(l0, 6);
  const auto [c0, c1] = rasterInkColumns(centre);
  EXPECT_NEAR((c0 + c1) / 2.0, 191.5, 6);
  EXPECT_GT(c1 - c0, 150);  // 40-pixel type
  const auto [r0, r1] = rasterInkColumns(right);
  EXPECT_GT(r1, 375);
  EXPECT_GT(r0, 250);
  const auto [p0, p1] = rasterInkColumns(pair);
  EXPECT_LT(p0, 6);
  EXPECT_GT(p1, 375);
  // Big type is taller than normal type, large print taller than small.
  EXPECT_GT(centre.height, left.height);
  EXPECT_GT(rasterize(ImageLine{"Ravi", "", false, false, ReceiptAlign::left, true}).height, left.height);
}

TEST(ReceiptRasterizer, WrapsAndNarrowsTheLeftText) {
  const std::string longText = "തക്കാളി ഉള്ളി ഉരുളക്കിഴങ്ങ് പച്ചമുളക് ഇഞ്ചി വെളുത്തുള്ളി കാരറ്റ് ബീൻസ്";
  const Raster wide = rasterize(ImageLine{longText});
  const Raster oneLine = rasterize(ImageLine{"തക്കാളി"});
  EXPECT_GT(wide.height, oneLine.height * 2);  // wrapped over several lines
  // A right text of about 300 dots leaves the narrowest left width of 128 dots.
  const Raster narrow = rasterize(ImageLine{longText, "₹1,23,45,678.90 ₹1,23,45,678", false});
  EXPECT_GT(narrow.height, wide.height);
}

TEST(ReceiptRasterizer, BlankLineKeepsItsHeight) {
  const Raster blank = rasterize(ImageLine{"     "});
  EXPECT_GT(blank.height, 20);
  EXPECT_EQ(blank.bytes.size(), size_t(blank.height) * 48);
  EXPECT_TRUE(std::all_of(blank.bytes.begin(), blank.bytes.end(), [](uint8_t b) { return b == 0; }));
}

// The Malayalam pictures read back by OCR: the words must still be the words.
TEST(ReceiptRasterizer, MalayalamPicturesReadBackByOcr) {
  const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
  if (tesseract.isEmpty()) GTEST_SKIP() << "tesseract is not installed (Debian: tesseract-ocr tesseract-ocr-mal)";
  QProcess langs;
  langs.start(tesseract, {QStringLiteral("--list-langs")});
  langs.waitForFinished(static_cast<int>(test::kStateWait.count()));
  if (!QString::fromUtf8(langs.readAllStandardOutput()).split(QLatin1Char('\n')).contains(QStringLiteral("mal"))) {
    GTEST_SKIP() << "tesseract has no Malayalam data (Debian: tesseract-ocr-mal)";
  }
  QTemporaryDir dir;
  const std::vector<std::string> words = {"ശ്രീ ട്രേഡേഴ്സ്", "കോട്ടയം", "രവി", "തക്കാളി", "നന്ദി"};
  int read = 0;
  std::string seen;
  for (size_t i = 0; i < words.size(); ++i) {
    const Raster r = rasterize(ImageLine{words[i], "", true, true, ReceiptAlign::left});
    // Twice the size with a white border: OCR reads print-sized type best.
    const QImage img = paper({DecodedLine{DecodedLine::picture, 0, false, false, "", 48, r.height, r.bytes}})
                           .scaled(kPrintDots * 2, r.height * 2);
    QImage framed(img.width() + 80, img.height() + 80, QImage::Format_Grayscale8);
    framed.fill(255);
    for (int y = 0; y < img.height(); ++y) std::copy_n(img.constScanLine(y), img.width(), framed.scanLine(y + 40) + 40);
    const QString file = dir.filePath(QStringLiteral("line%1.png").arg(i));
    ASSERT_TRUE(framed.save(file));
    QProcess ocr;
    // Tesseract's OpenMP threads spin against each other when the machine is busy (a parallel test
    // run): one thread keeps it to a second or two per line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    ocr.setProcessEnvironment(env);
    ocr.start(tesseract, {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("mal"),
                          QStringLiteral("--psm"), QStringLiteral("7")});
    ASSERT_TRUE(ocr.waitForFinished(static_cast<int>(test::kStateWait.count())));
    const std::string text = QString::fromUtf8(ocr.readAllStandardOutput()).simplified().toStdString();
    seen += "[" + text + "] ";
    if (text.find(words[i]) != std::string::npos) ++read;
  }
  // OCR may stumble on a conjunct; most words must come back exactly.
  EXPECT_GE(read, 4) << seen;
}

}  // namespace
}  // namespace kestrava
