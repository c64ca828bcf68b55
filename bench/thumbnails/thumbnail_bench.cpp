// Thumbnail benchmark. Modes:
//   decode <folder> <w> <h>  decodes every JPEG of the folder on this thread
//   fill <folder> <w> <h>    fills the strip: prints wall ms and the longest
//                            GUI-thread block in ms (with and without the
//                            time it waited for a processor)
//   rescan <folder>          prints the median ms of a merge refresh
#include "media/ThumbnailDecoder.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailLoader.h"
#include "media/ThumbnailModel.h"
#include "media/ThumbnailView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Nanoseconds the calling thread has waited for a processor so far (0 when
// the kernel does not tell).
qint64 runQueueWaitNs(int schedFd)
{
    char text[128];
    const ssize_t n = schedFd >= 0 ? ::pread(schedFd, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return 0;
    text[n] = 0;
    long long onCpu = 0, waiting = 0;
    return std::sscanf(text, "%lld %lld", &onCpu, &waiting) == 2 ? qint64(waiting) : 0;
}

qint64 threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QStringList jpegs(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        out << folder + QLatin1Char('/') + name;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QSize box = argc >= 5 ? QSize(atoi(argv[3]), atoi(argv[4])) : QSize(190, 118);
    if (mode == QLatin1String("decode")) {
        int ok = 0;
        for (const QString& f : jpegs(folder))
            ok += ThumbnailDecoder::Decode(f.toStdString(), box).isNull() ? 0 : 1;
        std::printf("decoded %d\n", ok);
        return ok > 0 ? 0 : 1;
    }
    // Not shown: a shown view asks for its visible items only, while the
    // whole folder is what is measured here.
    ThumbnailView view;
    view.resize(400, 800);
    ThumbnailFileStrip strip;
    strip.SetView(&view);
    strip.SetDirectories(folder.toStdString());
    strip.SetPatterns("*.jpg|*.png|*.bmp|*.gif|*.tif|*.tiff|*.avi|*.mpg|*.mpeg|*.wmv|*.asf|*.mp3|*.wav");
    if (mode == QLatin1String("rescan")) {
        strip.RebuildFromFolder();
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            strip.MergeRescan();
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        std::printf("rescan_ms %.3f\n", runs[runs.size() / 2]);
        return 0;
    }
    // fill: the strip is built, then every thumbnail is produced while the
    // event loop runs; a 1 ms timer measures how long the loop was held. The
    // kernel's accounting splits each gap: the time the thread waited for a
    // processor that other processes held is not a block of ours.
    view.SetThumbSize(box.width(), box.height());
    const int schedFd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer tick;
    tick.start();
    qint64 rebuild = 0;
    qint64 longestOwn = 0; // gap minus waiting for a processor
    qint64 longestGap = 0; // plain wall time between ticks
    qint64 longestGapWait = 0;
    qint64 waitAtTick = runQueueWaitNs(schedFd);
    qint64 longestOwnCpu = 0;
    qint64 cpuAtTick = threadCpuNs();
    const auto account = [&](qint64 gap) {
        const qint64 wait = runQueueWaitNs(schedFd);
        const qint64 cpu = threadCpuNs();
        const qint64 waited = std::clamp(wait - waitAtTick, qint64(0), gap);
        if (gap - waited > longestOwn) {
            longestOwn = gap - waited;
            longestOwnCpu = cpu - cpuAtTick;
        }
        cpuAtTick = cpu;
        if (gap > longestGap) {
            longestGap = gap;
            longestGapWait = waited;
        }
        waitAtTick = wait;
    };
    QTimer probe;
    probe.setInterval(1);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        account(tick.nsecsElapsed());
        tick.restart();
    });
    probe.start();
    QTimer::singleShot(0, [&] {
        account(tick.nsecsElapsed());
        QElapsedTimer block;
        block.start();
        strip.RebuildFromFolder();
        rebuild = block.nsecsElapsed();
        QStringList all;
        for (int i = 0; i < view.GetImageCount(); ++i)
            all << view.GetImageFileName(i);
        view.Loader()->Request(all, box);
        account(block.nsecsElapsed());
        tick.restart();
    });
    const int expected = int(jpegs(folder).size());
    int loaded = 0;
    QObject::connect(view.Loader(), &ThumbnailLoader::Loaded, [&] {
        if (++loaded >= expected)
            app.quit();
    });
    QTimer::singleShot(600000, &app, &QApplication::quit);
    app.exec();
    std::printf("longest_block_cpu_ms %.3f\n", double(longestOwnCpu) / 1e6);
    std::printf("fill_ms %.3f\nloaded %d\nrebuild_ms %.3f\nlongest_block_ms %.3f\nlongest_gap_ms %.3f\n"
                "longest_gap_wait_ms %.3f\n",
                double(wall.nsecsElapsed()) / 1e6, loaded, double(rebuild) / 1e6, double(longestOwn) / 1e6,
                double(longestGap) / 1e6, double(longestGapWait) / 1e6);
    return loaded == expected ? 0 : 1;
}
