/*
 * Lets capture tests record a real take through the engine, examine the file it leaves and turn
 * its bytes into those of an interrupted take. Recording depends on the Qt event loop: it runs
 * while the code waits for the sample time and then for the completion signal. Files are read
 * through GStreamer's discoverer or straight from the AVI header bytes, at fixed distances from a
 * chunk's tag. Failures come back as empty or default results, so the calling test has to check
 * them.
 */
#include "tests/capture/CaptureTestSupport.h"

#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstPtr.h"

#include <gst/pbutils/pbutils.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cstring>

namespace orvanta::capture::test {

QString missingElement(const QStringList& names)
{
    for (const QString& n : names)
        if (!CaptureDevices::elementAvailable(n.toLatin1().constData()))
            return n;
    return {};
}

MediaInfo inspectMedia(const QString& file)
{
    ensureGstInit();
    MediaInfo out;
    GError* err = nullptr;
    GstPtr<GstDiscoverer> disc(gst_discoverer_new(10 * GST_SECOND, &err));
    // Frees the error and sets it back to null, as GLib requires before the same variable is
    // passed to another call.
    g_clear_error(&err);
    if (!disc)
        return out;
    GCharPtr uri(gst_filename_to_uri(QFileInfo(file).absoluteFilePath().toLocal8Bit().constData(), nullptr));
    GstPtr<GstDiscovererInfo> info(gst_discoverer_discover_uri(disc.get(), uri.get(), &err));
    g_clear_error(&err);
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        return out;
    out.ok = true;
    // The duration is in nanoseconds, so 1500000000 becomes 1.5.
    out.seconds = double(gst_discoverer_info_get_duration(info.get())) / GST_SECOND;
    GList* videos = gst_discoverer_info_get_video_streams(info.get());
    GList* audios = gst_discoverer_info_get_audio_streams(info.get());
    out.videoStreams = int(g_list_length(videos));
    out.audioStreams = int(g_list_length(audios));
    if (videos) {
        auto* v = GST_DISCOVERER_VIDEO_INFO(videos->data);
        out.width = int(gst_discoverer_video_info_get_width(v));
        out.height = int(gst_discoverer_video_info_get_height(v));
        GstCapsPtr caps(gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(v)));
        if (caps)
            out.videoCaps = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)));
    }
    // The lists hold the references to their streams, so v must not be used after this.
    gst_discoverer_stream_info_list_free(videos);
    gst_discoverer_stream_info_list_free(audios);
    return out;
}

StreamSeconds streamSeconds(const QString& file)
{
    StreamSeconds out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray head = f.read(64 * 1024);
    const qsizetype movi = head.indexOf("movi");
    // The 36 bytes past tag and size reach just to the end of the length field. Stopping at movi
    // keeps picture or sound data that happens to spell strh from being read as a header.
    for (qsizetype at = head.indexOf("strh"); at >= 0 && at + 8 + 36 <= head.size() && (movi < 0 || at < movi);
         at = head.indexOf("strh", at + 4)) {
        const QByteArray type = head.mid(at + 8, 4);
        const std::uint32_t scale = le32(head, at + 8 + 20), rate = le32(head, at + 8 + 24),
                            length = le32(head, at + 8 + 32);
        // Length counts units of scale / rate seconds: 45 frames at scale 1 and rate 30 give 1.5
        // s. A zero rate gives -1 instead of a division by zero.
        const double seconds = rate > 0 ? double(length) * scale / rate : -1;
        if (type == "vids")
            out.video = seconds;
        else if (type == "auds")
            out.audio = seconds;
    }
    return out;
}

std::unique_ptr<GstCaptureEngine> makeTestEngine()
{
    auto engine = std::make_unique<GstCaptureEngine>();
    engine->setPlayerAudioOutput(false);
    // Devices and formats are chosen by their index in the engine's lists, so the lists are filled
    // first.
    engine->refreshDeviceLists();
    engine->setVideoDevice(int(engine->videoDevices().indexOf(CaptureDevices::testPatternName())));
    engine->setVideoFormat(int(engine->videoFormats().indexOf(QStringLiteral("320x240 I420 (30 fps)"))));
    engine->setAudioDevice(int(engine->audioDevices().indexOf(CaptureDevices::testToneName())));
    engine->setAudioFormat(0);
    return engine;
}

QByteArray recordTestTake(const QString& file, double seconds)
{
    auto engine = makeTestEngine();
    bool done = false;
    QObject::connect(engine.get(), &CaptureEngine::recordingCompleted,
                     [&](const QString&, bool) { done = true; });
    engine->setRecordingFileName(file);
    if (!engine->startPreview() || !engine->startRecording())
        return {};
    // Sample time counts 100 ns units: 1.5 s is 15000000.
    const bool longEnough =
        QTest::qWaitFor([&] { return engine->lastSampleTime() >= std::int64_t(seconds * 1e7); }, 20000);
    engine->stopRecording();
    // The bytes are read only after the completion signal, when the headers and index have been
    // written.
    const bool closed = QTest::qWaitFor([&] { return done; }, 10000);
    QFile f(file);
    return longEnough && closed && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::uint32_t le32(const QByteArray& b, qsizetype at)
{
    std::uint32_t v = 0;
    // Copied bytewise because a field may lie at an unaligned offset. The caller must ensure that
    // four bytes exist there.
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void putLe32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

QByteArray asCrashedTake(const QByteArray& whole)
{
    // Steps back from the movi tag over LIST and its size to the start of the list. Without the
    // tag, -1 - 8 is negative too.
    const qsizetype movi = whole.indexOf("movi") - 8;
    if (movi < 0)
        return {};
    // Cuts off the index behind the data: a list at 4084 with size 1000 ends at 5092.
    const qsizetype dataEnd = movi + 8 + le32(whole, movi + 4);
    QByteArray b = whole.left(dataEnd);
    // The sizes now describe a file that ends right after the movi tag, 4088 for a list at 4084,
    // while the data itself stays in place.
    putLe32(b, 4, std::uint32_t(movi + 12 - 8));
    putLe32(b, movi + 4, 4);
    putLe32(b, b.indexOf("avih") + 8 + 16, 0);
    for (qsizetype at = b.indexOf("strh"); at >= 0 && at < movi; at = b.indexOf("strh", at + 4))
        putLe32(b, at + 8 + 32, 0);
    if (const qsizetype dmlh = b.indexOf("dmlh"); dmlh >= 0 && dmlh < movi)
        putLe32(b, dmlh + 8, 0);
    return b;
}

bool RecoveredAbout(const QString& text, const QString& take, double seconds)
{
    // The greedy name group lets a take's name contain brackets itself: "a (1).avi (2.0 s)" gives
    // "a (1).avi".
    static const QRegularExpression said(QStringLiteral("^Recovered interrupted recording (.*) \\(([0-9.]+) s\\)$"));
    const QRegularExpressionMatch m = said.match(text);
    const double got = m.captured(2).toDouble();
    // Both bounds are exclusive: for 2 s, 1.6 and 2.9 pass, but 1.5 and 3.0 do not.
    return m.hasMatch() && m.captured(1) == take && got > seconds - 0.5 && got < seconds + 1.0;
}

} // namespace orvanta::capture::test
