/*
 * Checks the helpers that offer Windows-style services on a Unix file system: text files with CR
 * LF, file times, show commands, program folders, registry strings and opening files. Much of it
 * runs on real files in a TempDir. The registry and shell tests also change state of the whole
 * process, an environment variable and an installed hook, and undo it at their end.
 */
#include "foundation/Zqutils_win.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using orvanta::test::TempDir;

TEST(TextFiles, ReadAcceptsCrLfAndAMissingFinalLineEnd)
{
    TempDir dir;
    // Line ends come back as LF and a missing last one is added, though an empty file stays empty.
    // A CR without LF is kept as text. The single byte 0xE9 is turned into its two-byte UTF-8 form
    // C3 A9.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\nb\n"},
        {"a\nb\n", "a\nb\n"},
        {"a\r\n\r\nb\r\n", "a\n\nb\n"},
        {"", ""},
        {"caf\xE9\r\n", "caf\xC3\xA9\n"},
        {"x\ry", "x\ry\n"},
    };
    for (const auto& [bytes, text] : cases) {
        std::string read = "stale";
        EXPECT_TRUE(ZQ_ReadTextFile(read, dir.write("t.txt", bytes)));
        EXPECT_EQ(read, text);
    }
    std::string read = "stale";
    EXPECT_FALSE(ZQ_ReadTextFile(read, dir.file("missing.txt")));
    // A failed read clears the output, so the caller does not keep old text.
    EXPECT_EQ(read, "");
    EXPECT_FALSE(ZQ_ReadTextFile(read, dir.str()));
}

TEST(TextFiles, WriteUsesCrLfStopsAtNulAndReportsFailure)
{
    TempDir dir;
    const std::string path = dir.file("out.txt");
    // The length is given because construction from a plain literal would stop at the NUL. The 12
    // bytes are "a", LF, "b", LF, NUL, "hidden" and the literal's own terminator, and writing ends
    // at the first NUL.
    ASSERT_TRUE(ZQ_WriteTextFile(std::string("a\nb\n\0hidden", 12), path));
    EXPECT_EQ(TempDir::read(path), "a\r\nb\r\n");

    // A failed replace reports false and leaves what was there.
    const std::string kept = dir.write("busy/keep.txt", "old");
    // The target is a folder with a file in it, so it cannot be replaced by a file.
    EXPECT_FALSE(ZQ_WriteTextFile("new", dir.file("busy")));
    EXPECT_EQ(TempDir::read(kept), "old");
    EXPECT_FALSE(ZQ_WriteTextFile("x", dir.file("no/such/folder/f.txt")));
    EXPECT_FALSE(ZQ_WriteTextFile("x", ""));
}

TEST(FileTimes, LastWriteTimeRoundTripsThroughUnixTime)
{
    TempDir dir;
    const std::string path = dir.write("f", "x");
    // UTIME_OMIT leaves the access time as it is, and the second element sets the write time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ZqFileTime time = 0;
    ASSERT_TRUE(ZQ_GetFileLastWriteTime(path, time));
    // File times count steps of 100 nanoseconds, so the 123456789 nanoseconds become 1234567 and
    // the last two digits are lost. The constant added is the file time of Unix second 0, as the
    // check two lines below confirms.
    EXPECT_EQ(time, 1700000000LL * 10000000 + 1234567 + 116444736000000000LL);
    EXPECT_EQ(ZQ_FileTimeToTime(time), 1700000000);
    EXPECT_EQ(ZQ_FileTimeToTime(116444736000000000LL), 0);
    // 64-bit seconds: beyond 2038.
    EXPECT_EQ(ZQ_FileTimeToTime(116444736000000000LL + 5000000000LL * 10000000), 5000000000LL);

    EXPECT_TRUE(ZQ_GetFileLastWriteTime(dir.str(), time)) << "folders have times too";
    EXPECT_FALSE(ZQ_GetFileLastWriteTime(dir.file("missing"), time));
}

TEST(WindowState, ExactWordsOnly)
{
    // A word that differs in case or carries a blank is not recognised and gives 1, the same as an
    // empty one.
    const std::pair<const char*, int> cases[] = {
        {"minimize", 7}, {"maximize", 3}, {"hidden", 0},  {"", 1},
        {"Minimize", 1}, {"normal", 1},   {" hidden", 1},
    };
    for (const auto& [word, cmd] : cases)
        EXPECT_EQ(ZQ_WindowStateToShowCmd(word), cmd) << word;
}

TEST(ParentFolder, KeepsTheRoot)
{
    // A trailing slash is ignored first, so "/a/b/" and "/a/b" have the same parent. The root is
    // its own parent, and a bare name without a slash is returned unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b", "/a"},   {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"},
        {"name", "name"}, {"a/b", "a"},    {"", ""},    {"/opt/orvanta/bin/", "/opt/orvanta"},
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(ZQ_GetParentFolder(path), parent) << path;
}

TEST(ProgramFolder, FolderOfTheRunningExecutable)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // The + 1 keeps the final slash, because the helper returns folders ready for a name to be
    // appended.
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    EXPECT_EQ(ZQ_GetProgramFolder(), folder);
    EXPECT_EQ(ZQ_GetProgramFolder(""), folder);
    // The subfolder ends in one slash whether or not it was passed with one.
    EXPECT_EQ(ZQ_GetProgramFolder("Tools"), folder + "Tools/");
    EXPECT_EQ(ZQ_GetProgramFolder("Tools/"), folder + "Tools/");
    EXPECT_EQ(ZQ_GetProgramFolder("Etc\\Buttons"), folder + "Etc/Buttons/");

    std::string text;
    ZQ_AddTrailingBackslash(text);
    // Empty text stays empty, since adding a slash would turn it into the root folder.
    EXPECT_EQ(text, "");
    text = "/x/";
    ZQ_AddTrailingBackslash(text);
    EXPECT_EQ(text, "/x/");
    text = "/x";
    ZQ_AddTrailingBackslash(text);
    EXPECT_EQ(text, "/x/");
}

TEST(Registry, ReadsStringValuesFromTheIniFile)
{
    TempDir dir;
    // The other section comes first and holds the same key, so a lookup that ignored sections
    // would return "/wrong".
    const std::string file = dir.write("registry.ini", "; system-wide values\r\n"
                                                       "[SOFTWARE\\Other]\r\n"
                                                       "InstallLocation=/wrong\r\n"
                                                       "[SOFTWARE\\Vendor\\Tool_is1]\r\n"
                                                       "InstallLocation = /opt/tool/ \r\n"
                                                       "\"Quoted\"=\" spaced \"\r\n"
                                                       "Count=dword:00000001\r\n");
    ::setenv("ORVANTA_REGISTRY_FILE", file.c_str(), 1);
    // Blanks around the equals sign and at the end of an unquoted value are removed. Quotes, as
    // tested two lines below, preserve them.
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("SOFTWARE\\Vendor\\Tool_is1", "InstallLocation"), "/opt/tool/");
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("software\\vendor\\tool_IS1", "installlocation"), "/opt/tool/");
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("SOFTWARE\\Vendor\\Tool_is1", "Quoted"), " spaced ");
    // A value that is not a string reads as empty, and a caller cannot tell it from a missing one.
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("SOFTWARE\\Vendor\\Tool_is1", "Count"), "");
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("SOFTWARE\\Vendor\\Tool_is1", "Missing"), "");
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("SOFTWARE\\Vendor\\Missing", "InstallLocation"), "");
    ::setenv("ORVANTA_REGISTRY_FILE", dir.file("missing.ini").c_str(), 1);
    // This section exists in the first file, so an empty result shows that the changed variable is
    // followed and earlier content is not reused.
    EXPECT_EQ(ZQ_ReadRegistryStringHKLM("SOFTWARE\\Other", "InstallLocation"), "");
    ::unsetenv("ORVANTA_REGISTRY_FILE");
}

TEST(ShellOpen, GoesThroughTheInstalledHook)
{
    // Has to run before a hook is installed, because it checks the result without one.
    EXPECT_EQ(ZQ_ShellOpen("/tmp"), ZQ_SHELL_ERR_NOASSOC);
    std::string seen;
    // The hook outlives this statement and refers to the local string above, so both must exist
    // whenever it is called.
    ZQ_SetShellOpenHook(
        [&](const std::string& file, const std::vector<std::string>& arguments, const std::string& folder) {
            seen = file + "|" + std::to_string(arguments.size()) + "|" + folder;
            return ZQ_SHELL_OPEN_OK;
        });
    EXPECT_GT(ZQ_ShellOpen("/media/clip.avi"), 32);
    // A call with just a file passes no arguments and an empty folder to the hook.
    EXPECT_EQ(seen, "/media/clip.avi|0|");
    // Removes the hook before the string it writes to goes out of scope; a later call would
    // otherwise use a dead reference.
    ZQ_SetShellOpenHook(nullptr);
}
