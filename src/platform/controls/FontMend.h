#pragma once

#include <QByteArray>

namespace qorvel::skin {

// Wine's stand-in for Tahoma (Debian's fonts-wine) has Tahoma's widths but two faults that
// show in every Turkish text:
// - its OS/2 table asks for the typographic line metrics (ascent 1566 of 2048 units), which
//   leave the marks of İ, Ö, Ü above the line box, so a label as tall as its line cuts them
//   off; Windows lays Tahoma out with the Windows metrics (2049 and 423 units), which the
//   font also carries; its embedded bitmap strikes bring the short metrics back at the
//   sizes the windows use most (8 to 16 pixels), and their İ is the same bare stem;
// - its İ is a bare stem at the left of I's cell, without I's serifs, so a gap follows it.
// MendTahoma returns the font with the flag cleared, the strikes out of use and İ made of the
// font's own I and dot accent; any part it cannot find is left as it is. What it changed is
// told in `mended`.
struct TFontMends {
    bool LineMetrics = false;
    bool BitmapStrikes = false;
    bool DottedCapitalI = false;
};
QByteArray MendTahoma(const QByteArray& font, TFontMends* mended = nullptr);

}  // namespace qorvel::skin
