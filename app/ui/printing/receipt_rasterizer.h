#pragma once
// Picture lines drawn by Qt's text engine with the bundled fonts, one printer dot per pixel,
// and the receipt's bytes with every picture line drawn.
#include <QByteArray>
#include <QFont>

#include <vector>

#include "domain/receipt_print_lines.h"
#include "printing/raster.h"

namespace kestrava {

// The type of a picture line: Manrope with the Malayalam fallback, size and weight by big/large.
QFont receiptFont(const ImageLine& line);

// The line laid out across the 384-dot head (the left text wrapped within its width, the right
// text flush right), thresholded to one bit and trimmed to its ink plus the margin.
Raster rasterize(const ImageLine& line);

// Every picture line drawn once (equal lines share one picture), then encoded.
QByteArray receiptBytes(const std::vector<PrintLine>& lines);

}  // namespace kestrava
