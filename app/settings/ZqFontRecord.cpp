/*
 * Converts a stored font record to and from Qt fonts, point sizes and the bracketed or named texts
 * of its style and pitch fields. Sizes pass through Height at a fixed 96 pixels per inch, whatever
 * the screen, and SetSize and FromQFont clamp the result. The two parsers return nothing on
 * unknown text, leaving the fallback to the caller.
 */
#include "app/settings/ZqFontRecord.h"

#include "app/settings/ZqVclColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <strings.h>

namespace {

constexpr int kPixelsPerInch = 96;

// Windows' MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    // The product is formed in double, so a large a * b does not overflow int.
    return static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

// Order matters in both tables: style name i stands for bit 1 << i of Styles, and pitch name i for
// the Pitch value i.
constexpr std::array<const char*, 4> kStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::array<const char*, 3> kPitchNames{"fpDefault", "fpVariable", "fpFixed"};

std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

// The sign flips because negative heights mean positive sizes: -11 * 72 / 96 is -8.25, rounded to
// -8, giving 8 points.
int ZqFontRecord::Size() const
{
    return -MulDiv(Height, 72, kPixelsPerInch);
}

int ZqFontRecord::ClampHeight(int height)
{
    return std::clamp(height, -MaxHeight, MaxHeight);
}

// 8 points give 8 * 96 / 72 = 10.67, rounded to 11 and stored as -11. Rounding means that nearby
// heights can share one point size.
void ZqFontRecord::SetSize(int points)
{
    Height = ClampHeight(-MulDiv(points, kPixelsPerInch, 72));
}

std::string ZqFontRecord::StyleText() const
{
    std::string text = "[";
    for (size_t i = 0; i < kStyleNames.size(); ++i) {
        if (Styles & (1 << i)) {
            if (text.size() > 1)
                text += ',';
            text += kStyleNames[i];
        }
    }
    return text + "]";
}

// Reads names without regard to case or surrounding spaces: "[fsBold, fsItalic]" gives 1 | 2 = 3.
// One unknown name rejects the whole text.
std::optional<int> ZqFontRecord::ParseStyleText(const std::string& text)
{
    const std::string t = Trimmed(text);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return std::nullopt;
    const std::string inner = t.substr(1, t.size() - 2);
    int styles = 0;
    size_t start = 0;
    // The <= lets an empty list run once, so "[]" passes with no style and yields 0.
    while (start <= inner.size()) {
        const size_t comma = inner.find(',', start);
        const std::string name =
            Trimmed(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!name.empty()) {
            bool known = false;
            for (size_t i = 0; i < kStyleNames.size(); ++i) {
                if (strcasecmp(name.c_str(), kStyleNames[i]) == 0) {
                    styles |= 1 << i;
                    known = true;
                }
            }
            if (!known)
                return std::nullopt;
        } else if (comma != std::string::npos) {
            return std::nullopt; // an empty member between commas
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return styles;
}

std::string ZqFontRecord::PitchText() const
{
    return kPitchNames[FontPitch];
}

std::optional<ZqFontRecord::Pitch> ZqFontRecord::ParsePitchText(const std::string& text)
{
    for (size_t i = 0; i < kPitchNames.size(); ++i) {
        if (strcasecmp(text.c_str(), kPitchNames[i]) == 0)
            return static_cast<Pitch>(i);
    }
    return std::nullopt;
}

QFont ZqFontRecord::ToQFont() const
{
    QFont font(QString::fromStdString(Name));
    // A positive height counts the internal leading too; take about 80 % of it.
    const int pixels = Height < 0 ? -Height : static_cast<int>(std::lround(Height * 0.8));
    // Qt needs a pixel size above zero, so a Height of 0 leaves the font at its default size.
    if (pixels > 0)
        font.setPixelSize(pixels);
    font.setBold(Styles & fsBold);
    font.setItalic(Styles & fsItalic);
    font.setUnderline(Styles & fsUnderline);
    font.setStrikeOut(Styles & fsStrikeOut);
    font.setFixedPitch(FontPitch == fpFixed);
    return font;
}

QColor ZqFontRecord::ToQColor() const
{
    return ZQ_TColorToQColor(Color);
}

ZqFontRecord ZqFontRecord::FromQFont(const QFont& font, const QColor& color)
{
    ZqFontRecord r;
    r.Name = font.family().toStdString();
    // pixelSize is -1 for a font set in points. Those are converted instead, so 9 points become 9
    // * 96 / 72 = 12 and Height -12.
    if (font.pixelSize() > 0)
        r.Height = -font.pixelSize();
    else
        r.Height = -static_cast<int>(std::lround(font.pointSizeF() * kPixelsPerInch / 72.0));
    r.Height = ClampHeight(r.Height);
    r.Color = ZQ_QColorToTColor(color);
    // Qt's flag has two states, so fpVariable does not come back from a QFont.
    r.FontPitch = font.fixedPitch() ? fpFixed : fpDefault;
    r.Styles = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
               (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    return r;
}
