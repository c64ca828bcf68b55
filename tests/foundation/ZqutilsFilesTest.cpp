/*
 * Checks helpers for paths, file names and small file operations. The text helpers run through
 * tables of input and expected output, while the file helpers work on real files in a TempDir. The
 * steps of the file test build on one another: the append target grows from call to call, and the
 * source files are deleted last.
 */
#include "foundation/ConfigEntry.h"
#include "foundation/Zqutils.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using orvanta::test::TempDir;

TEST(RelativeNameNoExt, ModesAndBases)
{
    // Mode 0 gives the path below the base, cut at its first dot: "/tools/v1.2/a.tool" leaves
    // "v1.2/a.tool" and then "v1". Mode 1 adds a slash at the end. Mode 2 puts the last folder of
    // the base in front and does not cut that part, so "my.tools" survives. With an empty base
    // just the file name counts.
    const struct {
        const char* path;
        const char* base;
        int mode;
        const char* name;
    } cases[] = {
        {"/tools/Sub/a.tool", "/tools", 0, "Sub/a"},
        {"/tools/Sub/a.tool", "/tools", 1, "Sub/a/"},
        {"/tools/a.b.tool", "/tools", 0, "a"},
        {"/media/tools/a.tool", "/media/tools", 2, "tools/a"},
        {"/tools/v1.2/a.tool", "/tools", 0, "v1"},
        {"/x/clip.avi.jpg", "", 0, "clip"},
        {"clip.avi", "", 0, "clip"},
        {"/tools", "/tools", 0, ""},
        {"/tools", "/tools", 1, "/"},
        {"/media/my.tools", "/media/my.tools", 2, "my.tools"},
        {"/a.b", "/much/longer/base", 0, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZQ_GetRelativeNameNoExt(c.path, c.base, c.mode), c.name)
            << c.path << " " << c.base << " " << c.mode;
}

TEST(SplitPath, LastSeparatorAndLastDotOnly)
{
    // The last dot of the name starts the extension, but not when it is the first character, as in
    // ".hidden". A dot in a folder name is ignored, the root stays "/", and blanks and quotes are
    // kept.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/media/clip.avi", "/media", "clip", "avi"},
        {"/media/README", "/media", "README", ""},
        {"clip.tar.gz", "", "clip.tar", "gz"},
        {"/media/", "/media", "", ""},
        {"/clip.avi", "/", "clip", "avi"},
        {".hidden", "", ".hidden", ""},
        {"/media/ \"take 1\" .avi ", "/media", " \"take 1\" ", "avi "},
        {"/my.folder/noext", "/my.folder", "noext", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so that an expected empty part proves the output was really
        // overwritten.
        std::string folder = "x", name = "x", extension = "x";
        ZQ_SplitPath(c.path, folder, name, extension);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

TEST(FolderPaths, NormaliseCompareAndRelative)
{
    // Backslashes become slashes and a single trailing slash is removed, hence "/a//" gives "/a/".
    // A lone "/" is left, since without it the root would turn into an empty path.
    const std::pair<std::string, std::string> normalised[] = {
        {"C:/Media/", "C:/Media"}, {"\\media\\sub\\", "/media/sub"}, {"/", "/"}, {"/a//", "/a/"}, {"", ""},
    };
    for (const auto& [in, out] : normalised) {
        std::string path = in;
        ZQ_NormalizeFolderPath(path);
        EXPECT_EQ(path, out) << in;
    }

    // Both sides are normalised before the comparison: the list item " /media/ " and the argument
    // "\media" each become "/media".
    EXPECT_TRUE(ZQ_IsFolderInList("/other | /media/ ", "\\media"));
    EXPECT_FALSE(ZQ_IsFolderInList("/MEDIA", "/media"));
    // An empty list holds no items, so not even an empty folder is found in it. The gap in
    // "/a||/b" does count as an empty item and matches.
    EXPECT_FALSE(ZQ_IsFolderInList("", ""));
    EXPECT_TRUE(ZQ_IsFolderInList("/a||/b", ""));
    EXPECT_TRUE(ZQ_IsFolderInList("/", "/"));

    // A leading slash is what makes a path absolute here, so drive letters and "~" count as
    // relative.
    for (const char* relative : {"", "a", "./a", "C:a", "C:\\a", "~/a"})
        EXPECT_TRUE(ZQ_IsRelativePath(relative)) << relative;
    for (const char* absolute : {"/", "//x", "/a"})
        EXPECT_FALSE(ZQ_IsRelativePath(absolute)) << absolute;
}

TEST(MakeSafeFileName, ReplacesUnsafeBytes)
{
    // The last argument replaces slashes and backslashes, and the flag decides whether blanks
    // become underscores. Colons are kept.
    EXPECT_EQ(ZQ_MakeSafeFileName("?a:b/c", false, '-'), "_a:b-c");
    EXPECT_EQ(ZQ_MakeSafeFileName("a b\\c", true, '/'), "a_b/c");
    EXPECT_EQ(ZQ_MakeSafeFileName("\t\r\n\x01\"*;<=>?[]^|.x", false, '_'), "_______________.x");
    EXPECT_EQ(ZQ_MakeSafeFileName("", true, '_'), "");
    // Bytes above 0x7F pass through, so UTF-8 names stay intact, and so does the control byte
    // 0x0E.
    EXPECT_EQ(ZQ_MakeSafeFileName("caf\xC3\xA9 \x0E", false, '_'), "caf\xC3\xA9 \x0E");
}

TEST(FileHelpers, SizeUnlinkSuffixVariantAndAppend)
{
    TempDir dir;
    const std::string empty = dir.write("empty", "");
    const std::string four = dir.write("four", "1234");
    EXPECT_EQ(ZQ_GetFileSize(four.c_str()), 4);
    EXPECT_EQ(ZQ_GetFileSize(empty.c_str()), 0);
    // A missing file and a folder report 0 just like an empty file, so a size of 0 says nothing
    // about existence.
    EXPECT_EQ(ZQ_GetFileSize(dir.file("missing").c_str()), 0);
    EXPECT_EQ(ZQ_GetFileSize(dir.str().c_str()), 0);

    const std::string up = dir.write("b/play_down.png", "x");
    // The suffix goes in front of the extension, turning "play.png" into "play_down.png". If that
    // file does not exist, or the path has no extension, the fallback text is returned.
    EXPECT_EQ(ZQ_FindSuffixVariantFile(dir.file("b/play.png"), "_down", "fb"), up);
    EXPECT_EQ(ZQ_FindSuffixVariantFile(dir.file("b/play.png"), "_hot", "fb"), "fb");
    EXPECT_EQ(ZQ_FindSuffixVariantFile("/no/dot", "_down", "fb"), "fb");

    const std::string target = dir.file("log.txt");
    // Appending an empty file succeeds and still creates the target.
    EXPECT_TRUE(ZQ_AppendFileToFile(empty.c_str(), target.c_str()));
    EXPECT_EQ(TempDir::read(target), "");
    // Larger than one copy chunk, so the chunk loop is exercised.
    std::string big(5000, 'x');
    // One differing byte in the uniform text makes a lost or misplaced chunk show up in the
    // comparison.
    big[2053] = 'y';
    const std::string bigFile = dir.write("big", big);
    EXPECT_TRUE(ZQ_AppendFileToFile(four.c_str(), target.c_str()));
    EXPECT_TRUE(ZQ_AppendFileToFile(bigFile.c_str(), target.c_str()));
    EXPECT_EQ(TempDir::read(target), "1234" + big);
    EXPECT_FALSE(ZQ_AppendFileToFile(dir.file("missing").c_str(), target.c_str()));
    // The target file is created when needed, but its folder is not.
    EXPECT_FALSE(ZQ_AppendFileToFile(four.c_str(), dir.file("no/folder/x").c_str()));

    // One file under two names: refused, nothing appended.
    const std::string hard = dir.file("four-hard");
    const std::string soft = dir.file("four-soft");
    ASSERT_EQ(link(four.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(four.c_str(), soft.c_str()), 0);
    // Covers the file itself, a hard link and a symbolic link in both directions, so comparing
    // path texts would not be enough to pass.
    for (const std::string& same : {four, hard, soft}) {
        EXPECT_FALSE(ZQ_AppendFileToFile(four.c_str(), same.c_str())) << same;
        EXPECT_FALSE(ZQ_AppendFileToFile(same.c_str(), four.c_str())) << same;
    }
    EXPECT_EQ(TempDir::read(four), "1234");

    EXPECT_TRUE(ZQ_UnlinkFile(four.c_str()));
    EXPECT_FALSE(ZQ_UnlinkFile(four.c_str()));
    EXPECT_TRUE(ZQ_Unlink(empty.c_str()));
    EXPECT_FALSE(ZQ_Unlink(dir.str().c_str()));
}

TEST(FileHelpers, EntryWriteTimesCompare)
{
    ConfigEntry older("/a.jpg", "", 0), newer("/b.jpg", "", 0);
    older.lastWriteTime = 100;
    newer.lastWriteTime = 200;
    // The result is the order of the first time relative to the second: 100 against 200 gives -1,
    // and equal times give 0.
    EXPECT_EQ(ZQ_CompareEntryWriteTimes(older, newer), -1);
    EXPECT_EQ(ZQ_CompareEntryWriteTimes(newer, older), 1);
    EXPECT_EQ(ZQ_CompareEntryWriteTimes(older, older), 0);
}
