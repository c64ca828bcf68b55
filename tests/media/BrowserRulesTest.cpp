/*
 * Holds the browser's rules for thumbnail sizes, trash folders, external commands and companion
 * files to fixed results. The first three tests run tables of plain values through one function
 * each, and a trace names the failing row. The other three write real files into a temporary
 * folder of their own, because their results depend on what exists on disk. Within the rename test
 * the steps build on each other, so their order matters.
 */
#include "media/ZqBrowserRules.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using orvanta::test::TempDir;

namespace {

TEST(BrowserRules, ThumbnailSizeFollowsThePane)
{
    // In the 221 and 1048 rows of mode 0 the columns share the pane less 28: 221 - 28 is 193, and
    // 1048 - 28 is 1020, or two columns of 510. There the maximum of 400 sets the number of
    // columns, 1020 / 400 rounded down, and does not cap their width.
    struct Case {
        int pane, mode;
        unsigned min, max, manual;
        int width, height, columns;
    } cases[] = {
        {221, 0, 30, 400, 190, 193, 120, 1},  // fits the pane
        {1048, 0, 30, 400, 190, 510, 318, 2}, // split into two columns of the maximum
        {60, 1, 30, 400, 190, 30, 18, 1},     // half of 32 is raised to the minimum
        {178, 2, 30, 400, 190, 150, 93, 1},   // manual width shrinks to the pane
        {500, 2, 30, 400, 190, 190, 118, 2},  // manual width fits
        {100, 3, 30, 400, 190, 190, 118, 1},  // manual width whatever the pane
        {100, 3, 300, 400, 190, 300, 187, 1}, // still raised to the minimum
        {1048, 0, 8, 400, 190, 1020, 637, 1}, // a minimum of 8 never splits
        {1048, 0, 30, 0, 190, 1020, 637, 1},  // a maximum of 0 never divides
        {10, 0, 0, 400, 190, 8, 5, 1},        // never below 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pane " << c.pane << " mode " << c.mode);
        const auto fit = ZqBrowserRules::FitThumbnail(c.pane, 4, c.mode, c.min, c.max, c.manual);
        EXPECT_EQ(fit.width, c.width);
        // In every row the height is five eighths of the width, rounded down: 193 gives 120 and 30
        // gives 18.
        EXPECT_EQ(fit.height, c.height);
        EXPECT_EQ(fit.columns, c.columns);
    }
}

TEST(BrowserRules, TrashFolderTable)
{
    const std::string top = "/m/Media";
    // Ends in a slash, unlike top, so "%CONFIGDIR%Bin" becomes "/c/Bin" with no separator of its
    // own.
    const std::string config = "/c/";
    struct Case {
        bool systemTrash;
        std::string option, current, expected;
    } cases[] = {
        {false, "%TOPDIR%/Trash", "/m/Media/Trips", "/m/Media/Trash"},
        {false, "%TOPDIR%\\Trash", "/m/Media/Trips/", "/m/Media/Trash"},
        {false, "%TOPDIR%/Trash", "/m/Media/Trash", ""}, // already in the trash: desktop trash
        {false, "Trash", "/m/Media/Trips", "/m/Media/Trips/Trash"},
        {false, "Trash", "/m/Media/Trips/Trash", ""},
        {false, "", "/m/Media/Trips", "/m/Media/Trips/Trash"},
        {false, "%CONFIGDIR%Bin", "/m/Media", "/c/Bin"},
        {true, "%TOPDIR%/Trash", "/m/Media/Trips", ""},
    };
    // An empty result stands for the desktop trash. It comes from the system trash setting,
    // whatever the option says, or from a current folder that is already the trash. An empty
    // option acts like "Trash" below the current folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " in " + c.current);
        EXPECT_EQ(ZqBrowserRules::TrashFolder(c.systemTrash, c.option, c.current, top, config), c.expected);
    }
}

TEST(BrowserRules, ExternalCommandKeepsEveryNameOneArgument)
{
    using V = std::vector<std::string>;
    // The path replaces each $$1 as it stands, or is added as the last argument when the command
    // has none. Quotes in the command group words and are dropped, while quotes and blanks in the
    // path are kept.
    struct Case {
        std::string command, path;
        V expected;
    } cases[] = {
        {"", "/m/a.jpg", {}},
        {"viewer", "/m/a.jpg", {"viewer", "/m/a.jpg"}},
        {"viewer --open=$$1 -f", "/m/a b.jpg", {"viewer", "--open=/m/a b.jpg", "-f"}},
        {"\"/opt/my viewer/v\" \"$$1\"", "/m/x.jpg", {"/opt/my viewer/v", "/m/x.jpg"}},
        // Names that a shell would act on stay plain text inside one argument.
        {"viewer $$1", "/m/a; rm -rf ~.jpg", {"viewer", "/m/a; rm -rf ~.jpg"}},
        {"viewer $$1", "/m/$(reboot) `id` \"q\".jpg", {"viewer", "/m/$(reboot) `id` \"q\".jpg"}},
        {"viewer $$1", "/m/-rf.jpg", {"viewer", "/m/-rf.jpg"}},
        {"cmp $$1 $$1", "/m/a.jpg", {"cmp", "/m/a.jpg", "/m/a.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " | " + c.path);
        EXPECT_EQ(ZqBrowserRules::ExternalCommand(c.command, c.path), c.expected);
    }
}

TEST(BrowserRules, UnquotedProgramPathWithBlanksIsFound)
{
    TempDir tmp;
    // Both the folder and the file name hold a blank, so splitting at the first one would give a
    // program that does not exist. The file is written for real so that the whole path can be
    // found.
    const std::string program = tmp.write("My Viewer/view er", "#!/bin/sh\n");
    const auto args = ZqBrowserRules::ExternalCommand(program + " -x $$1", "/m/a.jpg");
    EXPECT_EQ(args, (std::vector<std::string>{program, "-x", "/m/a.jpg"}));
}

TEST(BrowserRules, TreeOperationCarriesCompanionsNotAlreadyListed)
{
    TempDir tmp;
    const std::string a = tmp.write("a.avi", "v");
    tmp.write("a.avi.jpg", "j");
    tmp.write("a.avi.dat", "d");
    tmp.write("a.avi.txt", "t");
    const std::string b = tmp.write("b.jpg", "b");
    // The .dat is passed in as well, so it must not come back a second time; b.jpg has no
    // companions and adds nothing. The result holds only the additions, not the files passed in.
    const auto list = ZqBrowserRules::CompanionsToCarry({a, tmp.file("a.avi.dat"), b});
    EXPECT_EQ(list, (std::vector<std::string>{tmp.file("a.avi.jpg"), tmp.file("a.avi.txt")}));
}

TEST(BrowserRules, RenameTakesCompanionsAndNeverReplaces)
{
    TempDir tmp;
    const std::string a = tmp.write("a.avi", "A");
    tmp.write("a.avi.dat", "D");
    tmp.write("a.avi.txt", "T");
    std::string used;
    ASSERT_TRUE(ZqBrowserRules::RenameWithCompanions(a, tmp.file("b.avi"), used));
    EXPECT_EQ(used, tmp.file("b.avi"));
    EXPECT_EQ(TempDir::read(tmp.file("b.avi.dat")), "D");
    EXPECT_EQ(TempDir::read(tmp.file("b.avi.txt")), "T");
    EXPECT_FALSE(fs::exists(tmp.file("a.avi.dat")));
    // There was no a.avi.jpg, so none may appear under the new name.
    EXPECT_FALSE(fs::exists(tmp.file("b.avi.jpg")));

    // A taken name: the file gets a numbered one and the companions follow it.
    const std::string c = tmp.write("c.avi", "C");
    tmp.write("c.avi.jpg", "CJ");
    // b.avi exists from the rename above, which is what makes this name taken.
    ASSERT_TRUE(ZqBrowserRules::RenameWithCompanions(c, tmp.file("b.avi"), used));
    // The number goes before the extension, and used reports the name really given, which callers
    // need since it can differ from the one asked for.
    EXPECT_EQ(used, tmp.file("b001.avi"));
    // Still the first file's content, so the taken name was not overwritten.
    EXPECT_EQ(TempDir::read(tmp.file("b.avi")), "A");
    EXPECT_EQ(TempDir::read(tmp.file("b001.avi.jpg")), "CJ");

    // A failed rename leaves the companions alone.
    tmp.write("gone.avi.txt", "G");
    // gone.avi was never written, only its companion, so the rename of the main file has to fail.
    EXPECT_FALSE(ZqBrowserRules::RenameWithCompanions(tmp.file("gone.avi"), tmp.file("x.avi"), used));
    EXPECT_TRUE(fs::exists(tmp.file("gone.avi.txt")));
}

} // namespace
