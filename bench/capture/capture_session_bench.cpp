// Drives the capture session through the real main window, offscreen, on the
// built-in test devices for the benchmark script: the preview, then a
// recording of the given length started and stopped with the record button.
// Prints the frames dropped and captured, the process CPU seconds from the
// press of the button to the saved file, and the longest GUI-thread stall
// while it records, while it starts and while it stops, saves, shows the clip
// in the viewer (with "play", opens it in the player and plays it) and has the
// preview back. With STALL_TRACE set, the stalls and the long turns of the
// event loop are printed on stderr.
#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "bench/capture/BenchSupport.h"
#include "bench/capture/BenchWindow.h"
#include "bench/capture/ProcessCpu.h"
#include "bench/capture/StallMeter.h"
#include "bench/capture/TurnTracer.h"
#include "platform/ZqFakePlatform.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using orvanta::capture::CaptureDevices;
using orvanta::capture::CaptureEngine;
using orvanta::capture::CaptureState;

namespace {

void setIndex(const char* name, int index)
{
    if (auto* c = OptionsForm->findChild<QComboBox*>(QLatin1String(name)))
        c->setCurrentIndex(index);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TurnTracer app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: capture_session_bench <format> [seconds] [play]\n");
        return 2;
    }
    const QString format = args.at(1);
    const double seconds = args.value(2, QStringLiteral("10")).toDouble();
    const bool play = args.value(3) == QLatin1String("play");

    BenchWindow window;
    TMainForm* const form = window.form.get();

    // The engine benchmark's recording: MJPEG on the fly, stereo PCM.
    if (!BenchWindow::select("ComboBox_VideoDevice", CaptureDevices::testPatternName()) ||
        !BenchWindow::select("ComboBox_VideoFormat", format) ||
        !BenchWindow::select("ComboBox_AudioDevice", CaptureDevices::testToneName()) ||
        !BenchWindow::select("ComboBox_VideoCompressor", QStringLiteral("MJPEG")))
        return 1;
    setIndex("ComboBoxCompressionMode", 1);
    // "play": the saved clip opens in the viewer's player and plays.
    setIndex("ComboBoxAferRecordingDo", play ? 2 : 1);
    setIndex("ComboBox_AudioRecordMode", 2);
    if (auto* q = OptionsForm->findChild<QSpinBox*>(QStringLiteral("SpinEditCompressionQuality")))
        q->setValue(85);
    OptionsForm->ApplyDevices(true);
    CaptureEngine* engine = form->VideoGrabber;
    if (!waitFor([&] { return form->PreviewConnected && !engine->latestFrame().isNull(); }, 10000)) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(engine->lastError()));
        return 1;
    }

    // Phases of the stall meter.
    enum { Idle, Starting, Recording, Stopping };
    StallMeter stalls;
    bool stopping = false;
    stalls.afterBeat([&] {
        if (!stopping && form->IsRecording && !form->RecordingStarting)
            stalls.setPhase(Recording);
    });

    long long dropped = -1, captured = 0;
    bool saved = false;
    QObject::connect(engine, &CaptureEngine::recordingCompleted, &app, [&](const QString&, bool ok) {
        dropped = engine->framesDropped();
        captured = engine->framesCaptured();
        saved = ok;
    });

    stalls.start();
    const double cpuStart = processCpuSeconds();
    stalls.setPhase(Starting);
    form->Button_RecordToggleClick();
    // The take's file is named once its drive has made it.
    waitFor([&] { return !form->CurrentRecordingFile.empty() || !form->IsRecording; }, 20000);
    const QString file = QString::fromStdString(form->CurrentRecordingFile);
    const bool started = waitFor(
        [&] {
            return (form->IsRecording && !form->RecordingStarting &&
                    engine->lastSampleTime() >= std::int64_t(seconds * 1e7)) ||
                   !form->IsRecording;
        },
        int(seconds * 1000) + 20000);
    if (!started || !form->IsRecording) {
        std::fprintf(stderr, "recording did not run: %s\n", qPrintable(form->StatusBarPanel0->text()));
        return 1;
    }
    stopping = true;
    const double cpuAtStop = processCpuSeconds();
    stalls.setPhase(Stopping);
    form->Button_RecordToggleClick();
    const bool done = waitFor([&] { return form->LastRecordingFile == file || dropped >= 0; }, 20000) &&
                      waitFor([&] { return form->LastRecordingFile == file; }, 5000);
    const double cpu = processCpuSeconds() - cpuStart;
    // The stop ends with the clip in the viewer and the preview back; what
    // runs in later turns counts for it too.
    const bool settled = done && waitFor(
                                     [&] {
                                         return form->CurrentFile == file.toStdString() &&
                                                engine->state() == CaptureState::Preview &&
                                                form->PreviewConnected;
                                     },
                                     5000);
    waitFor([] { return false; }, 250);
    stalls.stop();

    std::printf("dropped %lld\ncaptured %lld\ncpu-recording %.3f\nstall-ms %.1f\nstart-stall-ms %.1f\n"
                "stop-stall-ms %.1f\ncpu-at-stop %.3f\nok %d\n",
                dropped, captured, cpu, stalls.longestMs(Recording), stalls.longestMs(Starting),
                stalls.longestMs(Stopping), cpuAtStop - cpuStart, done && saved && settled ? 1 : 0);
    return done && saved && settled ? 0 : 1;
}
