#include "app/mainform/ZqStartupFolders.h"
#include "app/settings/TrsIniData.h"
#include "foundation/ZqFileIo.h"
#include "tests/support/TempDir.h"
#include "tests/writefaults/SettingsVersions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvanta::test::SettingsVersion;
using orvanta::test::TempDir;

// The saving child: started, waited for until its first save is done, then
// killed at a random moment of its later saves.
class SaveLoopChild {
public:
    SaveLoopChild(const std::string& file, int firstVersion)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const std::string first = std::to_string(firstVersion);
        const char* argv[] = {ORVANTA_SAVE_LOOP_PROGRAM, file.c_str(), first.c_str(), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~SaveLoopChild()
    {
        Kill();
        if (m_out >= 0)
            ::close(m_out);
    }

    // True once the child has saved its first version (at most 10 s).
    bool WaitUntilSaving()
    {
        pollfd p{m_out, POLLIN, 0};
        char byte = 0;
        return m_pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(m_out, &byte, 1) == 1;
    }

    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// The version whose complete bytes the file holds, or -1.
int wholeVersionIn(const std::string& file)
{
    std::string bytes;
    if (!ZqReadWholeFile(file, bytes))
        return -1;
    TrsStorage store;
    TrsIniData::ReadText(store, bytes);
    const int k = static_cast<int>(store.ReadInteger("Main", "Version", -1));
    return k >= 0 && bytes == TrsIniData::WriteText(SettingsVersion(k)) ? k : -1;
}

std::vector<fs::path> temporaryFiles(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (ZqIsTemporaryFileName(entry.path().filename().string()))
            found.push_back(entry.path());
    return found;
}

} // namespace

// A settings save killed at any moment leaves the old or the new file whole;
// the temporary files of the killed saves go at the next start.
TEST(KillDuringSave, TheSettingsFileIsAlwaysOneWholeVersion)
{
    const TempDir dir;
    const std::string config = dir.file("config");
    fs::create_directories(config);
    fs::create_directories(dir.file("program"));
    const std::string settings = config + "/Orvanta.ini";
    {
        TrsStorage first = SettingsVersion(0);
        TrsIniData ini(first);
        ini.SetFileName(settings);
        ASSERT_TRUE(ini.Save()) << ini.LastError();
    }

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 20000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int version = 0;
    int kills = 0;
    while (kills < 60 && (kills < 5 || std::chrono::steady_clock::now() < end)) {
        SaveLoopChild child(settings, version + 1);
        ASSERT_TRUE(child.WaitUntilSaving());
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        child.Kill();
        ++kills;
        const int found = wholeVersionIn(settings);
        ASSERT_GE(found, version + 1) << "after kill " << kills;
        version = found;
    }
    // The next start, a while after the crash, cleans up what the killed
    // saves left (of named configurations too); a save in progress (a fresh
    // temporary file) is left alone.
    const std::string saved = config + "/SavedConfigurations";
    fs::create_directories(saved);
    std::string stale;
    ASSERT_GE(::close(ZqCreateTemporaryBeside(saved + "/Studio.cfg", stale)), 0);
    const auto aged = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const fs::path& tmp : temporaryFiles(config))
        fs::last_write_time(tmp, aged);
    fs::last_write_time(stale, aged);
    std::string fresh;
    const int fd = ZqCreateTemporaryBeside(settings, fresh);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ZqStartupFolders::Settle(dir.file("program"), config, false, "Orvanta");
    EXPECT_EQ(temporaryFiles(config), std::vector<fs::path>{fs::path(fresh)});
    EXPECT_TRUE(temporaryFiles(saved).empty());
    EXPECT_EQ(wholeVersionIn(settings), version);
}
