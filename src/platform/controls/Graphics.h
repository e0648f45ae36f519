#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// Colours as the window designs give them: a 32-bit value holding blue, green, red from the
// high byte down (0x00BBGGRR), or a system colour (high bit set, low byte = palette entry).
using TColor = int;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clFuchsia = 0xFF00FF;  // the transparent key colour of bitmaps and skins
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clBtnText = static_cast<TColor>(0x80000012);
constexpr TColor clWindow = static_cast<TColor>(0x80000005);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clHighlight = static_cast<TColor>(0x8000000D);
constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
constexpr TColor clInfoBk = static_cast<TColor>(0x80000018);

namespace qorvel {

constexpr TColor RGBColor(int red, int green, int blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// System colours resolve through the application palette; other values keep their low three
// bytes (so clNone reads as white, as it does on Windows).
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Fills `rect` (right and bottom exclusive) from `startColor` at the left to `endColor` at the
// right in vertical bands: n = max(2, min(255, width)) bands of width div n pixels, band i
// coloured start + round(i * (end - start) / (n - 1)) per channel, and the width mod n pixels
// left at the right end in `endColor`. Equal colours fill the whole rectangle; two clNone or
// an empty rectangle draw nothing.
void GradientFillRect(QPainter& canvas, const QRect& rect, TColor startColor, TColor endColor);

// The keyboard focus of every control kind: a dotted frame one pixel inside `rect`, in the
// skin's text colour, drawn whatever the last input was (Windows hides it until a key is
// pressed; here it always shows).
void DrawFocusFrame(QPainter& canvas, const QRect& rect);

}  // namespace qorvel
