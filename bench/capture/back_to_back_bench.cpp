// Takes back to back through the real main window, offscreen, on the
// built-in test devices: each take is started and stopped with the record
// button as its key does, held for the given time, then the next follows
// after a gap. For every take: from the key to the first frame that goes into
// the file, the time held against the picture and sound kept in the file, and
// how long the window's thread was held by the Start and the Stop. Prints
// the figures, one take a line and a summary, and "back-to-back-bench: ok"
// when every take keeps at least 95 % of the time held and no Start or Stop
// held the window's thread over 16 ms. The folder for the takes (on the disk
// under test) is BENCH_FOLDER, else the temporary folder.
#include "bench/capture/BenchSupport.h"
#include "bench/capture/BenchWindow.h"
#include "bench/capture/StallMeter.h"
#include "platform/capture/CaptureDevices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <time.h>
#include <vector>

using orvanta::capture::CaptureDevices;
using orvanta::capture::CaptureEngine;

namespace {

std::uint32_t le32(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(uchar(b[at])) | std::uint32_t(uchar(b[at + 1])) << 8 |
           std::uint32_t(uchar(b[at + 2])) << 16 | std::uint32_t(uchar(b[at + 3])) << 24;
}

// How long the picture and the sound of a closed AVI play, from its stream
// headers; -1 for a stream it lacks.
void streamSeconds(const QString& file, double& video, double& audio)
{
    video = audio = -1;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray head = f.read(64 * 1024);
    const qsizetype movi = head.indexOf("movi");
    for (qsizetype at = head.indexOf("strh"); at >= 0 && at + 8 + 36 <= head.size() && (movi < 0 || at < movi);
         at = head.indexOf("strh", at + 4)) {
        const std::uint32_t scale = le32(head, at + 8 + 20), rate = le32(head, at + 8 + 24),
                            length = le32(head, at + 8 + 32);
        const double seconds = rate > 0 ? double(length) * scale / rate : -1;
        if (head.mid(at + 8, 4) == "vids")
            video = seconds;
        else if (head.mid(at + 8, 4) == "auds")
            audio = seconds;
    }
}

struct Take {
    QString file;
    double heldS = 0;
    double firstFrameMs = -1;
    double videoS = -1;
    double audioS = -1;
    double startHoldMs = 0;
    double stopHoldMs = 0;
    // The window's thread on the CPU meanwhile: the rest is a busy machine.
    double startCpuMs = 0;
    double stopCpuMs = 0;
    bool saved = false;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: back_to_back_bench <format> [takes] [seconds] [gap seconds]\n");
        return 2;
    }
    const QString format = args.at(1);
    const int takes = args.value(2, QStringLiteral("100")).toInt();
    const double seconds = args.value(3, QStringLiteral("2")).toDouble();
    const double gap = args.value(4, QStringLiteral("0")).toDouble();

    const QString parent = qEnvironmentVariableIsSet("BENCH_FOLDER") ? qEnvironmentVariable("BENCH_FOLDER")
                                                                      : QDir::tempPath();
    QTemporaryDir takesFolder(parent + QStringLiteral("/b2b-takes-XXXXXX"));
    BenchWindow window(parent);
    TMainForm* const form = window.form.get();
    form->NewRecordingsFolder = takesFolder.path().toStdString();

    if (!BenchWindow::select("ComboBox_VideoDevice", CaptureDevices::testPatternName()) ||
        !BenchWindow::select("ComboBox_VideoFormat", format) ||
        !BenchWindow::select("ComboBox_AudioDevice", CaptureDevices::testToneName()))
        return 1;
    OptionsForm->ApplyDevices(true);
    CaptureEngine* engine = form->VideoGrabber;
    if (!waitFor([&] { return form->PreviewConnected && !engine->latestFrame().isNull(); }, 10000)) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(engine->lastError()));
        return 1;
    }

    std::vector<Take> done(std::size_t(std::max(0, takes)));
    QElapsedTimer clock;
    clock.start();
    qint64 keyAt = 0;
    Take* current = nullptr;
    QObject::connect(engine, &CaptureEngine::recordingStarted, &app, [&](const QString&) {
        if (current && current->firstFrameMs < 0)
            current->firstFrameMs = double(clock.nsecsElapsed() - keyAt) / 1e6;
    });
    int completed = 0;
    std::vector<QString> completedFiles;
    std::map<QString, bool> savedOf;
    QObject::connect(engine, &CaptureEngine::recordingCompleted, &app, [&](const QString& f, bool ok) {
        ++completed;
        completedFiles.push_back(f);
        savedOf[f] = ok;
    });
    StallMeter stalls;
    stalls.start();

    for (Take& t : done) {
        current = &t;
        keyAt = clock.nsecsElapsed();
        double cpuAt = threadCpuMs();
        form->Button_RecordToggleClick();
        t.startHoldMs = double(clock.nsecsElapsed() - keyAt) / 1e6;
        t.startCpuMs = threadCpuMs() - cpuAt;
        waitFor([&] { return clock.nsecsElapsed() - keyAt >= qint64(seconds * 1e9); }, int(seconds * 1000) + 5000,
                5);
        t.file = QString::fromStdString(form->CurrentRecordingFile);
        const qint64 stopAt = clock.nsecsElapsed();
        cpuAt = threadCpuMs();
        if (form->IsRecording)
            form->Button_RecordToggleClick();
        t.stopHoldMs = double(clock.nsecsElapsed() - stopAt) / 1e6;
        t.stopCpuMs = threadCpuMs() - cpuAt;
        t.heldS = double(stopAt - keyAt) / 1e9;
        waitFor([&] { return clock.nsecsElapsed() - stopAt >= qint64(gap * 1e9); }, int(gap * 1000) + 5000, 5);
    }
    current = nullptr;
    const bool allDone = waitFor([&] { return completed >= takes && !engine->savingTake(); }, 120000);
    stalls.stop();
    // A take stopped before its file was made is known by its completion.
    for (Take& t : done) {
        if (!t.file.isEmpty())
            continue;
        for (const QString& f : completedFiles)
            if (std::none_of(done.begin(), done.end(), [&](const Take& o) { return o.file == f; })) {
                t.file = f;
                break;
            }
    }
    for (Take& t : done)
        t.saved = savedOf.count(t.file) > 0 && savedOf[t.file];

    bool ok = allDone;
    std::vector<double> kept, first;
    double worstStart = 0, worstStop = 0, worstRatio = 1e9, worstCpu = 0;
    int nothing = 0;
    for (std::size_t i = 0; i < done.size(); ++i) {
        Take& t = done[i];
        streamSeconds(t.file, t.videoS, t.audioS);
        const double ratio = t.heldS > 0 ? std::min(t.videoS, t.audioS < 0 ? t.videoS : t.audioS) / t.heldS : 0;
        std::printf("take %zu held %.2f s first-frame %.0f ms video %.2f s audio %.2f s kept %.1f %% "
                    "start-hold %.1f ms stop-hold %.1f ms saved %d\n",
                    i + 1, t.heldS, t.firstFrameMs, t.videoS, t.audioS, ratio * 100, t.startHoldMs, t.stopHoldMs,
                    t.saved ? 1 : 0);
        kept.push_back(t.videoS);
        first.push_back(t.firstFrameMs);
        worstRatio = std::min(worstRatio, ratio);
        worstStart = std::max(worstStart, t.startHoldMs);
        worstStop = std::max(worstStop, t.stopHoldMs);
        worstCpu = std::max({worstCpu, t.startCpuMs, t.stopCpuMs});
        if (t.videoS <= 0)
            ++nothing;
        if (!t.saved || ratio < 0.95)
            ok = false;
    }
    if (worstStart > 16 || worstStop > 16)
        ok = false;
    std::printf("takes %d seconds %.1f gap %.1f\n", takes, seconds, gap);
    std::printf("kept-video-s median %.2f p10 %.2f p90 %.2f min %.2f\n", percentile(kept, 0.5),
                percentile(kept, 0.1), percentile(kept, 0.9), percentile(kept, 0));
    std::printf("key-to-first-frame-ms median %.0f p90 %.0f max %.0f\n", percentile(first, 0.5),
                percentile(first, 0.9), percentile(first, 1));
    std::printf("worst-kept %.1f %%\nnothing-recorded %d\nstart-hold-max-ms %.1f\nstop-hold-max-ms %.1f\n"
                "start-stop-cpu-max-ms %.1f\nlongest-gap-of-the-window-ms %.1f\n",
                worstRatio * 100, nothing, worstStart, worstStop, worstCpu, stalls.longestMs(0));
    if (ok)
        std::printf("back-to-back-bench: ok\n");
    else
        std::printf("back-to-back-bench: targets missed\n");
    return ok ? 0 : 1;
}
