#pragma once
// A PDF of one full-page picture per A4 page, written straight out.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace kestrava {

struct PagePicture;

// One full-page picture per A4 page (595.28 x 841.89 points), written straight out: the pictures
// are encoded on worker threads, which Qt's PDF writer would do one by one on its own thread.
class PicturePdf {
 public:
  PicturePdf(const QString& title, size_t pages);
  // Pages go in order, as many as the constructor was told.
  void addPage(const PagePicture& picture);
  QByteArray finish();

 private:
  static size_t pageObject(size_t i) { return 4 + 3 * i; }
  void begin(size_t object);
  void end() { out_.append("endobj\n"); }

  size_t pages_;
  size_t added_ = 0;
  QByteArray out_;
  std::vector<qsizetype> offsets_;  // by object number - 1
};

}  // namespace kestrava
