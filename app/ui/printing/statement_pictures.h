#pragma once
// A statement page's picture as the PDF holds it: two bits a pixel under Flate.
#include <QByteArray>
#include <QImage>

namespace kestrava {

// A page picture as a PDF image of two bits a pixel under Flate, indexing the page's own four
// colours (ink, muted text, row rules, paper): the pages are text, which keeps sharp (no smearing
// around the letters as with a photo encoding) at a small part of the size, and a statement goes
// to a farmer's phone. Each edge pixel of a letter takes the nearest of the four.
struct PagePicture {
  int width = 0;
  int height = 0;
  QByteArray data;
};

inline constexpr int kPageGreyBits = 2;

// The four page greys as the hexadecimal table of an indexed grey colour space, darkest first.
QByteArray pageGreysHex();

// `image` is a page drawn in 32 bits a pixel.
PagePicture encodePage(const QImage& image);

}  // namespace kestrava
