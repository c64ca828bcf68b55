/*
 * Plays a sound file through GStreamer on a detached worker thread, so that slow file access does
 * not hold up play(). play() only leaves the loaded file's name in a slot under a mutex and wakes
 * the worker, which takes the name, builds or reuses a pipeline and starts it. Player and worker
 * own the shared state jointly, so it outlives the player if the worker is still stuck at
 * destruction.
 */
#include "platform/ZqSoundPlayer.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcSound, "orvanta.sound")

namespace {

// GStreamer wants an element back in the NULL state before its last reference goes, so the order
// matters.
struct ElementUnref {
    void operator()(GstElement* e) const
    {
        gst_element_set_state(e, GST_STATE_NULL);
        gst_object_unref(e);
    }
};
using Playbin = std::unique_ptr<GstElement, ElementUnref>;

Playbin MakePlaybin(const QString& file)
{
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        qCWarning(lcSound) << "GStreamer unavailable:" << (error ? error->message : "");
        g_clear_error(&error);
        return {};
    }
    Playbin playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin) {
        qCWarning(lcSound) << "the GStreamer element playbin is missing (gstreamer1.0-plugins-base)";
        return {};
    }
    // No video window for a sound file.
    if (GstElement* fakeVideo = gst_element_factory_make("fakesink", nullptr))
        g_object_set(playbin.get(), "video-sink", fakeVideo, nullptr);
    gchar* uri = gst_filename_to_uri(QFileInfo(file).absoluteFilePath().toUtf8().constData(), nullptr);
    if (!uri)
        return {};
    g_object_set(playbin.get(), "uri", uri, nullptr);
    g_free(uri);
    return playbin;
}

} // namespace

// The mutex guards wanted, ending and ended. wake serves both directions: the worker waits for a
// request, the destructor for ended.
struct ZqGstSoundPlayer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    QString wanted; // the file to play next; empty: none
    bool ending = false;
    bool ended = false;

    void Run()
    {
        Playbin playbin;
        QString playbinFile;
        for (;;) {
            QString file;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return ending || !wanted.isEmpty(); });
                if (ending)
                    break;
                file = std::exchange(wanted, QString());
            }
            // Checked without the lock, since a slow drive would otherwise block play() on the
            // mutex.
            const bool there = QFileInfo(file).isFile();
            {
                // Asked for again while the drive kept us: the newest goes instead.
                const std::lock_guard lock(mutex);
                if (!wanted.isEmpty())
                    continue;
            }
            if (!there)
                continue;
            // The same file again reuses the pipeline; a failed build clears the name, so the next
            // request tries afresh.
            if (!playbin || playbinFile != file) {
                playbin = MakePlaybin(file);
                playbinFile = playbin ? file : QString();
                if (!playbin)
                    continue;
            }
            // Going down to NULL first makes a sound that still plays start over.
            gst_element_set_state(playbin.get(), GST_STATE_NULL);
            if (gst_element_set_state(playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                qCWarning(lcSound) << "could not play" << file;
        }
        // Stopped before ended is set, so the destructor's wait covers it.
        playbin.reset();
        const std::lock_guard lock(mutex);
        ended = true;
        wake.notify_all();
    }
};

ZqGstSoundPlayer::ZqGstSoundPlayer() : m_shared(std::make_shared<Shared>())
{
    std::thread([shared = m_shared] { shared->Run(); }).detach();
}

ZqGstSoundPlayer::~ZqGstSoundPlayer()
{
    // A sound still playing is stopped; one held by its drive is left to
    // end with the program.
    std::unique_lock lock(m_shared->mutex);
    m_shared->ending = true;
    m_shared->wake.notify_all();
    // The wait releases the mutex, which the worker needs to see ending and to set ended.
    m_shared->wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_shared->ended; });
}

void ZqGstSoundPlayer::load(const QString& file)
{
    m_file = file;
}

bool ZqGstSoundPlayer::play()
{
    if (m_file.isEmpty())
        return false;
    const std::lock_guard lock(m_shared->mutex);
    m_shared->wanted = m_file;
    m_shared->wake.notify_all();
    return true;
}
