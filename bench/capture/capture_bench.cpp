// Drives the capture engine on the built-in test devices for the benchmark
// script: a timed recording, or the time to the first preview frame.
#include "bench/capture/BenchSupport.h"
#include "bench/capture/ProcessCpu.h"
#include "bench/capture/StallMeter.h"
#include "foundation/ZqWriteFaults.h"
#include "platform/capture/AviRepair.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>

using namespace orvanta::capture;

namespace {

// Starts a recording (atStart first), stops it once its video reaches
// seconds (atStop first) and runs the event loop until a handler quits it or
// limitMs more than the take have passed.
void runTake(QApplication& app, GstCaptureEngine& engine, double seconds, const std::function<void()>& atStart,
             const std::function<void()>& atStop, int limitMs)
{
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (engine.lastSampleTime() >= std::int64_t(seconds * 1e7)) {
            poll.stop();
            atStop();
            engine.stopRecording();
        }
    });
    QTimer::singleShot(0, &app, [&] {
        atStart();
        if (!engine.startRecording()) {
            std::fprintf(stderr, "%s\n", qPrintable(engine.lastError()));
            app.quit();
            return;
        }
        poll.start();
    });
    QTimer::singleShot(int(seconds * 1000) + limitMs, &app, &QApplication::quit);
    app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    GstCaptureEngine engine;
    const QString format = args.value(3, QStringLiteral("1280x720 I420 (30 fps)"));
    setUpTestDevices(engine, format);
    int rc = 1;

    if (args.value(1) == QLatin1String("first-frame")) {
        // Prints milliseconds from the start request to the first frame.
        QElapsedTimer t;
        QObject::connect(&engine, &CaptureEngine::previewStarted, &app, [&] {
            std::printf("%.3f\n", t.nsecsElapsed() / 1e6);
            rc = 0;
            app.quit();
        });
        QTimer::singleShot(0, &app, [&] {
            t.start();
            if (!engine.startPreview())
                app.quit();
        });
        QTimer::singleShot(10000, &app, &QApplication::quit);
        app.exec();
        return rc;
    }

    if (args.value(1) == QLatin1String("record") && args.size() >= 4) {
        // record <file> <format> <seconds> [heartbeat]: prints dropped frames,
        // captured frames, CPU seconds in all and from the start of the
        // recording. With heartbeat a 1 ms timer runs on the GUI thread, as
        // the session benchmark runs one to find stalls, and its longest gap
        // is printed.
        const double seconds = args.value(4, QStringLiteral("10")).toDouble();
        engine.setRecordingFileName(args.at(2));
        StallMeter stalls;
        const bool heartbeat = args.value(5) == QLatin1String("heartbeat");
        if (heartbeat)
            stalls.start();
        // Phases: 0 starting, 1 recording, 2 stopping; the figure is phase 1's.
        QObject::connect(&engine, &CaptureEngine::recordingStarted, &app, [&] { stalls.setPhase(1); });
        double cpuStart = 0;
        double cpuAtStop = 0;
        QObject::connect(&engine, &CaptureEngine::recordingCompleted, &app, [&](const QString&, bool ok) {
            const double cpu = processCpuSeconds();
            std::printf("dropped %lld\ncaptured %lld\ncpu %.3f\ncpu-recording %.3f\nok %d\n",
                        static_cast<long long>(engine.framesDropped()),
                        static_cast<long long>(engine.framesCaptured()), cpu, cpu - cpuStart, ok ? 1 : 0);
            if (heartbeat) {
                stalls.stop();
                std::printf("stall-ms %.1f\ncpu-at-stop %.3f\n", stalls.longestMs(1), cpuAtStop - cpuStart);
            }
            rc = ok ? 0 : 1;
            app.quit();
        });
        runTake(
            app, engine, seconds, [&] { cpuStart = processCpuSeconds(); },
            [&] {
                stalls.setPhase(2);
                cpuAtStop = processCpuSeconds();
            },
            20000);
        return rc;
    }
    if (args.value(1) == QLatin1String("take") && args.size() >= 4) {
        // take <file> <format>: records until killed, printing every 20 ms the
        // span of video that went into the recording so far (100 ns).
        engine.setRecordingFileName(args.at(2));
        std::int64_t first = -1;
        QTimer report;
        QObject::connect(&report, &QTimer::timeout, &app, [&] {
            const std::int64_t t = engine.lastSampleTime();
            if (first < 0 && engine.framesCaptured() > 0)
                first = t;
            std::printf("written %lld\n", static_cast<long long>(first < 0 ? 0 : t - first));
            std::fflush(stdout);
        });
        QTimer::singleShot(0, &app, [&] {
            if (!engine.startRecording())
                app.quit();
            report.start(20);
        });
        QTimer::singleShot(60000, &app, &QApplication::quit);
        app.exec();
        return 1;
    }

    if (args.value(1) == QLatin1String("kill-loss") && args.size() >= 5) {
        // kill-loss <file> <format> <seconds>: kills a recording process with
        // SIGKILL after that much video, repairs the file as the next start
        // would and prints the seconds of video written and lost.
        const double seconds = args.at(4).toDouble();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("take"), args.at(2), format});
        std::int64_t written = 0;
        bool killed = false;
        QElapsedTimer clock;
        clock.start();
        while (!killed && clock.elapsed() < (seconds + 20) * 1000 && child.waitForReadyRead(5000)) {
            while (child.canReadLine()) {
                long long t = 0;
                if (std::sscanf(child.readLine().constData(), "written %lld", &t) == 1)
                    written = t;
                if (!killed && written >= std::int64_t(seconds * 1e7)) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    killed = true;
                }
            }
        }
        child.waitForFinished(5000);
        const AviRepair::Result r = AviRepair::repair(QFile::encodeName(args.at(2)).toStdString());
        if (!killed || !r.usable())
            return 1;
        std::printf("written %.3f\nlost %.3f\n", double(written) / 1e7, double(written) / 1e7 - r.seconds);
        return 0;
    }

    if (args.value(1) == QLatin1String("slow-stop") && args.size() >= 6) {
        // slow-stop <file> <format> <seconds> <write-ms>: records with every
        // write of the file slowed by write-ms (a slow stick), stops after
        // that much video and prints the seconds the stop took, the frames
        // captured and in the file, what the end reported and the longest
        // stall of the GUI thread while the take was being saved.
        const double seconds = args.at(4).toDouble();
        ZqWriteFaults::SetDelay(ZqWriteStep::Write, args.at(5).toInt());
        engine.setRecordingFileName(args.at(2));
        StallMeter stalls;
        stalls.start();
        QElapsedTimer stopClock;
        QObject::connect(&engine, &CaptureEngine::recordingCompleted, &app, [&](const QString& file, bool ok) {
            stalls.stop();
            const AviRepair::Result r = AviRepair::repair(QFile::encodeName(file).toStdString());
            std::printf("stop-seconds %.1f\ncaptured %lld\nin-file %lld\nlost %lld\nok %d\n"
                        "stall-ms %.1f\nproblem %s\n",
                        stopClock.elapsed() / 1000.0, static_cast<long long>(engine.framesCaptured()),
                        static_cast<long long>(r.videoFrames),
                        static_cast<long long>(engine.lastRecordingEnd().framesLost), ok ? 1 : 0,
                        stalls.longestMs(2), qPrintable(engine.lastRecordingEnd().problem));
            rc = ok ? 0 : 1;
            app.quit();
        });
        runTake(
            app, engine, seconds, [] {},
            [&] {
                stalls.setPhase(2);
                stopClock.start();
            },
            120000);
        return rc;
    }

    std::fprintf(stderr, "usage: capture_bench first-frame | record <file.avi> <format> <seconds> | "
                         "kill-loss <file.avi> <format> <seconds> | "
                         "slow-stop <file.avi> <format> <seconds> <write-ms>\n");
    return 2;
}
