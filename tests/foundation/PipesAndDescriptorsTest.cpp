/*
 * Checks two rules for code that opens files: a named pipe is refused at once instead of being
 * waited on, and a started program inherits none of the descriptors opened here. The first test
 * hands pipes to each helper in turn, as source and in places as destination. The second keeps
 * several files open while descriptorsSeenByChild starts a shell that reports its own descriptors
 * through a pipe.
 */
#include "foundation/TFieldFile.h"
#include "foundation/TZQtlog.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqFolderListing.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_win.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using orvanta::test::TempDir;

namespace {

// A named pipe with nobody writing: any blocking open or read of it hangs.
TEST(NamedPipes, AreRefusedNotWaitedOn)
{
    TempDir dir;
    const std::string pipe = dir.file("clip.jpg");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string dat = dir.file("clip.dat");
    ASSERT_EQ(mkfifo(dat.c_str(), 0600), 0);
    const std::string real = dir.write("real.jpg", "jpeg");

    const auto items = ZqListFolder(dir.str());
    // The folder holds three entries, but the two pipes are left out of the listing.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "real.jpg");

    std::string bytes;
    EXPECT_EQ(ZQ_GetFileSize(pipe.c_str()), 0);
    EXPECT_FALSE(ZqReadWholeFile(pipe, bytes));
    // Cleared first, so that the EINVAL checked below must come from this call.
    errno = 0;
    EXPECT_EQ(ZqOpenRegularFile(pipe, O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ZqOpenRegularFile(dir.str(), O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(ZqOpenRegularFileStream(pipe), nullptr);
    std::string text;
    EXPECT_FALSE(ZQ_ReadTextFile(text, pipe));
    TFieldFile fields;
    EXPECT_FALSE(fields.LoadFromFile(dat));
    EXPECT_FALSE(ZQ_CopyFile(pipe, dir.file("copy.jpg")));
    EXPECT_FALSE(ZQ_AppendFileToFile(pipe.c_str(), dir.file("log").c_str()));
    // A pipe is refused as the destination too, since opening one for writing blocks while nobody
    // reads it.
    EXPECT_FALSE(ZQ_AppendFileToFile(real.c_str(), pipe.c_str()));
    TZQtlog log;
    EXPECT_FALSE(log.Open(pipe, true));
    EXPECT_EQ(TempDir::read(real), "jpeg");
}

// Runs /bin/sh listing the targets of the descriptors it inherited.
std::string descriptorsSeenByChild()
{
    // Both ends are close-on-exec, so the child keeps only the copy that dup2 makes as its
    // standard output.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // $$ remains the shell's own process id even inside readlink, which runs as a separate
    // process, so the shell's descriptors are the ones listed.
    const char* argv[] = {"/bin/sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Must be closed before reading: while the parent holds a write end, read never reports the
    // end of the data.
    close(out[1]);
    std::string seen;
    char buffer[4096];
    // Skipped when the spawn failed. A read of 0 bytes ends the loop, an interrupted read is tried
    // again, and other errors stop it.
    for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    return rc == 0 ? seen : "no child";
}

TEST(Descriptors, StartedProgramsInheritNoneOfOurs)
{
    TempDir dir;
    // The files opened below lie in this folder, so an inherited descriptor would show up as a
    // link target containing its path.
    const std::string marker = dir.str();
    TZQtlog log;
    ASSERT_TRUE(log.Open(dir.file("OperationsLog.txt"), true));
    const std::string data = dir.write("clip.dat", "@a=1\n");
    const int reading = ZqOpenRegularFile(data, O_RDONLY);
    ASSERT_GE(reading, 0);
    std::FILE* stream = ZqOpenRegularFileStream(data);
    ASSERT_NE(stream, nullptr);
    std::string tmp;
    const int temporary = ZqCreateTemporaryBeside(data, tmp);
    ASSERT_GE(temporary, 0);

    // Has to run while the log, both readers and the temporary file are still open, or there would
    // be nothing to inherit.
    const std::string seen = descriptorsSeenByChild();
    // Its own output at least: the pipe we read.
    EXPECT_NE(seen.find("pipe:"), std::string::npos) << "the child lists nothing: " << seen;
    EXPECT_EQ(seen.find(marker), std::string::npos) << seen;

    close(reading);
    std::fclose(stream);
    close(temporary);
    unlink(tmp.c_str());
}

} // namespace
