#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqTextEncoding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using orvanta::test::TempDir;

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string path = dir.write("settings.ini", "old");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(ZQ_WriteFileAtomic(path, "new\r\ncontent"));
    EXPECT_EQ(TempDir::read(path), "new\r\ncontent");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, FailureLeavesOriginalIntact)
{
    TempDir dir;
    const std::string blocker = dir.write("file", "x");
    // A folder below a regular file cannot exist, so the write must fail.
    EXPECT_FALSE(ZQ_WriteFileAtomic(blocker + "/child.ini", "data"));
    EXPECT_FALSE(ZQ_WriteFileAtomic(dir.str() + "/", "data"));
    EXPECT_EQ(TempDir::read(blocker), "x");
}

TEST(AtomicFile, ReplacesPlantedSymlinkInsteadOfFollowingIt)
{
    TempDir dir;
    const std::string victim = dir.write("victim", "keep");
    const std::string link = dir.file("redirect.ini");
    std::filesystem::create_symlink(victim, link);
    ASSERT_TRUE(ZQ_WriteFileAtomic(link, "mine"));
    EXPECT_EQ(TempDir::read(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::read(link), "mine");
}

TEST(TextEncoding, Utf8KeptAndWindows1252Converted)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},             // already UTF-8
        {"caf\xE9", "caf\xC3\xA9"},                 // 1252 e-acute
        {"\x80 5", "\xE2\x82\xAC 5"},               // euro sign
        {"\xC3", "\xC3\x83"},                       // truncated sequence read as 1252
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ZQ_DecodeTextToUtf8(c.in), c.out);
        EXPECT_TRUE(ZQ_IsValidUtf8(ZQ_DecodeTextToUtf8(c.in)));
    }
}
