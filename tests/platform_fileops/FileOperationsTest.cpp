/*
 * Runs the rename, move, copy and recycle helpers on real files and checks both the returned bool
 * and the bytes left on disk. Every test works in its own TempDir and gives its files different
 * short contents, so a wrongly replaced file shows up when it is read back. Unless a copy is asked
 * to overwrite, a taken target name makes the call refuse or pick a numbered name, which is
 * reported through a string argument. The recycle tests point HOME and XDG_DATA_HOME into the
 * temporary folder before the call, since the trash is looked up there.
 */
#include "platform/ZqFileOperations.h"

#include "tests/foundation/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;

namespace {

TEST(FileOperations, RenameNeverReplaces)
{
    TempDir tmp;
    const std::string a = tmp.write("a.avi", "A");
    const std::string b = tmp.write("b.avi", "B");
    EXPECT_FALSE(ZQ_RenameFile(a, b));
    EXPECT_EQ(TempDir::read(b), "B");
    EXPECT_TRUE(ZQ_RenameFile(a, tmp.file("c.avi")));
    EXPECT_FALSE(fs::exists(a));

    // Goes in as the wanted name and comes back as the one used. With b.avi taken, the number is
    // put before the extension: b001.avi.
    std::string to = b;
    EXPECT_TRUE(ZQ_RenameFileToUnusedName(tmp.file("c.avi"), to));
    EXPECT_EQ(to, tmp.file("b001.avi"));
    EXPECT_EQ(TempDir::read(to), "A");
    EXPECT_EQ(TempDir::read(b), "B");
}

TEST(FileOperations, MoveIntoFolderKeepsExistingFileAndKnowsItself)
{
    TempDir tmp;
    const std::string clip = tmp.write("clip.avi", "new");
    tmp.write("Keep/clip.avi", "old");
    std::string movedTo;
    // The folder is passed with a trailing slash; the exact comparison of movedTo below would
    // catch a doubled separator.
    EXPECT_TRUE(ZQ_MoveFileToFolder(clip, tmp.file("Keep/"), &movedTo));
    EXPECT_EQ(movedTo, tmp.file("Keep/clip001.avi"));
    EXPECT_EQ(TempDir::read(tmp.file("Keep/clip.avi")), "old");
    EXPECT_EQ(TempDir::read(movedTo), "new");

    // The same file reached through a link to its folder is not moved or deleted.
    fs::create_directory_symlink(tmp.file("Keep"), tmp.file("Alias"));
    // Alias and Keep spell one folder in two ways, so comparing path text would miss that source
    // and target are the same file. Treating the name as merely taken would turn it into
    // clip001.avi.
    EXPECT_FALSE(ZQ_MoveFileToFolder(tmp.file("Keep/clip.avi"), tmp.file("Alias")));
    EXPECT_FALSE(ZQ_MoveFileToFolder(tmp.file("Keep/clip.avi"), tmp.file("Keep")));
    EXPECT_EQ(TempDir::read(tmp.file("Keep/clip.avi")), "old");

    // A missing folder is created.
    EXPECT_TRUE(ZQ_MoveFileToFolder(tmp.file("Keep/clip.avi"), tmp.file("New/Sub"), &movedTo));
    EXPECT_EQ(movedTo, tmp.file("New/Sub/clip.avi"));
}

TEST(FileOperations, MoveAcrossFileSystemsCopiesAndRemoves)
{
    TempDir tmp;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char shmTemplate[] = "/dev/shm/orvanta-test-XXXXXX";
    struct stat a {
    }, b{};
    // Different st_dev values mean two file systems, between which a plain rename cannot work.
    // mkdtemp stands last in the chain so that no folder is created when an earlier condition
    // already skips the test.
    if (stat("/dev/shm", &b) != 0 || stat(tmp.str().c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        !mkdtemp(shmTemplate))
        GTEST_SKIP() << "no second file system to move across";
    const std::string other = shmTemplate;
    const std::string clip = tmp.write("clip.avi", "bytes");
    fs::permissions(clip, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An age of 400 days cannot come from a freshly written copy, so finding it on the target
    // proves the time was carried over.
    const auto recorded = fs::last_write_time(clip) - std::chrono::hours(24 * 400);
    fs::last_write_time(clip, recorded);
    std::string movedTo;
    const bool moved = ZQ_MoveFileToFolder(clip, other, &movedTo);
    const std::string content = TempDir::read(other + "/clip.avi");
    const auto perms = fs::status(other + "/clip.avi").permissions();
    const auto movedTime = fs::last_write_time(other + "/clip.avi");
    // A taken name on the other side is not replaced either.
    const std::string again = tmp.write("clip.avi", "second");
    const bool movedAgain = ZQ_MoveFileToFolder(again, other, &movedTo);
    const std::string secondName = movedTo;
    fs::remove_all(other);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(fs::exists(clip) && !movedAgain);
    EXPECT_EQ(content, "bytes");
    EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(movedTime, recorded);
    EXPECT_TRUE(movedAgain);
    EXPECT_EQ(secondName, other + "/clip001.avi");
}

TEST(FileOperations, CopyRespectsFailIfExists)
{
    TempDir tmp;
    const std::string a = tmp.write("a", "A");
    const std::string b = tmp.write("b", "B");
    // The last argument decides: true refuses because b exists, false overwrites it.
    EXPECT_FALSE(ZQ_CopyFileAnsi(a, b, true));
    EXPECT_EQ(TempDir::read(b), "B");
    EXPECT_TRUE(ZQ_CopyFileAnsi(a, b, false));
    EXPECT_EQ(TempDir::read(b), "A");
}

TEST(FileOperations, RecycleUsesTheTrashAndNeverDeletesInstead)
{
    TempDir tmp;
    const std::string data = tmp.file("home/.local/share");
    fs::create_directories(data);
    const std::string clip = tmp.write("clip.avi", "x");
    {
        ScopedEnv env;
        env.set("HOME", tmp.file("home"));
        env.set("XDG_DATA_HOME", data);
        EXPECT_TRUE(ZQ_RecycleFile(clip, true));
    }
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_EQ(TempDir::read(data + "/Trash/files/clip.avi"), "x");
    EXPECT_NE(TempDir::read(data + "/Trash/info/clip.avi.trashinfo").find("\nPath=" + clip + "\n"),
              std::string::npos);

    // No usable trash: the file stays.
    const std::string blocker = tmp.write("blocker", "");
    const std::string kept = tmp.write("kept.avi", "y");
    {
        ScopedEnv env;
        env.set("HOME", tmp.file("home"));
        // blocker is a regular file, so no folder can be made beneath it and the trash cannot be
        // set up.
        env.set("XDG_DATA_HOME", blocker + "/share");
        EXPECT_FALSE(ZQ_RecycleFile(kept, true));
    }
    EXPECT_EQ(TempDir::read(kept), "y");

    // With false the file is removed for good; with true, a path that names nothing still counts
    // as success.
    EXPECT_TRUE(ZQ_RecycleFile(kept, false));
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(ZQ_RecycleFile(tmp.file("never-there"), true));
}

TEST(FileOperations, RecycleTakesTheFileThePathNamesThroughLinkedFolders)
{
    TempDir tmp;
    const std::string data = tmp.file("home/.local/share");
    fs::create_directories(data);
    fs::create_directories(tmp.file("other/dir"));
    fs::create_directories(tmp.file("m"));
    fs::create_directory_symlink(tmp.file("other/dir"), tmp.file("m/link"));
    const std::string beside = tmp.write("m/f.jpg", "beside the link");
    const std::string meant = tmp.write("other/f.jpg", "meant");
    // "link/.." is other/, as the file system reads it, not m/.
    const std::string path = tmp.file("m/link/../f.jpg");
    {
        ScopedEnv env;
        env.set("HOME", tmp.file("home"));
        env.set("XDG_DATA_HOME", data);
        EXPECT_TRUE(ZQ_RecycleFile(path, true));
    }
    EXPECT_EQ(TempDir::read(beside), "beside the link");
    EXPECT_FALSE(fs::exists(meant));
    EXPECT_EQ(TempDir::read(data + "/Trash/files/f.jpg"), "meant");
    // The recorded path is the resolved one, other/f.jpg, not the m/link/../f.jpg passed in, so it
    // does not depend on the link.
    EXPECT_NE(TempDir::read(data + "/Trash/info/f.jpg.trashinfo").find("\nPath=" + meant + "\n"),
              std::string::npos);

    const std::string again = tmp.write("other/g.jpg", "g");
    // Plain deletion follows the same rule. Shortening the text to m/g.jpg would name a file that
    // does not exist.
    EXPECT_TRUE(ZQ_RecycleFile(tmp.file("m/link/../g.jpg"), false));
    EXPECT_FALSE(fs::exists(again));
    EXPECT_TRUE(fs::exists(beside));
}

} // namespace
