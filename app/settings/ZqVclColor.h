#pragma once

#include <QColor>

#include <cstdint>

// Colours are stored as Windows colour numbers: 0x00BBGGRR for a plain colour,
// 0xFF0000nn for the system colour with index nn (as a signed 32-bit number in
// the file, so clWindow is -16777211).
namespace ZqVclColor {
inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clMaroon = 0x000080;
inline constexpr int32_t clGreen = 0x008000;
inline constexpr int32_t clOlive = 0x008080;
inline constexpr int32_t clNavy = 0x800000;
inline constexpr int32_t clPurple = 0x800080;
inline constexpr int32_t clTeal = 0x808000;
inline constexpr int32_t clGray = 0x808080;
inline constexpr int32_t clSilver = 0xC0C0C0;
inline constexpr int32_t clRed = 0x0000FF;
inline constexpr int32_t clLime = 0x00FF00;
inline constexpr int32_t clYellow = 0x00FFFF;
inline constexpr int32_t clBlue = 0xFF0000;
inline constexpr int32_t clFuchsia = 0xFF00FF;
inline constexpr int32_t clAqua = 0xFFFF00;
inline constexpr int32_t clWhite = 0xFFFFFF;
inline constexpr int32_t SystemColor(int index)
{
    return static_cast<int32_t>(0xFF000000u | unsigned(index));
}
inline constexpr int32_t clActiveCaption = SystemColor(2);
inline constexpr int32_t clWindow = SystemColor(5);
inline constexpr int32_t clWindowText = SystemColor(8);
inline constexpr int32_t clBtnFace = SystemColor(15);
inline constexpr int32_t clGradientActiveCaption = SystemColor(27);
} // namespace ZqVclColor

// The colour to paint; system colours follow the desktop palette where it has
// a matching role. An unknown number gives an invalid QColor.
QColor ZQ_TColorToQColor(int32_t color);
// The plain colour number of a QColor (alpha is dropped).
int32_t ZQ_QColorToTColor(const QColor& color);
