/*
 * Writes a PDF front to back into one buffer. The constructor writes the document's objects 1 to
 * 3, including a page tree that already names every page, so addPage must then run exactly as
 * often as announced. begin notes where each object starts, and finish turns those offsets into
 * the cross-reference table.
 */
#include "ui/printing/picture_pdf.h"

#include <QDateTime>

#include <cstdio>
#include <utility>

#include "ui/printing/statement_pictures.h"

namespace kestrava {

namespace {

// A PDF text string: UTF-16 with its byte-order mark, every byte outside plain ASCII (and the
// three that need it) escaped, so no line end inside it can be rewritten by a reader.
QByteArray pdfText(const QString& text) {
  QByteArray bytes("\xFE\xFF", 2);
  for (QChar c : text) {
    bytes.append(char(c.unicode() >> 8));
    bytes.append(char(c.unicode() & 0xFF));
  }
  QByteArray out("(");
  for (char ch : bytes) {
    const uchar u = uchar(ch);
    if (u == '(' || u == ')' || u == '\\') {
      out.append('\\').append(ch);
    } else if (u < 0x20 || u > 0x7E) {
      char esc[5];
      // Always three octal digits, so a digit that follows cannot be read as part of the escape:
      // byte 0xFE becomes \376. The fifth char of the buffer holds the terminating null.
      std::snprintf(esc, sizeof esc, "\\%03o", unsigned(u));
      out.append(esc, 4);
    } else {
      out.append(ch);
    }
  }
  return out.append(')');
}

}  // namespace

PicturePdf::PicturePdf(const QString& title, size_t pages) : pages_(pages) {
  // The comment line of bytes above 127 marks the file as binary for tools that would otherwise
  // treat it as text.
  out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  begin(1);
  out_.append("<<\n/Title ").append(pdfText(title));
  out_.append("\n/Creator ").append(pdfText(QStringLiteral("Kestrava")));
  out_.append("\n/CreationDate (D:")
      .append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1())
      .append("Z)\n>>\n");
  end();
  begin(2);
  out_.append("<<\n/Type /Catalog\n/Pages 3 0 R\n>>\n");
  end();
  begin(3);
  out_.append("<<\n/Type /Pages\n/Kids [");
  // Each page owns three consecutive objects (page, drawing, picture), so two pages are listed as
  // 4 and 7 before either is written.
  for (size_t i = 0; i < pages_; ++i) out_.append(' ').append(QByteArray::number(pageObject(i))).append(" 0 R");
  out_.append(" ]\n/Count ").append(QByteArray::number(qulonglong(pages_))).append("\n>>\n");
  end();
}

void PicturePdf::addPage(const PagePicture& picture) {
  const size_t i = added_++;
  // An image fills a unit square in PDF; this matrix stretches it over the whole page, whatever
  // its pixel size.
  const QByteArray draw = QByteArrayLiteral("q\n595.28 0 0 841.89 0 0 cm\n/Im0 Do\nQ\n");
  begin(pageObject(i));
  out_.append("<<\n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 595.28 841.89]\n/Resources << /XObject << /Im0 ")
      .append(QByteArray::number(pageObject(i) + 2))
      .append(" 0 R >> /ProcSet [/PDF /ImageI] >>\n/Contents ")
      .append(QByteArray::number(pageObject(i) + 1))
      .append(" 0 R\n>>\n");
  end();
  begin(pageObject(i) + 1);
  out_.append("<<\n/Length ").append(QByteArray::number(draw.size())).append("\n>>\nstream\n");
  out_.append(draw).append("endstream\n");
  end();
  begin(pageObject(i) + 2);
  out_.append("<<\n/Type /XObject\n/Subtype /Image\n/Width ")
      .append(QByteArray::number(picture.width))
      .append("\n/Height ")
      .append(QByteArray::number(picture.height))
      .append("\n/ColorSpace [/Indexed /DeviceGray 3 <")
      .append(pageGreysHex())
      .append(">]\n/BitsPerComponent ")
      .append(QByteArray::number(kPageGreyBits))
      .append("\n/Filter /FlateDecode\n/Length ")
      .append(QByteArray::number(picture.data.size()))
      .append("\n>>\nstream\n");
  // The line end before endstream is not part of the data and is not counted in the Length above.
  out_.append(picture.data).append("\nendstream\n");
  end();
}

QByteArray PicturePdf::finish() {
  // Taken before the table is appended, because startxref must give the offset of the word xref
  // itself.
  const qsizetype xref = out_.size();
  // One more than the objects written, for the free entry 0 that opens the table.
  const size_t count = offsets_.size() + 1;
  out_.append("xref\n0 ").append(QByteArray::number(qulonglong(count))).append("\n0000000000 65535 f \n");
  for (qsizetype at : offsets_) {
    char line[21];
    // Readers seek by entry number, so each entry must be exactly 20 bytes, the space before the
    // line end included.
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(at));
    out_.append(line, 20);
  }
  out_.append("trailer\n<<\n/Size ").append(QByteArray::number(qulonglong(count)));
  out_.append("\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n").append(QByteArray::number(xref)).append("\n%%EOF\n");
  // Hands the buffer itself over, so finish ends the use of this object.
  return std::move(out_);
}

// Must run before any byte of the object is appended, since the current size becomes its offset.
void PicturePdf::begin(size_t object) {
  if (offsets_.size() < object) offsets_.resize(object);
  offsets_[object - 1] = out_.size();
  out_.append(QByteArray::number(qulonglong(object))).append(" 0 obj\n");
}

}  // namespace kestrava
