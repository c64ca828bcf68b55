#include "tests/capture/CaptureTestSupport.h"

#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstPtr.h"

#include <gst/pbutils/pbutils.h>

#include <QFileInfo>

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
    g_clear_error(&err);
    if (!disc)
        return out;
    GCharPtr uri(gst_filename_to_uri(QFileInfo(file).absoluteFilePath().toLocal8Bit().constData(), nullptr));
    GstPtr<GstDiscovererInfo> info(gst_discoverer_discover_uri(disc.get(), uri.get(), &err));
    g_clear_error(&err);
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        return out;
    out.ok = true;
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
    gst_discoverer_stream_info_list_free(videos);
    gst_discoverer_stream_info_list_free(audios);
    return out;
}

std::unique_ptr<GstCaptureEngine> makeTestEngine()
{
    auto engine = std::make_unique<GstCaptureEngine>();
    engine->setPlayerAudioOutput(false);
    engine->refreshDeviceLists();
    engine->setVideoDevice(int(engine->videoDevices().indexOf(CaptureDevices::testPatternName())));
    engine->setVideoFormat(int(engine->videoFormats().indexOf(QStringLiteral("320x240 I420 (30 fps)"))));
    engine->setAudioDevice(int(engine->audioDevices().indexOf(CaptureDevices::testToneName())));
    engine->setAudioFormat(0);
    return engine;
}

} // namespace orvanta::capture::test
