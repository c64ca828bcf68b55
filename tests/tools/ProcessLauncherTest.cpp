/*
 * Starts real programs through the process launcher and checks what they leave behind. The
 * programs run detached, so the tests learn about them through files in a temporary folder or
 * through a watch on the process id, with a time limit on each wait. Launch answers with a number:
 * above 32 means started, 32 or less means failed.
 */
#include "media/tools/TZqFileToolManager.h"
#include "media/tools/TZqProcessToolLauncher.h"
#include "platform/ZqProcessEndWatch.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

using orvanta::test::TempDir;
namespace fs = std::filesystem;

// Started programs run on their own; wait a bounded time for what they leave.
bool WaitFor(const std::function<bool()>& done)
{
    // The condition is tried every 20 ms for at most 20 seconds, so a program that hangs makes the
    // test fail and not block.
    const QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(ProcessLauncher, ShippedCopyToolCopiesFilesWithAwkwardNames)
{
    TempDir media;
    const std::string first = media.write("a b \"quoted\" it's.avi", "first clip");
    const std::string second = media.write("x;touch pwned $(touch pwned2) %HOME% `id`.jpg", "second");
    // The tool runs in our folder: any command smuggled in a name would leave its files here.
    fs::current_path(media.path());

    TZqFileToolManager manager;
    ASSERT_TRUE(manager.LoadToolFile(std::string(ORVANTA_TEST_SOURCE_DIR) +
                                     "/resources/program/Tools/copy-to-subfolder.tool"));
    ASSERT_EQ(manager.GetToolCount(), 1);
    ASSERT_TRUE(manager.RunToolOnFiles(*manager.GetTool(0), {first, second}, media.str(), {}));

    const fs::path copies = media.path() / "Copies";
    // The contents are compared, not just the files' existence, because a copy can exist before it
    // is complete.
    ASSERT_TRUE(WaitFor([&] {
        return TempDir::read((copies / fs::path(first).filename()).string()) == "first clip" &&
               TempDir::read((copies / fs::path(second).filename()).string()) == "second";
    }));
    EXPECT_FALSE(fs::exists(media.path() / "pwned"));
    EXPECT_FALSE(fs::exists(media.path() / "pwned2"));
}

TEST(ProcessLauncher, StartedProgramsInheritNoDescriptorOfOurs)
{
    TempDir dir;
    // A descriptor opened without close-on-exec, as a careless library would.
    const std::string marker = dir.write("held-open.log", "x");
    const int fd = ::open(marker.c_str(), O_RDONLY);
    // Descriptors 0 to 2 are the standard streams, which a program may rightly inherit.
    ASSERT_GE(fd, 3);

    TZqToolCommand command;
    command.program = "/bin/sh";
    // The listing is written under another name and then renamed, so fds.txt appears only when
    // complete and the wait below cannot read half of it.
    command.arguments = {"-c", "ls -l /proc/$$/fd > fds.tmp && mv fds.tmp fds.txt"};
    command.workingFolder = dir.str();
    TZqProcessToolLauncher launcher;
    EXPECT_GT(launcher.Launch(command), 32);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.file("fds.txt")); }));
    ::close(fd);
    const std::string listing = TempDir::read(dir.file("fds.txt"));
    EXPECT_NE(listing.find("fds.tmp"), std::string::npos) << listing; // the listing is real
    EXPECT_EQ(listing.find("held-open.log"), std::string::npos) << listing;
}

// A detached program is no child of ours: its end is still seen.
TEST(ProcessLauncher, StartedProgramIsWatchedUntilItEnds)
{
    TempDir dir;
    TZqToolCommand command;
    command.program = "/bin/sh";
    // The shell loops until a file named "stop" appears in its working folder, so the test decides
    // when it ends.
    command.arguments = {"-c", "while [ ! -e stop ]; do sleep 0.02; done"};
    command.workingFolder = dir.str();
    TZqProcessToolLauncher launcher;
    ASSERT_GT(launcher.Launch(command), 32);
    ASSERT_GT(launcher.StartedProcess(), 0);
    // The second id is higher than Linux gives to any process. It must count as ended and not keep
    // the watch waiting.
    ZqProcessEndWatch watch({qint64(launcher.StartedProcess()), qint64(999999999)});
    QSignalSpy ended(&watch, &ZqProcessEndWatch::allEnded);
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch.AllEnded());
    dir.write("stop", "");
    ASSERT_EVENTUALLY(ended.count() == 1, 5000);
    EXPECT_TRUE(watch.AllEnded());
}

TEST(ProcessLauncher, FailuresAreReported)
{
    TZqProcessToolLauncher launcher;
    TZqToolCommand missing;
    missing.program = "/nonexistent/program";
    EXPECT_LE(launcher.Launch(missing), 32);
    // After a failed launch there is no process to watch, which is reported as 0.
    EXPECT_EQ(launcher.StartedProcess(), 0);
    // "/tmp" exists, so these launches fail because of the verb and not because of a missing
    // target.
    for (const char* verb : {"print", "find"}) {
        TZqToolCommand command;
        command.verb = true;
        command.operation = verb;
        command.program = "/tmp";
        EXPECT_LE(launcher.Launch(command), 32) << verb;
    }
}

} // namespace
