// Drives the capture engine on the built-in test devices for the benchmark
// script: a timed recording, or the time to the first preview frame.
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace orvanta::capture;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void setUp(GstCaptureEngine& engine, const QString& format)
{
    engine.refreshDeviceLists();
    engine.setVideoDevice(int(engine.videoDevices().indexOf(CaptureDevices::testPatternName())));
    engine.setVideoFormat(int(engine.videoFormats().indexOf(format)));
    engine.setAudioDevice(int(engine.audioDevices().indexOf(CaptureDevices::testToneName())));
    engine.setAudioFormat(0);
    engine.setVideoCompressor(int(engine.videoCompressors().indexOf(QStringLiteral("MJPEG"))));
    engine.setCompressionMode(CompressionMode::OnTheFly);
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
    setUp(engine, format);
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
        // record <file> <format> <seconds>: prints dropped frames, captured frames, CPU seconds.
        const double seconds = args.value(4, QStringLiteral("10")).toDouble();
        engine.setRecordingFileName(args.at(2));
        QObject::connect(&engine, &CaptureEngine::recordingCompleted, &app, [&](const QString&, bool ok) {
            std::printf("dropped %lld\ncaptured %lld\ncpu %.3f\nok %d\n",
                        static_cast<long long>(engine.framesDropped()),
                        static_cast<long long>(engine.framesCaptured()), cpuSeconds(), ok ? 1 : 0);
            rc = ok ? 0 : 1;
            app.quit();
        });
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            if (engine.lastSampleTime() >= std::int64_t(seconds * 1e7)) {
                poll.stop();
                engine.stopRecording();
            }
        });
        QTimer::singleShot(0, &app, [&] {
            if (!engine.startRecording()) {
                std::fprintf(stderr, "%s\n", qPrintable(engine.lastError()));
                app.quit();
                return;
            }
            poll.start();
        });
        QTimer::singleShot(int(seconds * 1000) + 20000, &app, &QApplication::quit);
        app.exec();
        return rc;
    }
    std::fprintf(stderr, "usage: capture_bench first-frame | record <file.avi> <format> <seconds>\n");
    return 2;
}
