#include "platform/ZqSoundPlayer.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <gst/gst.h>

Q_LOGGING_CATEGORY(lcSound, "orvanta.sound")

namespace {
struct ElementUnref {
    void operator()(GstElement* e) const
    {
        gst_element_set_state(e, GST_STATE_NULL);
        gst_object_unref(e);
    }
};
} // namespace

struct ZqGstSoundPlayer::Pipeline {
    std::unique_ptr<GstElement, ElementUnref> playbin;
};

ZqGstSoundPlayer::ZqGstSoundPlayer() = default;

ZqGstSoundPlayer::~ZqGstSoundPlayer() = default;

void ZqGstSoundPlayer::load(const QString& file)
{
    m_file = file;
    m_pipeline.reset();
}

bool ZqGstSoundPlayer::play()
{
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
        return false;
    if (!m_pipeline) {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcSound) << "GStreamer unavailable:" << (error ? error->message : "");
            g_clear_error(&error);
            return false;
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin) {
            qCWarning(lcSound) << "the GStreamer element playbin is missing (gstreamer1.0-plugins-base)";
            return false;
        }
        // No video window for a sound file.
        if (GstElement* fakeVideo = gst_element_factory_make("fakesink", nullptr))
            g_object_set(playbin, "video-sink", fakeVideo, nullptr);
        gchar* uri = gst_filename_to_uri(QFileInfo(m_file).absoluteFilePath().toUtf8().constData(), nullptr);
        if (!uri) {
            gst_object_unref(playbin);
            return false;
        }
        g_object_set(playbin, "uri", uri, nullptr);
        g_free(uri);
        m_pipeline = std::make_unique<Pipeline>();
        m_pipeline->playbin.reset(playbin);
    }
    GstElement* playbin = m_pipeline->playbin.get();
    gst_element_set_state(playbin, GST_STATE_NULL);
    return gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}
