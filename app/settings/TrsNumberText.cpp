/*
 * Formats doubles as settings text and parses 64-bit integers and booleans from it, by charconv
 * and plain character tests that ignore the locale; text that does not match in full gives
 * nullopt.
 */
#include "app/settings/TrsNumberText.h"

#include <charconv>
#include <cmath>

std::string ZQ_FormatSettingsFloat(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    // Fixed notation of a double needs fewer than 400 characters: 5e-324, for one, takes 324
    // decimals.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::optional<int64_t> ZQ_ParseSettingsInteger(const std::string& text)
{
    size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        start = 1;
    // Turns away empty text and a lone sign, so text[0] below exists.
    if (start == text.size())
        return std::nullopt;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    // from_chars takes "-" but not "+".
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    int64_t value = 0;
    const auto res = std::from_chars(first, text.data() + text.size(), value);
    // Overflow sets res.ec: 9223372036854775808 gives nullopt.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> ZQ_ParseVclBoolean(const std::string& text)
{
    auto equalsNoCase = [&](const char* word) {
        size_t i = 0;
        for (; word[i]; ++i) {
            // Setting bit 0x20 turns 'T' (0x54) into 't' (0x74), so word must be lower case.
            if (i >= text.size() || (text[i] | 0x20) != word[i])
                return false;
        }
        return i == text.size();
    };
    if (equalsNoCase("true"))
        return true;
    if (equalsNoCase("false"))
        return false;
    return std::nullopt;
}
