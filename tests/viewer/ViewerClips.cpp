/*
 * Records a short clip from the capture engine's test pattern and tone, once per process, and
 * gives its path, or an empty string when an element is missing or a step fails.
 */
#include "tests/viewer/ViewerClips.h"

#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace orvanta::test {

namespace {

QString Record(const QString& file)
{
    using namespace orvanta::capture;
    for (const char* element :
         {"videotestsrc", "audiotestsrc", "avimux", "jpegenc", "jpegdec", "playbin", "appsink"})
        if (!CaptureDevices::elementAvailable(element))
            return {};
    GstCaptureEngine engine;
    engine.refreshDeviceLists();
    // Devices and formats are chosen by their index in the engine's lists, so the lists are
    // refreshed first.
    engine.setVideoDevice(int(engine.videoDevices().indexOf(CaptureDevices::testPatternName())));
    engine.setVideoFormat(int(engine.videoFormats().indexOf(QStringLiteral("320x240 I420 (30 fps)"))));
    engine.setAudioDevice(int(engine.audioDevices().indexOf(CaptureDevices::testToneName())));
    engine.setAudioFormat(0);
    engine.setVideoCompressor(int(engine.videoCompressors().indexOf(QStringLiteral("MJPEG"))));
    engine.setCompressionMode(CompressionMode::OnTheFly);
    engine.setRecordingFileName(file);
    // Attached before the start, so that the signal cannot be missed.
    QSignalSpy completed(&engine, &CaptureEngine::recordingCompleted);
    if (!engine.startRecording())
        return {};
    if (!QTest::qWaitFor([&] { return engine.lastSampleTime() >= 12000000; }, 10000))
        return {};
    engine.stopRecording();
    if (!QTest::qWaitFor([&] { return !completed.isEmpty(); }, 10000) || !completed.first().at(1).toBool())
        return {};
    return file;
}

} // namespace

QString ViewerTestClip()
{
    // Declared before the clip, whose recording needs it. The first outcome is kept, even an empty
    // one.
    static QTemporaryDir folder;
    static const QString clip = Record(QDir(folder.path()).filePath(QStringLiteral("clip.avi")));
    return clip;
}

} // namespace orvanta::test
