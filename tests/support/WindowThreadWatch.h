#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace orvanta::test {

// How long the window's thread was held: the longest gap between turns of
// its event loop (a 10 ms beat), less what only the machine made it wait
// there: for a processor on a busy machine, and for a page of its own code
// or data that the kernel had dropped under memory pressure (a page fault
// reading from a busy disk). What is left is its own doing: running, or
// sleeping in a call it made (a file call, a sync, a lock). Also the longest
// stretch it slept outside its event loop on a FUSE drive, or on a lock or
// condition, as when it waits for a worker held by the drive; that counts
// also inside calls that run no event loop (start-up). Its sleeps are told
// apart by its kernel stack (its wchan where the stack cannot be read),
// sampled every 5 ms; a sleep on a FUSE drive also names the file the call
// is about, which tells whose call it is. Made on the window's thread.
// With ORVANTA_TEST_STALL_STACKS=<ms>, a sleep on a lock or a drive that
// lasts that long prints the thread's own stack to stderr, once a sleep
// (resolve with addr2line): which lock it was is then no guess.
class WindowThreadWatch {
public:
    WindowThreadWatch() : m_tid(int(::syscall(SYS_gettid)))
    {
        m_beat.setInterval(10);
        m_beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const std::lock_guard lock(m_mutex);
            const qint64 held = HeldSinceBeat();
            if (held > m_longestGapMs) {
                m_longestGapMs = held;
                m_longestGapWhat = WhatSinceBeat();
            }
            StartBeat();
        });
        Reset();
        m_beat.start();
        if (const char* ms = std::getenv("ORVANTA_TEST_STALL_STACKS"))
            m_stacksAfterMs = std::max(1, std::atoi(ms));
        if (m_stacksAfterMs > 0) {
            void* warm[4];
            (void)::backtrace(warm, 4);
            struct sigaction sa {};
            sa.sa_handler = [](int) {
                void* frames[48];
                const int n = ::backtrace(frames, 48);
                static const char head[] = "---- window thread held on a lock:\n";
                (void)!::write(2, head, sizeof head - 1);
                ::backtrace_symbols_fd(frames, n, 2);
            };
            sa.sa_flags = SA_RESTART;
            ::sigaction(SIGURG, &sa, nullptr);
        }
        m_sampler = std::thread([this] { Sample(); });
    }
    ~WindowThreadWatch()
    {
        m_ending = true;
        m_sampler.join();
    }
    void Reset()
    {
        const std::lock_guard lock(m_mutex);
        StartBeat();
        m_longestGapMs = 0;
        m_longestGapWhat.clear();
        m_longestBlockedMs = 0;
    }
    qint64 LongestGapMs() const
    {
        const std::lock_guard lock(m_mutex);
        return std::max(m_longestGapMs, HeldSinceBeat());
    }
    // What the thread did in the longest gap, for a failure's message.
    std::string LongestGapWhat() const
    {
        const std::lock_guard lock(m_mutex);
        return HeldSinceBeat() > m_longestGapMs ? WhatSinceBeat() : m_longestGapWhat;
    }
    long LongestBlockedMs() const { return m_longestBlockedMs; }

private:
    struct Times {
        qint64 runningMs = 0;
        qint64 queuedMs = 0;
    };
    // The time the window's thread has run, and waited for a processor, all told.
    Times ThreadTimes() const
    {
        unsigned long long running = 0, queued = 0;
        std::ifstream("/proc/self/task/" + std::to_string(m_tid) + "/schedstat") >> running >> queued;
        return {qint64(running / 1000000), qint64(queued / 1000000)};
    }
    void StartBeat()
    {
        m_sinceBeat.restart();
        m_atBeat = ThreadTimes();
        m_faultMsSinceBeat = 0;
        m_sleepsSinceBeat.clear();
    }
    qint64 HeldSinceBeat() const
    {
        return m_sinceBeat.elapsed() - (ThreadTimes().queuedMs - m_atBeat.queuedMs) - m_faultMsSinceBeat;
    }
    std::string WhatSinceBeat() const
    {
        const Times now = ThreadTimes();
        std::ostringstream what;
        what << m_sinceBeat.elapsed() << " ms between turns: ran " << now.runningMs - m_atBeat.runningMs
             << " ms, waited for a processor " << now.queuedMs - m_atBeat.queuedMs << " ms, for its pages "
             << m_faultMsSinceBeat << " ms";
        for (const auto& [where, ms] : m_sleepsSinceBeat)
            what << "; slept ~" << ms << " ms in " << where;
        return what.str();
    }
    // The thread's state letter and where it sleeps: the innermost frames of
    // its kernel stack, or its wchan where the stack is not readable.
    std::pair<char, std::string> Where() const
    {
        const std::string task = "/proc/self/task/" + std::to_string(m_tid);
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        const auto close = stat.rfind(')');
        const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        if (state == 'R')
            return {state, {}};
        std::ifstream stack(task + "/stack");
        std::string line, frames;
        for (int n = 0; n < 20 && std::getline(stack, line); ++n) {
            const auto name = line.find("] ");
            frames += (frames.empty() ? "" : " < ") + line.substr(name == std::string::npos ? 0 : name + 2,
                                                                  line.find('+') - (name + 2));
        }
        if (frames.empty())
            std::ifstream(task + "/wchan") >> frames;
        else if (Contains(frames, "fuse"))
            frames += CalledOn(task);
        return {state, frames};
    }
    // " on <path>" for the file call the thread sleeps in, read from our own
    // memory (the call holds its argument); empty for other calls.
    static std::string CalledOn(const std::string& task)
    {
        long number = -1;
        std::string args[3];
        {
            std::ifstream syscall(task + "/syscall");
            syscall >> number >> args[0] >> args[1] >> args[2];
        }
        int at = -1;
        switch (number) {
#ifdef SYS_stat
        case SYS_stat: case SYS_lstat: case SYS_access: case SYS_open: case SYS_readlink:
            at = 0;
            break;
#endif
        case SYS_newfstatat: case SYS_statx: case SYS_faccessat: case SYS_openat: case SYS_readlinkat:
            at = 1;
            break;
        default:
            return {};
        }
        if (args[at].rfind("0x", 0) != 0)
            return {};
        char path[512] = {};
        const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (memory < 0)
            return {};
        // A read that runs past the mapping stops there; the name ends before.
        const ssize_t got = ::pread(memory, path, sizeof path - 1, off_t(std::stoull(args[at], nullptr, 16)));
        ::close(memory);
        return got > 0 ? " on " + std::string(path) : std::string();
    }
    static bool Contains(const std::string& frames, const char* name)
    {
        return frames.find(name) != std::string::npos;
    }
    void Sample()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point since{}, last = Clock::now();
        bool waiting = false;
        bool stackTaken = false;
        while (!m_ending) {
            const auto [state, frames] = Where();
            const auto now = Clock::now();
            const long stepMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
            last = now;
            // The event loop waiting for its next event is no hold.
            const bool idle = Contains(frames, "poll") || Contains(frames, "ep_wait");
            const bool blocked = Contains(frames, "fuse") || Contains(frames, "request_wait_answer") ||
                                 Contains(frames, "futex");
            // A page of the program read back in: the machine's memory, not our call.
            const bool fault = Contains(frames, "page_fault") || Contains(frames, "filemap_fault") ||
                               Contains(frames, "do_swap_page");
            if (state != 'R' && !frames.empty() && !idle) {
                const std::lock_guard lock(m_mutex);
                if (fault)
                    m_faultMsSinceBeat += stepMs;
                m_sleepsSinceBeat[frames] += stepMs;
            }
            if (blocked && !waiting)
                since = now;
            waiting = blocked;
            if (waiting) {
                const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
                if (ms > m_longestBlockedMs)
                    m_longestBlockedMs = ms;
                // Where in our code it waits, once a wait is long enough to matter.
                if (m_stacksAfterMs > 0 && ms >= m_stacksAfterMs && !std::exchange(stackTaken, true))
                    ::syscall(SYS_tgkill, ::getpid(), m_tid, SIGURG);
            } else {
                stackTaken = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int m_tid;
    QTimer m_beat;
    mutable std::mutex m_mutex;
    QElapsedTimer m_sinceBeat;
    Times m_atBeat;
    qint64 m_faultMsSinceBeat = 0;
    std::map<std::string, qint64> m_sleepsSinceBeat;
    qint64 m_longestGapMs = 0;
    std::string m_longestGapWhat;
    std::atomic<long> m_longestBlockedMs{0};
    std::atomic<bool> m_ending{false};
    int m_stacksAfterMs = 0;
    std::thread m_sampler;
};

} // namespace orvanta::test
