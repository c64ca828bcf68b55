#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>
#include <optional>
#include <string>

// A font as the settings file describes it: the eight Font.* fields. Height is
// negative pixels at 96 pixels per inch; Size (points) is derived from it.
struct ZqFontRecord {
    // The largest |Height| the settings reader accepts; the record never holds more.
    static constexpr int MaxHeight = 100000;

    enum Pitch { fpDefault, fpVariable, fpFixed };
    enum Style { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    int Charset = 1;           // DEFAULT_CHARSET
    int32_t Color = -16777208; // clWindowText
    int Height = -11;
    std::string Name = "Tahoma";
    int Orientation = 0; // tenths of a degree; kept, not drawn
    Pitch FontPitch = fpDefault;
    int Styles = 0; // Style flags

    int Size() const;
    // Sets Height for a size in points, kept within MaxHeight.
    void SetSize(int points);
    static int ClampHeight(int height);

    // "[fsBold,fsItalic]"; "[]" for a plain font.
    std::string StyleText() const;
    static std::optional<int> ParseStyleText(const std::string& text);
    // "fpDefault", "fpVariable", "fpFixed".
    std::string PitchText() const;
    static std::optional<Pitch> ParsePitchText(const std::string& text);

    QFont ToQFont() const;
    QColor ToQColor() const;
    // From a widget's font and text colour (Charset and Orientation take their defaults).
    static ZqFontRecord FromQFont(const QFont& font, const QColor& color);

    bool operator==(const ZqFontRecord&) const = default;
};
