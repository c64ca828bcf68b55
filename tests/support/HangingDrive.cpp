/*
 * Runs the drive's helper as a child process and steers it over two pipes: commands go down one,
 * one-line answers come back on the other. The constructor starts the helper, waits for its ready
 * line and then starts a watch thread that releases a hang whose time is up. Hang, Release and
 * that thread share one mutex, which guards the hang state and also keeps each command paired with
 * its own answer. Without a mount m_bound stays null and these calls do nothing.
 */
#include "tests/support/HangingDrive.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orvanta::test {

namespace {

// One line from the helper, or the empty text after ms.
std::string ReadLine(int fd, int ms)
{
    // Reads a byte at a time, since there is no buffer to keep what follows the newline for the
    // next call. The deadline covers the whole line, and a part read before a timeout or end of
    // file is dropped.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}

} // namespace

// Ends a hang by itself once its bound has passed.
struct HangingDrive::Bound {
    std::mutex mutex;
    std::condition_variable changed;
    bool hung = false;
    bool ending = false;
    std::chrono::steady_clock::time_point until;
    std::thread watch;
};

HangingDrive::HangingDrive()
{
    const std::string helper = ORVANTA_HANGFS_PATH;
    if (helper.empty()) {
        m_unavailable = "built without libfuse3";
        return;
    }
    if (::geteuid() != 0) {
        m_unavailable = "not root";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_unavailable = "no /dev/fuse";
        return;
    }
    int in[2], out[2];
    // Close-on-exec: a program a test starts must not keep the helper's input
    // open, or the helper would outlive a crashed test.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        m_unavailable = "no pipe";
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        m_unavailable = "no pipe";
        return;
    }
    m_pid = ::fork();
    // The copies dup2 makes at 0 and 1 do not inherit close-on-exec, so they last through the
    // exec. If exec fails, the exit closes the pipe and ReadLine returns at once rather than after
    // 10 s.
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execl(helper.c_str(), helper.c_str(), BackingPath().c_str(), Path().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_toHelper = in[1];
    m_fromHelper = out[0];
    if (m_pid < 0 || ReadLine(m_fromHelper, 10000) != "ready") {
        m_unavailable = "the FUSE helper could not mount";
        Unmount();
        return;
    }
    m_bound = new Bound;
    m_bound->watch = std::thread([this, b = m_bound] {
        std::unique_lock lock(b->mutex);
        while (!b->ending) {
            if (b->hung && std::chrono::steady_clock::now() >= b->until) {
                b->hung = false;
                Command("release");
                continue;
            }
            // Both waits drop the mutex, and the loop checks the state again after a wake-up, so a
            // hang extended meanwhile is not released too soon.
            if (b->hung)
                b->changed.wait_until(lock, b->until);
            else
                b->changed.wait(lock);
        }
    });
}

HangingDrive::~HangingDrive()
{
    if (m_bound) {
        {
            std::lock_guard lock(m_bound->mutex);
            m_bound->ending = true;
        }
        m_bound->changed.notify_all();
        // The watch uses the mutex and the pipes, so it must be over before Bound is deleted and
        // Unmount closes them.
        m_bound->watch.join();
        delete m_bound;
    }
    Unmount();
}

bool HangingDrive::Command(const std::string& line)
{
    if (m_toHelper < 0)
        return false;
    const std::string text = line + "\n";
    if (::write(m_toHelper, text.data(), text.size()) != ssize_t(text.size()))
        return false;
    return ReadLine(m_fromHelper, 5000) == "ok";
}

void HangingDrive::Hang(int boundMs, const std::string& onlyNamesEndingWith)
{
    if (!m_bound)
        return;
    {
        std::lock_guard lock(m_bound->mutex);
        m_bound->hung = true;
        m_bound->until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        Command(onlyNamesEndingWith.empty() ? std::string("hang") : "hang " + onlyNamesEndingWith);
    }
    // The watch may be in its wait without a time limit; this makes it take up the new bound.
    m_bound->changed.notify_all();
}

void HangingDrive::Release()
{
    if (!m_bound)
        return;
    std::lock_guard lock(m_bound->mutex);
    m_bound->hung = false;
    Command("release");
}

bool HangingDrive::Hung() const
{
    if (!m_bound)
        return false;
    std::lock_guard lock(m_bound->mutex);
    return m_bound->hung;
}

void HangingDrive::Unmount()
{
    // The end of its input releases every held call and unmounts.
    if (m_toHelper >= 0)
        ::close(std::exchange(m_toHelper, -1));
    if (m_pid > 0) {
        int status = 0;
        // Up to 300 waits of 10 ms, about 3 s, for the helper to leave by itself. Once it is
        // reaped here, the next waitpid gives -1, not 0, so the kill is passed over.
        for (int i = 0; i < 300 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_fromHelper >= 0)
        ::close(std::exchange(m_fromHelper, -1));
    // Whatever the helper left, a killed one above all.
    ::umount2(Path().c_str(), MNT_DETACH);
}

} // namespace orvanta::test
