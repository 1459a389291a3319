#pragma once
// ESC/POS bytes of a receipt's printable lines: text in the printer's font with its justification,
// emphasis and size set on every line, rules as 32 dashes, pictures as raster images, then a feed
// and a partial cut.
#include <QByteArray>

#include <unordered_map>
#include <vector>

#include "domain/receipt_print_lines.h"
#include "printing/raster.h"

namespace kestrava {

using RasterMap = std::unordered_map<ImageLine, Raster>;

// Rows of one raster command; a taller picture is sent as several commands one under another,
// since the height field has two bytes.
inline constexpr int kMaxRasterBlockRows = 65535;

// Throws std::logic_error for a picture line without a raster in `rasters`.
QByteArray encodeReceipt(const std::vector<PrintLine>& lines, const RasterMap& rasters);

}  // namespace kestrava
