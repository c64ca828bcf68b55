/*
 * Times the start of the program and, if asked, one further step, by appending lines to a log
 * file. After the first paint a BlockMeter starts, and polling waits for the thumbnail strip to
 * settle; half a second later the longest gap is logged and the step from the environment runs
 * under a second meter. The stages follow each other through timer callbacks on the window's event
 * loop, so a blocked loop shows up as a late beat. Timers and meters are children of the window
 * and end with it.
 */
#include "app/shell/ZqStartupProbe.h"

#include "app/shell/ZqAfterFirstPaint.h"
#include "media/ThumbnailView.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// The file is opened and closed for each line, and a line is dropped when it cannot be opened.
// Negative numbers leave their field out, while 0 is written. The time is in microseconds: 2 s and
// 5000 ns give 2000005.
void logLine(const QByteArray& file, const char* what, int items = -1, int more = -1)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (std::FILE* out = std::fopen(file.constData(), "a")) {
        std::fprintf(out, "%s %lld", what, (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000);
        if (items >= 0)
            std::fprintf(out, " %d", items);
        if (more >= 0)
            std::fprintf(out, " %d", more);
        std::fputc('\n', out);
        std::fclose(out);
    }
}

// The longest gap between the beats of a 1 ms timer, from now until stop().
class BlockMeter : public QObject {
public:
    explicit BlockMeter(QObject* parent) : QObject(parent)
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        connect(&m_beat, &QTimer::timeout, this, [this] { beat(); });
        m_clock.start();
        m_beat.start();
    }
    qint64 stop()
    {
        // Closes the gap still open, since a block that has just ended may not have been followed
        // by a timer beat yet.
        beat();
        m_beat.stop();
        return m_longest / 1000;
    }
    // The window thread's own processor time within the longest gap: far
    // below the gap, the thread was waiting for a processor, not working.
    qint64 longestCpu() const { return m_longestCpu / 1000; }

private:
    static qint64 threadCpuNs()
    {
        // This clock counts the calling thread only, so the meter has to live on the thread it
        // measures.
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    // Ends one gap and begins the next. Beats at 1, 2 and 45 ms make the longest gap 43 ms, which
    // stop() returns as 43000. The processor time is kept together with that gap and is not a
    // maximum of its own.
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpu = cpu - m_lastCpu;
        }
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    // Read at construction, so that processor time used before the meter existed is not charged to
    // the first gap.
    qint64 m_lastCpu = threadCpuNs();
    qint64 m_longestCpu = 0;
};

// The strip has shown its folder when no visible item waits for a picture.
bool stripSettled(QWidget* window)
{
    // A window without a thumbnail view, or with a hidden one, counts as settled.
    const ThumbnailView* view = window->findChild<ThumbnailView*>();
    return !(view && view->isVisible() && view->PicturesPending());
}

int stripItems(QWidget* window)
{
    const ThumbnailView* view = window->findChild<ThumbnailView*>();
    return view ? view->GetImageCount() : 0;
}

// Polls every 20 ms until done(), then runs then().
void whenDone(QWidget* window, std::function<bool()> done, std::function<void()> then)
{
    // The first question comes after 20 ms, not at once. Polling goes on until done() is true or
    // the window is destroyed.
    auto* timer = new QTimer(window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, window, [timer, done = std::move(done), then = std::move(then)] {
        if (!done())
            return;
        timer->stop();
        // The running lambda belongs to this timer's connection, so the timer must not be deleted
        // directly here.
        timer->deleteLater();
        then();
    });
    timer->start();
}

void runStep(QWidget* window, const QByteArray& file, const ZqStartupProbeHooks& hooks, const QString& step)
{
    const int colon = step.indexOf(QLatin1Char(':'));
    // Only the first colon separates: "open:/tmp/a:b.png" gives "open" and "/tmp/a:b.png". Without
    // a colon the index is -1, and left(-1) returns the whole step.
    const QString kind = step.left(colon);
    const QString argument = colon < 0 ? QString() : step.mid(colon + 1);
    // Listing the tree is the set-up; its re-reads afterwards are measured.
    if (kind == QLatin1String("tree") && hooks.listTree)
        hooks.listTree();
    // The meter must exist before the step acts, because hooks and the sleep run synchronously:
    // "hold:300" then gives a gap of at least 300000.
    auto* meter = new BlockMeter(window);
    logLine(file, "step-start");
    if (kind == QLatin1String("hold"))
        std::this_thread::sleep_for(std::chrono::milliseconds(argument.toInt()));
    std::function<bool()> done;
    // hooks is captured by value because the polling outlives this call and the reference passed
    // to it.
    const auto settled = [window, hooks] { return stripSettled(window) && !(hooks.busy && hooks.busy()); };
    if (kind == QLatin1String("switch") && hooks.selectFolder) {
        hooks.selectFolder(argument);
        done = settled;
    } else if (kind == QLatin1String("open") && hooks.openFile) {
        hooks.openFile(argument);
        done = settled;
    } else if (kind == QLatin1String("record") && hooks.record && hooks.recording) {
        hooks.record();
        const int holdMs = argument.toInt();
        done = [hooks, holdMs] {
            if (!hooks.recording())
                return false;
            // As a call into the take's drive would hold the thread.
            if (holdMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            return true;
        };
    } else if (kind == QLatin1String("arrive")) {
        const int items = argument.toInt();
        done = [window, items, settled] { return stripItems(window) >= items && settled(); };
    } else if (kind == QLatin1String("tree") && hooks.listTree) {
        // Two re-reads of every listed folder happen meanwhile.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        done = [clock] { return clock->elapsed() >= 7000; };
    } else {
        // Reached by "hold", whose sleep is already over, by an unknown kind, and by a kind whose
        // hook is not set. The step then counts as filled at the first poll.
        done = [] { return true; };
    }
    whenDone(window, done, [window, meter, file] {
        logLine(file, "step-filled", stripItems(window));
        // Measuring goes on for half a second to catch work that follows the settling. With the
        // meter as context, the call is dropped if the window takes the meter with it.
        QTimer::singleShot(500, meter, [meter, file] {
            logLine(file, "step-block", int(meter->stop()), int(meter->longestCpu()));
            meter->deleteLater();
        });
    });
}

void watchStrip(QWidget* window, const QByteArray& file, const ZqStartupProbeHooks& hooks)
{
    auto* meter = new BlockMeter(window);
    whenDone(window, [window] { return stripSettled(window); }, [window, meter, file, hooks] {
        logLine(file, "strip-filled", stripItems(window));
        QTimer::singleShot(500, meter, [window, meter, file, hooks] {
            logLine(file, "longest-block", int(meter->stop()), int(meter->longestCpu()));
            meter->deleteLater();
            // Read only after the first meter has stopped, so the two measurements do not overlap.
            const QString step = qEnvironmentVariable("ORVANTA_STARTUP_STEP");
            if (!step.isEmpty())
                runStep(window, file, hooks, step);
        });
    });
}

} // namespace

void ZQ_InstallStartupProbe(QWidget* window, ZqStartupProbeHooks hooks)
{
    const QByteArray file = qgetenv("ORVANTA_STARTUP_LOG");
    if (!window || file.isEmpty())
        return;
    // After this paint: the time it took is part of the start.
    ZQ_RunAfterFirstPaint(window, [window, file, hooks = std::move(hooks)] {
        logLine(file, "first-paint");
        watchStrip(window, file, hooks);
    });
}

void ZQ_StartupProbeSlowStart()
{
    const QByteArray file = qgetenv("ORVANTA_STARTUP_LOG");
    const int ms = qEnvironmentVariableIntValue("ORVANTA_STARTUP_SLOW");
    // An unset or non-numeric duration reads as 0 and also ends here.
    if (file.isEmpty() || ms <= 0)
        return;
    logLine(file, "slow-start");
    QElapsedTimer busy;
    busy.start();
    // Working all along, as a start-up does on a machine that has little
    // time to give it.
    volatile unsigned long long turns = 0;
    while (!busy.hasExpired(ms))
        turns = turns + 1;
}
