#pragma once

#include <cstdint>
#include <string>

// Byte-string helpers at the bottom of the foundation. None keeps state, none
// throws; failure shows in the result.

// Cuts the first field off text at the first delimiter outside double quotes.
// Both the field and the rest are trimmed; quotes stay in the pieces. Returns
// false only when text was empty on entry. The usual loop over a '|' list:
//   while (ZQ_SplitOffFirstField(list, item, '|')) if (!item.empty()) ...
bool ZQ_SplitOffFirstField(std::string& text, std::string& field, char delimiter);

// Mirror image: cuts the last field off text at the last delimiter outside
// double quotes.
bool ZQ_SplitOffLastField(std::string& text, std::string& field, char delimiter);

// Removes space, tab, CR and LF at both ends (no other byte counts as blank).
void ZQ_Trim(std::string& text);

// True for an existing regular file (a symbolic link to one counts); false for
// folders, missing paths, unreadable paths and the empty text. Always asks the
// file system.
bool ZQ_FileExists(std::string path);

// True for a relative path: one that is not empty and does not start with '/'.
bool ZQ_IsUncOrNonDrivePath(std::string path);

// Removes one trailing '/' or '\' from a path of two or more bytes, so the
// root "/" stays as it is.
void ZQ_StripTrailingSlash(std::string& path);

// Copy with only 'A'..'Z' lowered.
std::string ZQ_LowerCase(std::string text);

// Leading decimal number as atol reads it (blanks, sign, digits); 0 when there
// is none. Values beyond the 32-bit range are clamped to it.
std::int32_t ZQ_SafeAtol(const char* text);
std::int32_t ZQ_SafeAtol(const std::string& text);
std::int32_t ZQ_SafeTextToInt(const char* text);
std::int32_t ZQ_SafeTextToInt(const std::string& text);

// Number texts in the "C" locale, whatever locale the process runs in.
std::string ZQ_IntToText(int value);
std::string ZQ_LongToText(long value);
std::string ZQ_FloatToText(double value); // two decimals, rounded
// printf "%.*f": decimals digits after the point, rounded.
std::string ZqFixedPointText(double value, int decimals);
// Zero-padded to at least width characters; the minus sign counts towards the
// width and a longer number is never cut.
std::string ZQ_IntToZeroPaddedText(int value, int width);

// Replaces every occurrence of search by replacement and returns the count.
// The inserted replacement is never searched again. With skipEscaped, an
// occurrence of a search text that starts with '\' is left alone when one more
// '\' stands right before it.
int ZQ_ReplaceAll(std::string& text, std::string search, std::string replacement, bool skipEscaped = false);
