/*
 * Checks how ZQ_WriteFileAtomic replaces a file: what survives of mode, links and the old content,
 * and which errno and reason text a refusal gives. Each test works in its own TempDir and reads
 * results back from disk, often counting folder entries to show that no temporary file was left.
 * The read-only file system case runs the save in a forked child with its own mount namespace and
 * gets the outcome back through a pipe. The helpers that create, recognise and sweep temporary
 * files are tested here too, followed by the conversion of text bytes to UTF-8.
 */
#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqTextEncoding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using orvanta::test::TempDir;

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporary)
{
    // The mode is set to 0640 by hand so that it differs from the usual 0644 of a new file; a
    // replacement that did not carry the mode over would show up in the stat below.
    TempDir dir;
    const std::string path = dir.write("settings.ini", "old");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(ZQ_WriteFileAtomic(path, "new\r\ncontent"));
    EXPECT_EQ(TempDir::read(path), "new\r\ncontent");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // One entry in the folder means the file itself and no leftover temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, FailureLeavesOriginalIntact)
{
    TempDir dir;
    const std::string blocker = dir.write("file", "x");
    // A folder below a regular file cannot exist, so the write must fail.
    EXPECT_FALSE(ZQ_WriteFileAtomic(blocker + "/child.ini", "data"));
    // A path ending in a slash names no file, so this fails even though the folder itself can be
    // written.
    EXPECT_FALSE(ZQ_WriteFileAtomic(dir.str() + "/", "data"));
    EXPECT_EQ(TempDir::read(blocker), "x");
}

TEST(AtomicFile, LinkedFileIsWrittenWhereItLivesAndLinkStays)
{
    TempDir dir;
    const std::string real = dir.write("dotfiles/settings.ini", "old");
    const std::string link = dir.file("config/settings.ini");
    // The chain is config/settings.ini to middle.ini to ../dotfiles/settings.ini. Each relative
    // step has to be resolved from the folder holding that link, not from the working directory.
    std::filesystem::create_directories(dir.file("config"));
    // A relative link, as people make them, through a second link.
    std::filesystem::create_symlink("../dotfiles/settings.ini", dir.file("config/middle.ini"));
    std::filesystem::create_symlink("middle.ini", link);
    // The last argument asks for links to be followed; the third, left null here, is where a
    // failure reason would go.
    ASSERT_TRUE(ZQ_WriteFileAtomic(link, "new", nullptr, true));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::read(real), "new");
    // The two entries are the links themselves. Counting both folders catches a temporary left
    // beside the link as well as one left beside the real file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("config")), {}), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("dotfiles")), {}), 1);

    // A dangling link gets its target created.
    std::filesystem::create_symlink("../dotfiles/new.dat", dir.file("config/new.dat"));
    ASSERT_TRUE(ZQ_WriteFileAtomic(dir.file("config/new.dat"), "x", nullptr, true));
    EXPECT_EQ(TempDir::read(dir.file("dotfiles/new.dat")), "x");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("config/new.dat")));

    // Unless asked, a link is replaced and what it names is left alone.
    ASSERT_TRUE(ZQ_WriteFileAtomic(link, "own"));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::read(link), "own");
    EXPECT_EQ(TempDir::read(real), "new");
}

TEST(AtomicFile, ReadOnlyFileIsNotReplacedAndTheReasonIsGiven)
{
    TempDir dir;
    const std::string path = dir.write("locked.dat", "keep");
    // Renaming over a file needs write permission on the folder, not on the file, so a plain
    // temporary-and-rename would succeed here. The refusal has to come from looking at the file's
    // own mode.
    chmod(path.c_str(), 0444);
    std::string why;
    // Cleared first so that the EACCES below can only come from this save.
    errno = 0;
    EXPECT_FALSE(ZQ_WriteFileAtomic(path, "new", &why));
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(why.find("locked.dat"), std::string::npos);
    // Leaving off the first letter lets the check match the system's text with either a capital or
    // a small p.
    EXPECT_NE(why.find("ermission"), std::string::npos);
    EXPECT_EQ(TempDir::read(path), "keep");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

namespace {

// Sends the text in a single write, as the kernel requires for the uid and gid map files, and
// treats a short write as a failure.
bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// In a child with a mount namespace of its own (as root, or in a user
// namespace of its own): a small file system holding file, remounted
// read-only, and what a save over file reports. Empty when no namespace
// can be made here.
std::string saveOnReadOnlyFileSystem(const std::string& folder, const std::string& file)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    // Taken before the fork because, inside a new user namespace, these calls return the overflow
    // id until a mapping has been written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // Root gets by with a mount namespace alone; others need a user namespace as well. There,
        // setgroups has to be denied before an unprivileged process may write gid_map. A map such
        // as "0 1000 1" makes outside user 1000 root inside, for one id.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                ::_exit(1);
        }
        // Making the whole mount tree private first keeps the tmpfs mounted next from spreading to
        // the parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(1);
        // The file has to be created and closed before the remount, since a file still open for
        // writing would make the switch to read-only fail.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "keep", 4) != 4 || ::close(fd) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(1);
        std::string why;
        errno = 0;
        // The result is stored before the report is built, so that errno is read after the save
        // has run. A refusal yields text like "refused 30 ..." where EROFS is 30.
        const bool saved = ZQ_WriteFileAtomic(file, "new", &why);
        const std::string report = (saved ? "saved " : "refused ") + std::to_string(errno) + " " + why;
        // The child leaves through _exit, which runs no destructors or exit handlers, so it does
        // not remove the parent's temporary folder or flush copied output buffers.
        const bool sent = ::write(out[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string report;
    char buffer[512];
    ssize_t n = 0;
    // Reading ends when no write end of the pipe is left open, which is why the parent closed its
    // own copy first.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that could not set up the mounts exits with 1, which becomes an empty report and
    // makes the test skip.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : std::string();
}

} // namespace

// Mounted read-only: the reason is the file system, not a permission.
TEST(AtomicFile, FileOnAReadOnlyFileSystemGivesThatReason)
{
    TempDir dir;
    const std::string folder = dir.file("mounted");
    std::filesystem::create_directory(folder);
    const std::string report = saveOnReadOnlyFileSystem(folder, folder + "/Orvanta.ini");
    if (report.empty())
        GTEST_SKIP() << "no mount namespace can be made here (needs root or user namespaces)";
    // A search from the back limited to position 0 is a starts-with test: "refused", then the
    // error number.
    EXPECT_EQ(report.rfind("refused " + std::to_string(EROFS) + " ", 0), 0u) << report;
    EXPECT_NE(report.find(std::strerror(EROFS)), std::string::npos) << report;
    EXPECT_NE(report.find("Orvanta.ini"), std::string::npos) << report;
}

TEST(AtomicFile, LongestNamesCanBeWritten)
{
    TempDir dir;
    // 255 bytes, the limit, once in ASCII and once ending in two-byte characters.
    const std::string ascii = dir.file(std::string(251, 'n') + ".ini");
    // 247 letters plus four two-byte characters make 255 bytes. Shortening such a name to make
    // room for the temporary marker can fall inside a character, which the UTF-8 check below would
    // catch.
    std::string accented(247, 'a');
    for (int i = 0; i < 4; ++i)
        accented += "\xC3\xA9";
    ASSERT_EQ(accented.size(), 255u);
    for (const std::string& path : {ascii, dir.file(accented)}) {
        ASSERT_TRUE(ZQ_WriteFileAtomic(path, "data")) << std::strerror(errno);
        EXPECT_EQ(TempDir::read(path), "data");
        std::string tmp;
        // Returns an open descriptor and puts the path in tmp; closing the one and unlinking the
        // other is left to the caller.
        const int fd = ZqCreateTemporaryBeside(path, tmp);
        ASSERT_GE(fd, 0);
        close(fd);
        const std::string name = std::filesystem::path(tmp).filename().string();
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(ZqIsTemporaryFileName(name));
        EXPECT_TRUE(ZQ_IsValidUtf8(name)) << name;
        unlink(tmp.c_str());
    }
}

TEST(AtomicFile, StaleTemporaryFilesOfOursAreRemoved)
{
    TempDir dir;
    const std::string stale = dir.write(".settings.ini.orvanta-tmp-a1B2c3", "half");
    const std::string fresh = dir.write(".OperationsLog.txt.orvanta-tmp-zzzzzz", "in progress");
    // As old as the stale file but without the marker in its name, so age alone must not get it
    // removed.
    const std::string other = dir.write(".settings.ini.XYZabc", "not ours");
    const std::string settings = dir.write("settings.ini", "ini");
    // Leaves the access time alone and moves the modification time back an hour.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), old, 0), 0);
    // The kernel may stamp a file a tick ahead of what time() reads.
    const struct timespec ahead[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 2, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, fresh.c_str(), ahead, 0), 0);
    // The link bears a temporary's name but is not a regular file; neither it nor the settings
    // file it points to may go.
    const std::string linked = dir.file(".x.orvanta-tmp-123456");
    std::filesystem::create_symlink(settings, linked);
    EXPECT_EQ(ZqRemoveStaleTemporaryFiles(dir.str()), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    // symlink_status looks at the link itself instead of what it points to.
    for (const std::string& kept : {fresh, other, settings, linked})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(kept))) << kept;
    // With an age of 0 even the file stamped ahead goes, while the link still stays, hence a count
    // of 1.
    EXPECT_EQ(ZqRemoveStaleTemporaryFiles(dir.str(), 0), 1); // the fresh one, when asked
    EXPECT_EQ(ZqRemoveStaleTemporaryFiles(dir.file("missing")), 0);
}

TEST(TextEncoding, Utf8KeptAndWindows1252Converted)
{
    const struct {
        // Input and output bytes. The surrogate row shows the fallback byte by byte: ED becomes C3
        // AD, A0 becomes C2 A0, and 80, the euro sign in 1252, becomes E2 82 AC.
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // already UTF-8
        {"caf\xE9", "caf\xC3\xA9"},                       // 1252 e-acute
        {"\x80 5", "\xE2\x82\xAC 5"},                     // euro sign
        {"\xC3", "\xC3\x83"},                             // truncated sequence read as 1252
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // surrogate is not UTF-8
        // Not UTF-8 as a whole, so all of it is 1252, the pair C3 A9 included.
        {"R\xC3\xA9sum\xE9\n", "R\xC3\x83\xC2\xA9sum\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ZQ_DecodeTextToUtf8(c.in), c.out);
        EXPECT_TRUE(ZQ_IsValidUtf8(ZQ_DecodeTextToUtf8(c.in)));
    }
}
