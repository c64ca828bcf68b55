// A long day at the station, for the benchmark script: takes one after the
// other with the preview kept on, and every third take a preview stopped and
// started again (a tab switch, a device change), all on the built-in test
// devices. After a warm-up it prints, cycle by cycle, what the process holds
// (descriptors, threads, resident memory) against where it stood once warm,
// and the verdict: "soak-bench: ok" only when nothing grows.
#include "bench/capture/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace orvanta::capture;

namespace {

struct Held {
    long fds = 0;
    long threads = 0;
    long rssKb = 0;
};

Held heldNow()
{
    Held h;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++h.fds;
    --h.fds; // the listing's own
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0)
            h.threads = std::stol(line.substr(8));
        else if (line.rfind("VmRSS:", 0) == 0)
            h.rssKb = std::stol(line.substr(6));
    }
    return h;
}

// What finishes after a cycle's last event (a pipeline going down on its
// worker, the thread that closed the take) is given time to end before the
// process is measured.
Held settled(int ms)
{
    waitFor([] { return false; }, ms, ms);
    return heldNow();
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: capture_soak_bench <folder> [format] [takes] [restarts] [take-seconds]\n");
        return 2;
    }
    const QString folder = args.at(1);
    const QString format = args.value(2, QStringLiteral("1280x720 I420 (30 fps)"));
    const int takes = args.value(3, QStringLiteral("300")).toInt();
    const int restarts = args.value(4, QStringLiteral("100")).toInt();
    const double takeSeconds = args.value(5, QStringLiteral("0.3")).toDouble();
    constexpr int warmUp = 10;
    const int restartEvery = restarts > 0 ? std::max(1, takes / restarts) : 0;

    GstCaptureEngine engine;
    setUpTestDevices(engine, format);

    int previews = 0;
    int completions = 0;
    bool lastOk = false;
    QObject::connect(&engine, &CaptureEngine::previewStarted, &app, [&] { ++previews; });
    QObject::connect(&engine, &CaptureEngine::recordingCompleted, &app, [&](const QString&, bool ok) {
        ++completions;
        lastOk = ok;
    });
    if (!engine.startPreview() || !waitFor([&] { return previews > 0; }, 10000)) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(engine.lastError()));
        return 1;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("soak: %d takes of %.1f s at %s, a preview restart every %d takes, descriptor limit %lld\n", takes,
                takeSeconds, qPrintable(format), restartEvery, static_cast<long long>(limit.rlim_cur));

    Held base;
    // Resident memory after each cycle past the warm-up: a frame or a pool
    // of them comes and goes (megabytes at 1280x720), so what grows is the
    // trend of the whole run, not the difference of two moments.
    std::vector<double> cycles, rss;
    int failures = 0;
    int restartsDone = 0;
    for (int cycle = 1; cycle <= takes; ++cycle) {
        const QString file = QDir(folder).filePath(QStringLiteral("take-%1.avi").arg(cycle));
        engine.setRecordingFileName(file);
        const int before = completions;
        bool ok = engine.startRecording() &&
                  waitFor([&] { return engine.lastSampleTime() >= std::int64_t(takeSeconds * 1e7); }, 10000);
        if (ok) {
            engine.stopRecording();
            ok = waitFor([&] { return completions > before; }, 20000) && lastOk;
        }
        if (!ok) {
            ++failures;
            std::printf("cycle %d: the take failed: %s\n", cycle, qPrintable(engine.lastError()));
            if (engine.state() == CaptureState::Recording)
                engine.stopRecording();
            waitFor([&] { return completions > before; }, 20000);
        }
        // A deleted take gives its space back at once: nothing holds it.
        QFile::remove(file);
        bool restarted = false;
        if (restartEvery > 0 && cycle % restartEvery == 0 && restartsDone < restarts) {
            const int seen = previews;
            engine.stopPreview();
            if (!engine.startPreview() || !waitFor([&] { return previews > seen; }, 10000)) {
                ++failures;
                std::printf("cycle %d: the preview did not start again: %s\n", cycle,
                            qPrintable(engine.lastError()));
            }
            ++restartsDone;
            restarted = true;
        }
        if (cycle < warmUp)
            continue;
        const Held now = settled(cycle == warmUp ? 1000 : 100);
        if (cycle == warmUp) {
            base = now;
            std::printf("warm after %d cycles: descriptors %ld, threads %ld, resident %ld KB\n", cycle, now.fds,
                        now.threads, now.rssKb);
            continue;
        }
        cycles.push_back(cycle);
        rss.push_back(double(now.rssKb));
        std::printf("cycle %d%s: descriptors %ld (%+ld), threads %ld (%+ld), resident %ld KB (%+ld)\n", cycle,
                    restarted ? " +restart" : "", now.fds, now.fds - base.fds, now.threads, now.threads - base.threads,
                    now.rssKb, now.rssKb - base.rssKb);
        std::fflush(stdout);
    }
    const Held end = settled(1000);
    const int measured = std::max(1, takes - warmUp);
    const long fdGrowth = end.fds - base.fds;
    const long threadGrowth = end.threads - base.threads;
    // Least squares over the cycles.
    double perCycle = 0;
    if (cycles.size() >= 2) {
        const double n = double(cycles.size());
        const double mx = std::accumulate(cycles.begin(), cycles.end(), 0.0) / n;
        const double my = std::accumulate(rss.begin(), rss.end(), 0.0) / n;
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            sxy += (cycles[i] - mx) * (rss[i] - my);
            sxx += (cycles[i] - mx) * (cycles[i] - mx);
        }
        perCycle = sxx > 0 ? sxy / sxx : 0;
    }
    const long rssGrowth = std::lround(perCycle * measured);
    std::printf("descriptors: %+ld over %d cycles (target 0)\n", fdGrowth, measured);
    std::printf("threads: %+ld (target 0)\n", threadGrowth);
    std::printf("resident memory: %+ld KB in all, %+.1f KB per cycle (the run's trend; targets <= 20480 KB, "
                "<= 64 KB per cycle); from %ld KB once warm to %ld KB at the end\n",
                rssGrowth, perCycle, base.rssKb, end.rssKb);
    std::printf("takes failed: %d of %d, preview restarts %d\n", failures, takes, restartsDone);
    const bool ok = failures == 0 && fdGrowth <= 0 && threadGrowth <= 0 && rssGrowth <= 20480 && perCycle <= 64;
    std::printf("%s\n", ok ? "soak-bench: ok" : "soak-bench: targets missed");
    return ok ? 0 : 1;
}
