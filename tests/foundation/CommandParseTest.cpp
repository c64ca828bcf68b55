/*
 * Pins down the small text helpers behind command and settings parsing: splitting off tokens,
 * cleaning item names, taking a command line apart, and printing sizes, durations and frame
 * counts. The splitters change the text passed in, so successive calls walk through it. The
 * command line test needs a real file, because the split depends on what exists on disk. The
 * number texts are checked under a German locale where one can be set.
 */
#include "foundation/ZqCommandParse.h"

#include "tests/foundation/GermanLocale.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

using orvanta::test::TempDir;

namespace {

TEST(TextHelpers, TokenSplitting)
{
    std::string text = "a.b.c", token;
    EXPECT_TRUE(ZQ_SplitOffLastToken(text, token, ".", false));
    EXPECT_EQ(token, "c");
    EXPECT_EQ(text, "a.b");
    text = "abc";
    // Without a separator the whole text becomes the token and the rest is empty, still a success;
    // the next call on the empty text ends the walk with false.
    EXPECT_TRUE(ZQ_SplitOffLastToken(text, token, ".", false));
    EXPECT_EQ(token, "abc");
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ZQ_SplitOffLastToken(text, token, ".", false));
    EXPECT_EQ(token, "");

    text = "x\ny";
    EXPECT_TRUE(ZQ_SplitOffFirstToken(text, token, "\n", false));
    EXPECT_EQ(token, "x");
    EXPECT_EQ(text, "y");
    text = " key :: value\t";
    // The last argument trims blanks around both the token and the rest.
    EXPECT_TRUE(ZQ_SplitOffFirstToken(text, token, "::", true));
    EXPECT_EQ(token, "key");
    EXPECT_EQ(text, "value");

    std::vector<std::string> list;
    // Empty lines are dropped, at the start as well as in between.
    ZQ_TextToLines(list, "\none\n\ntwo\n");
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));
}

TEST(TextHelpers, ReplaceStripAndClean)
{
    std::string text = "aaa";
    // Replaced text is not searched again, or "a" to "aa" would never finish; an empty search text
    // replaces nothing.
    EXPECT_EQ(ZQ_ReplaceAllText(text, "a", "aa"), 3);
    EXPECT_EQ(text, "aaaaaa");
    EXPECT_EQ(ZQ_ReplaceAllText(text, "", "x"), 0);

    EXPECT_EQ(ZQ_StripOuterSlashes("/media/clips/"), "/media/clips");
    EXPECT_EQ(ZQ_StripOuterSlashes("/"), "/");
    // One trailing slash goes per call, and a lone "/" stays the root.
    EXPECT_EQ(ZQ_StripOuterSlashes("rel//"), "rel/");

    EXPECT_EQ(ZQ_CleanItemText(" \"USB Camera\". "), "USB Camera");
    EXPECT_EQ(ZQ_CleanItemText("it's.."), "its.");
}

TEST(TextHelpers, SplitCommandLineFindsTheLongestExistingProgram)
{
    TempDir tmp;
    const std::string program = tmp.write("My Apps/view.sh", "#!/bin/sh\n");
    std::string folder, name, ext, args;
    // Both the folder and the arguments contain blanks, so the split point is found by testing
    // which leading part names an existing file.
    ZQ_SplitCommandLine(program + " -full /a b.jpg", folder, name, ext, args);
    EXPECT_EQ(folder, tmp.str() + "/My Apps");
    EXPECT_EQ(name, "view");
    EXPECT_EQ(ext, "sh");
    EXPECT_EQ(args, "-full /a b.jpg");

    // Nothing here exists, so no arguments are split off and all that follows the last dot counts
    // as the extension.
    ZQ_SplitCommandLine(tmp.str() + "/missing tool.bin x", folder, name, ext, args);
    EXPECT_EQ(folder, tmp.str());
    EXPECT_EQ(name, "missing tool");
    EXPECT_EQ(ext, "bin x");
    EXPECT_EQ(args, "");

    ZQ_SplitCommandLine("/.profile", folder, name, ext, args);
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(name, "");
    EXPECT_EQ(ext, "profile");
}

TEST(NumberTexts, SizeDurationAndFrameBoundaries)
{
    TempDir tmp;
    orvanta::test::LocaleRestorer restore;
    // A German locale writes a decimal comma, yet the expected texts keep the point.
    orvanta::test::switchToGermanLocale(tmp);
    const struct {
        double size;
        bool paren;
        const char* out;
    } sizes[] = {
        {1536, false, "1.50kb"},         {500, false, "500b"},       {1023, false, "1023b"},
        {1024, false, "1.00kb"},         {1048576, false, "1.00mb"}, {1073741824, false, "1.00gb"},
        {3221225472.0, false, "3.00gb"}, {-1, false, ">2gb"},        {2048, true, " (2.00kb)"},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(ZQ_FileSizeToText(c.size, c.paren), c.out);
    }
    // The unit is chosen before rounding: 119.999 is below 120, so it stays in seconds and prints
    // as "120.00s". Likewise 7199 / 60 gives 119.98 minutes.
    const struct {
        double seconds;
        const char* out;
    } durations[] = {
        {1.9999, "2000ms"},  {2, "2.00s"},     {119.999, "120.00s"}, {120, "2.00min"},
        {7199, "119.98min"}, {7200, "2.00hr"}, {0, "0ms"},
    };
    for (const auto& c : durations) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ZQ_DurationToShortText(c.seconds), c.out);
    }
    EXPECT_EQ(ZQ_FrameCountText(250, 25, true), "250 frames (10.00s at 25.00 frames/sec)");
    EXPECT_EQ(ZQ_FrameCountText(250, 25, false), "250 frames (10.00s)");
    // Without a usable rate, zero or not a number, the duration is left out.
    EXPECT_EQ(ZQ_FrameCountText(250, 0, true), "250 frames");
    EXPECT_EQ(ZQ_FrameCountText(0, 0, false), "0 frames");
    EXPECT_EQ(ZQ_FrameCountText(5, std::numeric_limits<double>::quiet_NaN(), true), "5 frames");
}

} // namespace
