#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <time.h>

// The longest gap between the beats of a 1 ms timer on the GUI thread, kept
// per phase of a run (a gap counts for the phase it ends in). With
// STALL_TRACE set in the environment every gap above 8 ms is printed with
// the CPU time the GUI thread spent in it: a gap the thread spent running is
// work of ours, one it spent off the CPU is waiting or a busy machine.
class StallMeter {
public:
    static constexpr int Phases = 4;

    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
        m_clock.start();
    }
    void start()
    {
        m_last = m_clock.nsecsElapsed();
        m_threadLast = threadNs();
        m_timer.start();
    }
    void stop()
    {
        beat();
        m_timer.stop();
    }
    void setPhase(int phase) { m_phase = phase; }
    // Runs after every beat, so a phase it sets counts from the next gap on.
    void afterBeat(std::function<void()> fn) { m_afterBeat = std::move(fn); }
    double longestMs(int phase) const { return m_longest[phase] / 1e6; }

private:
    static long long threadNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    void beat()
    {
        const long long now = m_clock.nsecsElapsed();
        const long long thread = threadNs();
        const long long gap = now - m_last;
        m_longest[m_phase] = std::max(m_longest[m_phase], gap);
        if (gap > 8'000'000 && m_trace)
            std::fprintf(stderr, "gap %.1f ms (GUI thread on the CPU %.1f ms) at %.3f s, phase %d\n",
                         gap / 1e6, (thread - m_threadLast) / 1e6, now / 1e9, m_phase);
        m_last = now;
        m_threadLast = thread;
        if (m_afterBeat)
            m_afterBeat();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    long long m_last = 0;
    long long m_threadLast = 0;
    std::array<long long, Phases> m_longest{};
    int m_phase = 0;
    std::function<void()> m_afterBeat;
    const bool m_trace = qEnvironmentVariableIsSet("STALL_TRACE");
};
