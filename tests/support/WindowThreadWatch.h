#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace orvanta::test {

// How long the window's thread was held: the longest gap between turns of
// its event loop (a 10 ms beat), less the time it only waited for a
// processor on a busy machine, and the longest stretch it slept outside its
// event loop (its wchan, sampled every 5 ms): on a FUSE drive, or on a lock
// or condition, as when it waits for a worker held by the drive. The latter
// counts also inside calls that run no event loop (start-up). Made on the
// window's thread.
class WindowThreadWatch {
public:
    WindowThreadWatch() : m_tid(int(::syscall(SYS_gettid)))
    {
        m_beat.setInterval(10);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, HeldSinceBeat());
            m_sinceBeat.restart();
            m_queuedAtBeat = RunQueueMs();
        });
        Reset();
        m_beat.start();
        m_sampler = std::thread([this] { Sample(); });
    }
    ~WindowThreadWatch()
    {
        m_ending = true;
        m_sampler.join();
    }
    void Reset()
    {
        m_sinceBeat.restart();
        m_queuedAtBeat = RunQueueMs();
        m_longestGapMs = 0;
        m_longestBlockedMs = 0;
    }
    qint64 LongestGapMs() const { return std::max(m_longestGapMs, HeldSinceBeat()); }
    long LongestBlockedMs() const { return m_longestBlockedMs; }

private:
    // The time the window's thread has waited for a processor, all told.
    qint64 RunQueueMs() const
    {
        unsigned long long running = 0, queued = 0;
        std::ifstream("/proc/self/task/" + std::to_string(m_tid) + "/schedstat") >> running >> queued;
        return qint64(queued / 1000000);
    }
    qint64 HeldSinceBeat() const { return m_sinceBeat.elapsed() - (RunQueueMs() - m_queuedAtBeat); }
    void Sample()
    {
        const std::string wchan = "/proc/self/task/" + std::to_string(m_tid) + "/wchan";
        using Clock = std::chrono::steady_clock;
        Clock::time_point since{};
        bool waiting = false;
        while (!m_ending) {
            std::string where;
            std::ifstream(wchan) >> where;
            const bool blocked = where.find("fuse") != std::string::npos ||
                                 where.find("request_wait_answer") != std::string::npos ||
                                 where.find("futex") != std::string::npos;
            const auto now = Clock::now();
            if (blocked && !waiting)
                since = now;
            waiting = blocked;
            if (waiting) {
                const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
                if (ms > m_longestBlockedMs)
                    m_longestBlockedMs = ms;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int m_tid;
    QTimer m_beat;
    QElapsedTimer m_sinceBeat;
    qint64 m_queuedAtBeat = 0;
    qint64 m_longestGapMs = 0;
    std::atomic<long> m_longestBlockedMs{0};
    std::atomic<bool> m_ending{false};
    std::thread m_sampler;
};

} // namespace orvanta::test
