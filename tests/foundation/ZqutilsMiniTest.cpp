/*
 * Checks the low-level text helpers: splitting, trimming, number conversion and replacement,
 * together with a few path and file tests. Most cases sit in tables of input and result, including
 * the borders where a helper must leave its input alone. The splitters consume the text they are
 * given, so the tests hand them copies.
 */
#include "foundation/Zqutils_mini.h"
#include "tests/foundation/GermanLocale.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

using orvanta::test::TempDir;

namespace {

// Collects fields until the splitter returns false. Each successful call cuts one field off the
// text, so the loop ends when nothing is left. It works on its own copy of the text, and with
// fromEnd the fields arrive in reverse order.
std::vector<std::string> splitAll(std::string text, char delimiter, bool fromEnd = false)
{
    std::vector<std::string> fields;
    std::string field;
    while (fromEnd ? ZQ_SplitOffLastField(text, field, delimiter)
                   : ZQ_SplitOffFirstField(text, field, delimiter))
        fields.push_back(field);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(field.empty()) << "the final false call must clear the field";
    return fields;
}

using Fields = std::vector<std::string>;

} // namespace

TEST(SplitOffFirstField, ListsSplitAsCallersExpect)
{
    struct Case {
        std::string text;
        Fields fields;
    };
    // A leading or doubled delimiter produces an empty field, but a trailing one adds nothing:
    // "a|b|" gives two fields. Text made of blanks is not empty and gives one field that trims to
    // "", while "" gives none. Delimiters between quotes do not split, and an unclosed quote
    // protects the rest of the text.
    const Case cases[] = {
        {"a | b", {"a", "b"}},
        {"|a", {"", "a"}},
        {"a||b", {"a", "", "b"}},
        {"a|b|", {"a", "b"}},
        {"\"x|y\" z|w", {"\"x|y\" z", "w"}},
        {"  \"open|a|b  ", {"\"open|a|b"}},
        {"   ", {""}},
        {"", {}},
        {" \t*.avi\r\n|*.JPG|", {"*.avi", "*.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitAll(c.text, '|'), c.fields);
    }
}

TEST(SplitOffFirstField, QuoteAsDelimiterNeverMatches)
{
    // A quote marks protected text even when it is also the requested delimiter, so the whole
    // input comes back as one field.
    EXPECT_EQ(splitAll("a\"b\"c", '"'), Fields{"a\"b\"c"});
}

TEST(SplitOffLastField, CutsFromTheEnd)
{
    struct Case {
        std::string text;
        std::string field;
        std::string rest;
    };
    // The text is cut at the last delimiter outside quotes, and the delimiter itself disappears.
    // Without one, the whole text becomes the field and the rest is empty. "/a" also leaves an
    // empty rest, so the root slash is lost here.
    const Case cases[] = {
        {"/media/clips/clip.avi", "clip.avi", "/media/clips"},
        {"clip.avi", "clip.avi", ""},
        {"dir/", "", "dir"},
        {"/a", "a", ""},
        {"x/\"a/b\"", "\"a/b\"", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::string field = "stale";
        EXPECT_TRUE(ZQ_SplitOffLastField(text, field, '/'));
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(text, c.rest);
    }
    EXPECT_EQ(splitAll("a | b | c", '|', true), (Fields{"c", "b", "a"}));
}

TEST(Trim, OnlyTheFourBlanks)
{
    // Form feed, vertical tab and the byte 0xA0 stay in place. The standard isspace would take the
    // first two as blanks, so it cannot simply replace this helper's own set.
    const std::pair<std::string, std::string> cases[] = {
        {" \t\r\nabc \n", "abc"}, {"\r\n", ""}, {"", ""}, {"\fa b\v", "\fa b\v"}, {"\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        ZQ_Trim(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(FileExists, AsksTheFileSystemForRegularFiles)
{
    TempDir dir;
    const std::string file = dir.write("clip.avi", "x");
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink(file, dir.file("link.avi"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));

    EXPECT_TRUE(ZQ_FileExists(file));
    // Links are followed: one to a regular file counts as existing, while the dangling one below
    // does not.
    EXPECT_TRUE(ZQ_FileExists(dir.file("link.avi")));
    EXPECT_FALSE(ZQ_FileExists(""));
    EXPECT_FALSE(ZQ_FileExists(dir.file("folder")));
    EXPECT_FALSE(ZQ_FileExists(dir.file("missing.avi")));
    EXPECT_FALSE(ZQ_FileExists(dir.file("dangling")));
    EXPECT_FALSE(ZQ_FileExists("relative-name-that-does-not-exist.txt"));
    // The device exists but is not a regular file, so it is refused.
    EXPECT_FALSE(ZQ_FileExists("/dev/null"));
}

TEST(PathHelpers, RelativeTestAndTrailingSlash)
{
    // The answer is true for text that does not begin with a slash, except that an empty path
    // gives false.
    EXPECT_FALSE(ZQ_IsUncOrNonDrivePath(""));
    EXPECT_FALSE(ZQ_IsUncOrNonDrivePath("/media"));
    EXPECT_TRUE(ZQ_IsUncOrNonDrivePath("media/a"));
    EXPECT_TRUE(ZQ_IsUncOrNonDrivePath("./a"));

    // At most one separator is removed, so "a" with two backslashes keeps one. A path that is
    // nothing but a separator stays whole.
    const std::pair<std::string, std::string> cases[] = {
        {"/media/", "/media"}, {"dir/", "dir"}, {"a\\\\", "a\\"}, {"/", "/"},
        {"\\", "\\"},          {"", ""},        {"a", "a"},
    };
    for (const auto& [in, out] : cases) {
        std::string path = in;
        ZQ_StripTrailingSlash(path);
        EXPECT_EQ(path, out) << in;
    }
}

TEST(LowerCase, AsciiLettersOnly)
{
    // Bytes above 0x7F are left alone, whether single-byte letters or parts of UTF-8 sequences.
    // "@" and "[" are the neighbours of A and Z in ASCII and guard the ends of the range.
    EXPECT_EQ(ZQ_LowerCase("AbC\xC4\xD6-Z@[\xC3\x89"), "abc\xC4\xD6-z@[\xC3\x89");
}

TEST(SafeAtol, ReadsLeadingNumberAndClampsAtTheLimits)
{
    // Reading stops at the first character that does not fit, and a sign has to touch its digits,
    // so "- 5" gives 0. One past either limit clamps to that limit. The 26-digit values would
    // overflow 64 bits as well, so clamping cannot wait until the whole number has been read.
    // Leading zeros do not count towards an overflow.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"  -5", -5},
        {"\t\n+7x", 7},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
        {"0000000000000000000000042", 42},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ZQ_SafeAtol(text), value) << text;
        EXPECT_EQ(ZQ_SafeTextToInt(std::string(text)), value) << text;
    }
    EXPECT_EQ(ZQ_SafeAtol(static_cast<const char*>(nullptr)), 0);
}

TEST(NumberTexts, FixedFormatsInTheCLocale)
{
    EXPECT_EQ(ZQ_IntToText(-42), "-42");
    EXPECT_EQ(ZQ_IntToText(INT_MIN), "-2147483648");
    EXPECT_EQ(ZQ_LongToText(123456789L), "123456789");
    EXPECT_EQ(ZQ_FloatToText(2.345), "2.35");
    // The value rounds to zero but keeps its minus sign.
    EXPECT_EQ(ZQ_FloatToText(-0.004), "-0.00");
    EXPECT_EQ(ZQ_FloatToText(1e20), "100000000000000000000.00");

    // The width includes the minus sign: -7 at width 4 gets two zeros. INT_MIN has 11 characters,
    // so width 12 adds one. Longer numbers are not cut, and a width of zero or less pads nothing.
    const struct {
        int value, width;
        const char* text;
    } padded[] = {{7, 4, "0007"}, {12345, 4, "12345"}, {-7, 4, "-007"},
                  {0, 0, "0"},    {5, -3, "5"},        {INT_MIN, 12, "-02147483648"}};
    for (const auto& c : padded)
        EXPECT_EQ(ZQ_IntToZeroPaddedText(c.value, c.width), c.text) << c.value << " " << c.width;
}

TEST(NumberTexts, DecimalPointIgnoresTheProcessLocale)
{
    TempDir tmp;
    // Constructed before the locale is switched, so it is in place whether the test runs through
    // or leaves early at the skip.
    orvanta::test::LocaleRestorer restore;
    if (!orvanta::test::switchToGermanLocale(tmp))
        GTEST_SKIP() << "no locale with a decimal comma available";
    EXPECT_EQ(ZQ_FloatToText(1.5), "1.50");
    // 1234.5 is exact in binary and therefore a true tie, which goes to the even neighbour 1234.
    EXPECT_EQ(ZqFixedPointText(1234.5, 0), "1234");
}

TEST(ReplaceAll, CountsAndNeverRescansInsertedText)
{
    struct Case {
        std::string text, search, replacement;
        bool skipEscaped;
        std::string result;
        int count;
    };
    // The search goes on behind the inserted text, so "aaa" with "a" to "aa" ends after three
    // replacements. An empty search text changes nothing. With skipEscaped, a match directly after
    // a backslash is left alone; without it, the second half of a doubled backslash pairs with the
    // n and is replaced. The "xxn" row shows that no other preceding character protects a match.
    const Case cases[] = {
        {"axbx", "x", "0007", false, "a0007b0007", 2},
        {"aaa", "a", "aa", false, "aaaaaa", 3},
        {"abc", "", "x", false, "abc", 0},
        {"%N%%N%", "%N%", "%N%%N%", false, "%N%%N%%N%%N%", 2},
        {"a\\nb\\\\nc", "\\n", "\n", true, "a\nb\\\\nc", 1},
        {"a\\nb\\\\nc", "\\n", "\n", false, "a\nb\\\nc", 2},
        {"\\n", "\\n", "X", true, "X", 1},
        {"xxn", "xn", "Y", true, "xY", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.search);
        std::string text = c.text;
        EXPECT_EQ(ZQ_ReplaceAll(text, c.search, c.replacement, c.skipEscaped), c.count);
        EXPECT_EQ(text, c.result);
    }
}
