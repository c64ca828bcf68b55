/*
 * Holds the basic text helpers: trimming, field splitting, number conversion and replacement, plus
 * a few path tests. The public number parsers share one routine that clamps instead of
 * overflowing, and both field splitters share one that respects quotes and trims what it returns.
 * Numbers are written with to_chars, so the process locale does not change the output.
 */
#include "foundation/Zqutils_mini.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kBlanks = " \t\r\n";

// Reads leading digits and ignores what follows: "12abc" gives 12, while null or a text without
// leading digits gives 0.
std::int32_t parseLeadingInt(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    // The blanks atol skips in the "C" locale.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range.
    std::int64_t value = 0;
    // 2147483648 is the magnitude of INT32_MIN, so that value still parses exactly. For
    // "99999999999" the value stops growing at 9999999999 and is clamped to 2147483647.
    constexpr std::int64_t kLimit = std::int64_t(INT32_MAX) + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= kLimit)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    return std::int32_t(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

template <typename T> std::string integerText(T value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A quote toggles the quoted state; delimiters inside quotes do not count.
std::size_t findUnquoted(const std::string& text, char delimiter, bool fromEnd)
{
    bool inQuotes = false;
    const std::size_t n = text.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Backwards, quotes pair up from the right, so an unbalanced quote makes the directions
        // differ: in a,"b,c the forward search finds the comma at index 1, the backward one that
        // at 4.
        const std::size_t i = fromEnd ? n - 1 - k : k;
        if (text[i] == '"')
            inQuotes = !inQuotes;
        else if (text[i] == delimiter && !inQuotes)
            return i;
    }
    return std::string::npos;
}

// Moves one field out of text and leaves the rest, so callers can loop until false. "a | b|c"
// gives "a" and leaves "b|c", or from the end "c" and "a | b". After "a|" has given "a" the text
// is empty, so no empty last field follows. Quotes stay in the field.
bool splitOffField(std::string& text, std::string& field, char delimiter, bool fromEnd)
{
    if (text.empty()) {
        field.clear();
        return false;
    }
    const std::size_t pos = findUnquoted(text, delimiter, fromEnd);
    if (pos == std::string::npos) {
        field = std::move(text);
        // A moved-from string has an unspecified value; clearing it is what makes the next call
        // return false.
        text.clear();
    } else if (fromEnd) {
        field = text.substr(pos + 1);
        text.erase(pos);
    } else {
        field = text.substr(0, pos);
        text.erase(0, pos + 1);
    }
    ZQ_Trim(field);
    ZQ_Trim(text);
    return true;
}

} // namespace

bool ZQ_SplitOffFirstField(std::string& text, std::string& field, char delimiter)
{
    return splitOffField(text, field, delimiter, false);
}

bool ZQ_SplitOffLastField(std::string& text, std::string& field, char delimiter)
{
    return splitOffField(text, field, delimiter, true);
}

void ZQ_Trim(std::string& text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    // A non-blank character is known to exist here, so the search cannot fail.
    text.erase(text.find_last_not_of(kBlanks) + 1);
}

bool ZQ_FileExists(std::string path)
{
    if (path.empty())
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Differs from ZQ_IsRelativePath for the empty path, which gives false here and true there.
bool ZQ_IsUncOrNonDrivePath(std::string path)
{
    return !path.empty() && path[0] != '/';
}

void ZQ_StripTrailingSlash(std::string& path)
{
    if (path.size() >= 2 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
}

std::string ZQ_LowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::int32_t ZQ_SafeAtol(const char* text)
{
    return parseLeadingInt(text);
}

std::int32_t ZQ_SafeAtol(const std::string& text)
{
    return parseLeadingInt(text.c_str());
}

std::int32_t ZQ_SafeTextToInt(const char* text)
{
    return parseLeadingInt(text);
}

std::int32_t ZQ_SafeTextToInt(const std::string& text)
{
    return parseLeadingInt(text.c_str());
}

std::string ZQ_IntToText(int value)
{
    return integerText(value);
}

std::string ZQ_LongToText(long value)
{
    return integerText(value);
}

std::string ZQ_FloatToText(double value)
{
    return ZqFixedPointText(value, 2);
}

std::string ZqFixedPointText(double value, int decimals)
{
    // to_chars ignores the process locale, unlike printf. The largest double
    // has 309 integer digits.
    decimals = std::clamp(decimals, 0, 100);
    // Room for the longest result: a sign, 309 integer digits, the point and 100 decimals make 411
    // characters.
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

std::string ZQ_IntToZeroPaddedText(int value, int width)
{
    // Widened first, because the absolute value of INT_MIN does not fit in an int.
    std::string digits = integerText(std::abs(static_cast<long long>(value)));
    const bool negative = value < 0;
    // The width includes the minus sign: -5 with width 4 gives "-005". A number already wider is
    // not cut.
    const long long padded =
        static_cast<long long>(width) - static_cast<long long>(digits.size()) - (negative ? 1 : 0);
    if (padded > 0)
        digits.insert(0, static_cast<std::size_t>(std::min<long long>(padded, 4096)), '0');
    if (negative)
        digits.insert(0, 1, '-');
    return digits;
}

int ZQ_ReplaceAll(std::string& text, std::string search, std::string replacement, bool skipEscaped)
{
    if (search.empty())
        return 0;
    int count = 0;
    std::size_t start = 0;
    // The flag matters only for a search text that begins with a backslash; a match with another
    // backslash right before it is then left alone.
    const bool escapable = skipEscaped && search[0] == '\\';
    for (;;) {
        const std::size_t found = text.find(search, start);
        if (found == std::string::npos)
            return count;
        if (escapable && found > 0 && text[found - 1] == '\\') {
            start = found + 1;
            continue;
        }
        text.replace(found, search.size(), replacement);
        ++count;
        // Going on behind the inserted text keeps a replacement that contains the search text,
        // such as "aa" for "a", from being replaced again without end.
        start = found + replacement.size();
    }
}
