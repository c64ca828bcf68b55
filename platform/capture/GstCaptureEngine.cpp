#include "platform/capture/GstCaptureEngine.h"

#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstCaptureEngineInternal.h"
#include "platform/capture/JpegFile.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orvanta::capture {

using namespace gstengine;

namespace {

// How long the engine's end waits for a worker, and for a take that makes
// no progress.
constexpr int kEndWaitMs = 5000;
constexpr int kEndStallMs = 2000;

// Frames handed to Qt without a copy: the image keeps the mapped sample alive.
struct MappedFrame {
    GstSample* sample;
    GstVideoFrame frame;
};

void releaseMappedFrame(void* p)
{
    auto* m = static_cast<MappedFrame*>(p);
    gst_video_frame_unmap(&m->frame);
    gst_sample_unref(m->sample);
    delete m;
}

QImage imageFromSample(GstSample* sample)
{
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    auto* m = new MappedFrame{gst_sample_ref(sample), {}};
    if (!gst_video_frame_map(&m->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(m->sample);
        delete m;
        return {};
    }
    return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&m->frame, 0)),
                  GST_VIDEO_FRAME_WIDTH(&m->frame), GST_VIDEO_FRAME_HEIGHT(&m->frame),
                  GST_VIDEO_FRAME_PLANE_STRIDE(&m->frame, 0), QImage::Format_RGB32, releaseMappedFrame, m);
}

// A write error that means the file cannot grow any more: the disk is full,
// the quota is used up, or the file reached the largest size allowed. Only the
// first is its own error code; the others come as a write error with the
// system's text as the detail.
bool fileCannotGrow(const GError* err, const gchar* debug)
{
    if (g_error_matches(err, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT))
        return true;
    if (!g_error_matches(err, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE) || !debug)
        return false;
    for (int code : {ENOSPC, EDQUOT, EFBIG})
        if (g_str_has_suffix(debug, g_strerror(code)))
            return true;
    return false;
}

// The generation of the take whose branch holds obj, 0 when none does.
int recordingBinOf(GstObject* obj)
{
    constexpr const char* kPrefix = "orvanta-rec-";
    for (GstObject* o = obj; o; o = GST_OBJECT_PARENT(o))
        if (g_str_has_prefix(GST_OBJECT_NAME(o), kPrefix))
            return std::atoi(GST_OBJECT_NAME(o) + std::strlen(kPrefix));
    return 0;
}


void selectV4l2Input(const QString& path, int input)
{
    if (path.isEmpty() || input < 0)
        return;
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    int index = input;
    if (::ioctl(fd, VIDIOC_S_INPUT, &index) != 0)
        qCWarning(lcCapture) << "could not select input" << input << "of" << path;
    ::close(fd);
}

GstBusSyncReply busSync(GstBus*, GstMessage* msg, gpointer data)
{
    auto* ref = static_cast<EngineRef*>(data);
    ref->shared->enter([&](GstCaptureEngine& e) { e.onBusMessage(msg, ref->generation, ref->player); });
    // A dropped message is the handler's to free: one left holds its
    // source, and with it the whole pipeline, for good.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

GstFlowReturn onSample(GstAppSink* sink, gpointer data, bool preroll)
{
    auto* ref = static_cast<EngineRef*>(data);
    // Frames of the live pipeline carry its generation negated.
    const int generation = ref->player ? ref->generation : -ref->generation;
    ref->shared->enter([&](GstCaptureEngine& e) { e.onFrame(GST_ELEMENT(sink), preroll, generation); });
    return GST_FLOW_OK;
}

void deleteEngineRef(gpointer p)
{
    delete static_cast<EngineRef*>(p);
}

} // namespace

namespace gstengine {

void installBusHandler(GstElement* pipeline, const std::shared_ptr<GstCaptureEngine::Shared>& shared,
                       int generation, bool player)
{
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), busSync, new EngineRef{shared, generation, player}, deleteEngineRef);
}

void removeBusHandler(GstElement* pipeline)
{
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    // Dropped, not queued: a queued message would hold the pipeline it came
    // from, and the pipeline its bus, for good.
    gst_bus_set_flushing(bus.get(), TRUE);
}

void setFrameCallbacks(GstElement* appsink, const std::shared_ptr<GstCaptureEngine::Shared>& shared,
                       int generation, bool player)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) { return onSample(sink, data, false); };
    // The player shows a paused clip's frame; the live pipeline never pauses.
    if (player)
        callbacks.new_preroll = [](GstAppSink* sink, gpointer data) { return onSample(sink, data, true); };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new EngineRef{shared, generation, player},
                               deleteEngineRef);
}

GstElement* addElement(GstElement* bin, const char* factory, QString& error)
{
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e) {
        if (error.isEmpty())
            error = QStringLiteral("The GStreamer element \"%1\" is missing (install its plugin).")
                        .arg(QLatin1String(factory));
        return nullptr;
    }
    gst_bin_add(GST_BIN(bin), e);
    return e;
}

GstElement* addCaps(GstElement* bin, GstCaps* caps, QString& error)
{
    GstElement* f = addElement(bin, "capsfilter", error);
    if (f)
        g_object_set(f, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return f;
}

bool linkChain(std::initializer_list<GstElement*> chain)
{
    GstElement* prev = nullptr;
    for (GstElement* e : chain) {
        if (!e)
            continue;
        if (prev && !gst_element_link(prev, e))
            return false;
        prev = e;
    }
    return true;
}

} // namespace gstengine

GstCaptureEngine::GstCaptureEngine(QObject* parent)
    : CaptureEngine(parent), m_shared(std::make_shared<Shared>()), m_jpegPool(std::make_unique<QThreadPool>()),
      m_playerPool(std::make_unique<QThreadPool>())
{
    ensureGstInit();
    // Loading the plugins now keeps their start-up cost out of "connect".
    for (const char* name : {"videotestsrc", "audiotestsrc", "capsfilter", "tee", "queue", "videoconvert",
                             "appsink", "videorate", "jpegdec", "jpegenc", "deinterlace", "audioconvert",
                             "audioresample", "volume", "level", "fakesink", "avimux", "filesink"}) {
        if (GstPtr<GstPluginFeature> f{GST_PLUGIN_FEATURE(gst_element_factory_find(name))})
            GstPtr<GstPluginFeature> loaded(gst_plugin_feature_load(f.get()));
    }
    m_shared->owner = this;
    m_shared->engine = this;
    // One worker keeps burst numbering in frame order.
    m_jpegPool->setMaxThreadCount(1);
    // One worker: a clip closed is down before the next one opens.
    m_playerPool->setMaxThreadCount(1);
    m_diskTimer.setInterval(1000);
    connect(&m_diskTimer, &QTimer::timeout, this, &GstCaptureEngine::checkDiskSpace);
    m_finalizeTimer.setInterval(100);
    connect(&m_finalizeTimer, &QTimer::timeout, this, &GstCaptureEngine::watchFinalizing);
    m_positionTimer.setInterval(100);
    connect(&m_positionTimer, &QTimer::timeout, this, &GstCaptureEngine::emitPlayerPosition);
    m_openTimer.setInterval(200);
    connect(&m_openTimer, &QTimer::timeout, this, &GstCaptureEngine::watchOpening);
}

GstCaptureEngine::~GstCaptureEngine()
{
    // Every wait is bounded: a drive or a mount that hangs must not keep
    // the program from ending. What is left then stays with its thread.
    m_finalizeStallMs = std::min(m_finalizeStallMs, kEndStallMs);
    m_unansweredMs = std::min(m_unansweredMs, kEndStallMs);
    closeRecording();
    teardownLive();
    closePlayer();
    // A thumbnail beside a take whose drive does not answer waits for that
    // drive as the take does: it is not waited for either.
    std::set<QString> unanswered;
    for (const std::shared_ptr<Closing>& closing : m_closings) {
        qCWarning(lcCapture) << "recording left unfinished, its drive does not answer:" << closing->file;
        unanswered.insert(QFileInfo(closing->file).path());
    }
    // From here on nothing of GStreamer's reaches the engine, and nothing
    // that waits in the queue holds a pipeline.
    m_shared->closeGate();
    {
        std::lock_guard lock(m_shared->ownerMutex);
        m_shared->owner = nullptr;
    }
    dropPlayerBuilds();
    m_shared->frames.abort();
    {
        std::unique_lock lock(m_shared->writersMutex);
        m_shared->writersDone.wait_for(lock, std::chrono::milliseconds(kEndWaitMs), [this, &unanswered] {
            int waitedFor = m_shared->detachedWriters;
            for (const auto& [folder, writers] : m_shared->writersInto)
                if (unanswered.count(folder))
                    waitedFor -= writers;
            return waitedFor <= 0;
        });
        if (m_shared->detachedWriters > 0)
            qCWarning(lcCapture) << "a thumbnail's drive does not answer; its writer is left behind";
    }
    // Pictures still to be written are written; pipelines on their way down
    // still call into the engine until they are.
    for (std::unique_ptr<QThreadPool>* pool : {&m_jpegPool, &m_playerPool}) {
        if (!(*pool)->waitForDone(kEndWaitMs)) {
            qCWarning(lcCapture) << "a capture worker does not end; it is left behind";
            // Destroying the pool would wait for its hung thread.
            (void)pool->release();
        }
    }
}

// ---------------------------------------------------------------- live pipeline

bool GstCaptureEngine::failStart(const QString& message)
{
    m_lastError = message;
    qCWarning(lcCapture).noquote() << message;
    teardownLive();
    return false;
}

QString GstCaptureEngine::liveDeviceError() const
{
    ensureDevices();
    if (!m_devices.videoAt(m_config.videoDevice))
        return m_config.videoDevice < 0
                   ? QStringLiteral("No video device is chosen (View > Options).")
                   : QStringLiteral("No video device with index %1.").arg(m_config.videoDevice);
    if (m_config.audioDevice >= 0 && !m_devices.audioAt(m_config.audioDevice))
        return QStringLiteral("No audio device with index %1.").arg(m_config.audioDevice);
    return {};
}

bool GstCaptureEngine::buildLive()
{
    closePlayer();
    // A device opens for one pipeline at a time: the last one must be down.
    if (!waitLiveTeardowns())
        return failStart(
            QStringLiteral("The camera is still held by its last connection; try again in a moment."));
    m_shared->firstFrameSeen = false;
    m_shared->frames.reset();
    if (const QString error = liveDeviceError(); !error.isEmpty())
        return failStart(error);
    const VideoDeviceEntry* vdev = m_devices.videoAt(m_config.videoDevice);
    const AudioDeviceEntry* adev = m_config.audioDevice >= 0 ? m_devices.audioAt(m_config.audioDevice) : nullptr;

    // The chosen format, with the chosen subtype's pixel format where the device has it.
    VideoFormat fmt;
    if (m_config.videoFormat >= 0 && m_config.videoFormat < vdev->formats.size())
        fmt = vdev->formats[m_config.videoFormat];
    else if (!vdev->formats.isEmpty()) {
        fmt = vdev->formats.first();
        for (const auto& f : vdev->formats)
            if (f.width == 640 && f.height == 480) {
                fmt = f;
                break;
            }
    }
    if (m_config.videoSubtype >= 0 && m_config.videoSubtype < vdev->subtypes.size()) {
        const QString sub = vdev->subtypes[m_config.videoSubtype];
        for (const auto& f : vdev->formats)
            if (f.width == fmt.width && f.height == fmt.height && f.pixelFormat == sub)
                fmt = f;
    }

    QString error;
    ++m_liveGeneration;
    m_liveKey = liveKey();
    // Frames of a pipeline still on its way down are not this one's.
    m_shared->frames.reset(-m_liveGeneration);
    m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("orvanta-live"))));
    GstElement* p = m_pipeline.get();

    GstElement* src = nullptr;
    if (vdev->testPattern) {
        src = addElement(p, "videotestsrc", error);
        if (src)
            g_object_set(src, "is-live", TRUE, nullptr);
    } else {
        selectV4l2Input(vdev->devicePath, m_config.videoInput);
        src = gst_device_create_element(vdev->device.get(), nullptr);
        if (src)
            gst_bin_add(GST_BIN(p), src);
        else
            error = QStringLiteral("The video device \"%1\" cannot be opened.").arg(vdev->name);
    }
    if (!src)
        return failStart(error);

    m_sourceIsJpeg = fmt.isJpeg();
    m_sourcePixelFormat = fmt.pixelFormat;
    GstCaps* caps = nullptr;
    if (fmt.width > 0) {
        caps = m_sourceIsJpeg
                   ? gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, fmt.width, "height", G_TYPE_INT,
                                         fmt.height, nullptr)
                   : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                         fmt.pixelFormat.toLatin1().constData(), "width", G_TYPE_INT,
                                         fmt.width, "height", G_TYPE_INT, fmt.height, nullptr);
        if (fmt.fpsDen > 0 && fmt.fpsNum > 0)
            gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, fmt.fpsNum, fmt.fpsDen, nullptr);
    } else {
        caps = gst_caps_from_string("video/x-raw; image/jpeg");
    }
    GstElement* srcCaps = addCaps(p, caps, error);
    GstElement* rate = nullptr;
    GstElement* rateCaps = nullptr;
    if (m_config.frameRate > 0) {
        rate = addElement(p, "videorate", error);
        int n = 0, d = 1;
        gst_util_double_to_fraction(m_config.frameRate, &n, &d);
        rateCaps = addCaps(p,
                           gst_caps_new_simple(m_sourceIsJpeg ? "image/jpeg" : "video/x-raw", "framerate",
                                               GST_TYPE_FRACTION, n, d, nullptr),
                           error);
    }
    m_jpegTee = nullptr;
    GstElement* decQueue = nullptr;
    GstElement* dec = nullptr;
    if (m_sourceIsJpeg) {
        m_jpegTee = addElement(p, "tee", error);
        decQueue = addElement(p, "queue", error);
        dec = addElement(p, "jpegdec", error);
    }
    m_videoTee = addElement(p, "tee", error);
    GstElement* pq = addElement(p, "queue", error);
    GstElement* deint =
        m_config.deinterlacing != Deinterlacing::Disabled ? addElement(p, "deinterlace", error) : nullptr;
    GstElement* conv = addElement(p, "videoconvert", error);
    GstElement* sink = addElement(p, "appsink", error);
    if (!error.isEmpty())
        return failStart(error);
    for (GstElement* t : {m_jpegTee, m_videoTee})
        if (t)
            g_object_set(t, "allow-not-linked", TRUE, nullptr);
    g_object_set(pq, "leaky", 2, "max-size-buffers", 1, "max-size-bytes", 0, "max-size-time", guint64(0),
                 nullptr);
    if (deint)
        gst_util_set_object_arg(G_OBJECT(deint), "mode", "interlaced");
    GstCaps* sinkCaps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    g_object_set(sink, "caps", sinkCaps, "sync", FALSE, "max-buffers", 1, "drop", TRUE, "enable-last-sample",
                 FALSE, nullptr);
    gst_caps_unref(sinkCaps);
    setFrameCallbacks(sink, m_shared, m_liveGeneration, false);

    bool linked = m_sourceIsJpeg ? linkChain({src, srcCaps, rate, rateCaps, m_jpegTee}) &&
                                       linkChain({m_jpegTee, decQueue, dec, m_videoTee})
                                 : linkChain({src, srcCaps, rate, rateCaps, m_videoTee});
    linked = linked && linkChain({m_videoTee, pq, deint, conv, sink});
    if (!linked)
        return failStart(QStringLiteral("The video device \"%1\" does not offer the chosen format %2.")
                             .arg(vdev->name, fmt.label()));

    m_audioTee = nullptr;
    m_level = nullptr;
    if (adev) {
        const AudioFormat af = (m_config.audioFormat >= 0 && m_config.audioFormat < adev->formats.size())
                                   ? adev->formats[m_config.audioFormat]
                                   : adev->formats.value(0, AudioFormat{});
        GstElement* asrc = nullptr;
        if (adev->testTone) {
            asrc = addElement(p, "audiotestsrc", error);
            if (asrc)
                g_object_set(asrc, "is-live", TRUE, "freq", 440.0, "volume", 0.3, "samplesperbuffer",
                             std::max(1, af.rate / 50), nullptr);
        } else {
            asrc = gst_device_create_element(adev->device.get(), nullptr);
            if (asrc)
                gst_bin_add(GST_BIN(p), asrc);
            else
                error = QStringLiteral("The audio device \"%1\" cannot be opened.").arg(adev->name);
        }
        GstElement* aconv = addElement(p, "audioconvert", error);
        GstElement* ares = addElement(p, "audioresample", error);
        GstElement* acaps =
            addCaps(p,
                    gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                        af.rate, "channels", G_TYPE_INT, af.channels, nullptr),
                    error);
        // A volume element at unity still costs a pass over every buffer.
        GstElement* vol = m_config.audioInputLevel < 65535 ? addElement(p, "volume", error) : nullptr;
        m_audioTee = addElement(p, "tee", error);
        GstElement* aq = addElement(p, "queue", error);
        m_level = addElement(p, "level", error);
        GstElement* asink = nullptr;
        if (m_config.audioDeviceRendering) {
            asink = addElement(p, "autoaudiosink", error);
        } else {
            asink = addElement(p, "fakesink", error);
            if (asink)
                g_object_set(asink, "sync", FALSE, nullptr);
        }
        if (!error.isEmpty())
            return failStart(error);
        if (vol)
            g_object_set(vol, "volume", std::clamp(m_config.audioInputLevel, 0, 65535) / 65535.0, nullptr);
        g_object_set(m_audioTee, "allow-not-linked", TRUE, nullptr);
        g_object_set(aq, "leaky", 2, "max-size-time", guint64(200 * GST_MSECOND), nullptr);
        g_object_set(m_level, "post-messages", m_config.vuMeter != VuMeterMode::Disabled, "interval",
                     guint64(100 * GST_MSECOND), nullptr);
        if (!linkChain({asrc, aconv, ares, acaps, vol, m_audioTee}) ||
            !linkChain({m_audioTee, aq, m_level, asink}))
            return failStart(
                QStringLiteral("The audio device \"%1\" does not offer %2.").arg(adev->name, af.label()));
    }
    m_shared->levelsOn = m_config.vuMeter != VuMeterMode::Disabled;
    installBusHandler(m_pipeline.get(), m_shared, m_liveGeneration, false);
    return true;
}

void GstCaptureEngine::tellPreviewOwed()
{
    if (!m_previewStartedOwed || !m_stopping.empty() || !m_closings.empty())
        return;
    m_previewStartedOwed = false;
    const int gen = m_liveGeneration;
    post([this, gen] {
        if (gen == m_liveGeneration && m_pipeline)
            Q_EMIT previewStarted();
    });
}

GstCaptureEngine::LiveKey GstCaptureEngine::liveKey() const
{
    const CaptureConfig& c = m_config;
    return {int(c.videoSource),  c.videoDevice,      c.videoInput,  c.videoFormat,    c.videoSubtype,
            c.frameRate,         int(c.deinterlacing), c.audioDevice, c.audioInput,     c.audioFormat,
            c.audioInputLevel,   c.audioDeviceRendering, c.audioInputMono};
}

void GstCaptureEngine::teardownLive()
{
    // Nothing can flow any more: each take closes what it has.
    if (m_rec)
        finishRecording(m_rec->generation);
    while (!m_stopping.empty())
        finishRecording(m_stopping.front()->generation);
    if (!m_pipeline) {
        // A start that waited for the last pipeline to go down is dropped.
        if (m_state == CaptureState::Preview)
            m_state = CaptureState::Down;
        return;
    }
    m_previewStartedOwed = false;
    // Only detached here: going down to NULL joins the pipeline's threads,
    // which takes a while, so the worker does it. Its last frames, levels
    // and errors carry a generation no longer current and are dropped.
    removeBusHandler(m_pipeline.get());
    ++m_shared->liveTeardowns;
    m_playerPool->start([this, shared = m_shared, pipeline = m_pipeline.release()] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        --shared->liveTeardowns;
        shared->post([this] { onLiveDown(); });
    });
    m_videoTee = m_jpegTee = m_audioTee = m_level = nullptr;
    // Pictures of a burst that no frame will come for any more: the burst
    // ends with the completions of those already taken.
    m_shared->burstActive = false;
    const int untaken = m_shared->burstLeft.exchange(0);
    if (m_burstMode && untaken > 0) {
        m_burstOutstanding = std::max(0, m_burstOutstanding - untaken);
        if (m_burstOutstanding == 0)
            m_burstMode = false;
    }
    m_shared->frames.reset(0);
    if (m_state != CaptureState::Player)
        m_state = CaptureState::Down;
}

bool GstCaptureEngine::waitLiveTeardowns(int boundMs)
{
    return m_shared->liveTeardowns == 0 || m_playerPool->waitForDone(boundMs);
}

void GstCaptureEngine::onLiveDown()
{
    if (m_shared->liveTeardowns == 0 && m_liveAfterRecording == LiveAfterRecording::Start)
        runLiveStep();
}

bool GstCaptureEngine::startPreview()
{
    if (m_liveAfterRecording == LiveAfterRecording::Stop && m_pipeline && liveKey() != m_liveKey) {
        // Other devices or formats: a new pipeline once the takes have drained.
        m_liveAfterRecording = LiveAfterRecording::Restart;
        return true;
    }
    if (m_liveAfterRecording == LiveAfterRecording::Stop && m_pipeline) {
        // Stopped while a take's branch still drained: the camera never
        // went down. The window hears of the preview, as of one started
        // anew, once the takes stopped before are reported.
        m_liveAfterRecording = LiveAfterRecording::Keep;
        m_previewStartedOwed = true;
        tellPreviewOwed();
        return true;
    }
    if (m_liveAfterRecording != LiveAfterRecording::Keep || m_pipeline)
        return true;
    if (m_shared->liveTeardowns > 0) {
        // The last pipeline is still going down: the start follows once it
        // is, and only a failure that shows later is reported by event.
        if (const QString error = liveDeviceError(); !error.isEmpty())
            return failStart(error);
        closePlayer();
        m_liveAfterRecording = LiveAfterRecording::Start;
        m_state = CaptureState::Preview;
        m_lastError.clear();
        return true;
    }
    return buildLive() && playLive();
}

bool GstCaptureEngine::playLive()
{
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Nothing flowed: the prepared recording has no file to close.
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        if (m_rec)
            dropUnwrittenTake(m_rec->take);
        m_rec.reset();
        // Stopped takes had their pipeline running: only a fresh one fails here.
        return failStart(QStringLiteral("The capture devices could not be started."));
    }
    if (m_state == CaptureState::Down)
        m_state = CaptureState::Preview;
    m_lastError.clear();
    qCInfo(lcCapture) << "preview started";
    return true;
}

void GstCaptureEngine::stopPreview()
{
    if (m_state == CaptureState::Player) {
        closePlayer();
        return;
    }
    if (m_rec)
        stopRecording();
    if (liveNeeded()) {
        // The takes' branches drain into their files first, without holding
        // the caller: the camera goes down once they have, unless a start
        // comes first (the camera then never stops between takes).
        m_liveAfterRecording = LiveAfterRecording::Stop;
        return;
    }
    m_liveAfterRecording = LiveAfterRecording::Keep;
    teardownLive();
}

void GstCaptureEngine::runLiveStep()
{
    if (liveNeeded())
        return; // a take's branch still drains: its end runs the steps
    switch (std::exchange(m_liveAfterRecording, LiveAfterRecording::Keep)) {
    case LiveAfterRecording::Keep:
        return;
    case LiveAfterRecording::Stop:
        teardownLive();
        return;
    case LiveAfterRecording::Restart:
        teardownLive();
        m_liveAfterRecording = LiveAfterRecording::Start;
        // Started once the old pipeline is down (the worker says so).
        if (m_shared->liveTeardowns == 0)
            QTimer::singleShot(0, this, &GstCaptureEngine::runLiveStep);
        return;
    case LiveAfterRecording::Start:
        if (m_shared->liveTeardowns > 0) {
            m_liveAfterRecording = LiveAfterRecording::Start;
            return;
        }
        if (!m_pipeline && !(buildLive() && playLive())) {
            Q_EMIT errorOccurred(m_lastError);
            Q_EMIT previewStartFailed(m_lastError);
        }
        return;
    }
}

void GstCaptureEngine::finishLiveSteps()
{
    while (!liveNeeded() && m_liveAfterRecording != LiveAfterRecording::Keep) {
        // A pipeline that takes too long to go down lets the worker's report
        // run the steps later.
        if (m_shared->liveTeardowns > 0 && !waitLiveTeardowns())
            return;
        runLiveStep();
    }
}

// ---------------------------------------------------------------- frames

void GstCaptureEngine::onFrame(GstElement* appsink, bool preroll, int generation)
{
    GstSamplePtr sample(preroll ? gst_app_sink_pull_preroll(GST_APP_SINK(appsink))
                                : gst_app_sink_pull_sample(GST_APP_SINK(appsink)));
    if (!sample)
        return;
    const QImage image = imageFromSample(sample.get());
    if (image.isNull())
        return;
    Shared& s = *m_shared;
    if (!s.frames.put(image, generation))
        return; // a closed pipeline's last frames
    if (!s.firstFrameSeen.exchange(true))
        s.post([this] { Q_EMIT previewStarted(); });
    if (s.burstActive.load()) {
        const std::int64_t n = ++s.burstFrames;
        if (n % std::max(1, s.burstEvery.load()) == 0 && s.burstLeft.load() > 0) {
            if (--s.burstLeft <= 0)
                s.burstActive = false;
            s.post([this, image] {
                const QString folder = m_config.storagePath;
                const QString prefix = m_config.autoFilePrefix;
                const int digits = m_config.autoFileNameMinDigits;
                m_jpegPool->start([this, shared = m_shared, image, folder, prefix, digits] {
                    int counter = shared->burstCounter.load();
                    QString error;
                    const QString name =
                        JpegFile::writeNumbered(folder, prefix, digits, counter, image, &error);
                    shared->burstCounter = counter;
                    shared->post(
                        [this, name, error] { postFrameCapture(name, !name.isEmpty(), true, error); });
                });
            });
        }
    }
    // Coalesced: at most one frame event waits in the GUI queue.
    if (framesWanted() && !s.framePending.exchange(true))
        s.post([this] {
            m_shared->framePending = false;
            deliverFrame();
        });
}

// ---------------------------------------------------------------- bus

void GstCaptureEngine::onBusMessage(GstMessage* msg, int generation, bool player)
{
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(msg, &err, &debug);
        const bool noSpace = fileCannotGrow(err, debug);
        const bool flowFailed = err && err->domain == GST_STREAM_ERROR;
        const QString text =
            QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))),
                                         QString::fromUtf8(err ? err->message : "error"));
        qCWarning(lcCapture).noquote() << "error" << text << (debug ? debug : "");
        const int inRec = recordingBinOf(GST_MESSAGE_SRC(msg));
        g_clear_error(&err);
        g_free(debug);
        m_shared->post([this, generation, player, inRec, noSpace, flowFailed, text] {
            onPipelineError(generation, player, inRec, noSpace, flowFailed, text);
        });
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError* err = nullptr;
        gst_message_parse_warning(msg, &err, nullptr);
        qCInfo(lcCapture) << "warning from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))
                          << (err ? err->message : "");
        g_clear_error(&err);
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* s = gst_message_get_structure(msg);
        if (!player && m_shared->levelsOn && s && gst_structure_has_name(s, "level")) {
            const GValue* peak = gst_structure_get_value(s, "peak");
            if (!peak || !G_VALUE_HOLDS_BOXED(peak))
                break;
            const auto* arr = static_cast<const GValueArray*>(g_value_get_boxed(peak));
            if (!arr || arr->n_values == 0)
                break;
            const double left = g_value_get_double(&arr->values[0]);
            const double right = arr->n_values > 1 ? g_value_get_double(&arr->values[1]) : left;
            m_shared->post([this, generation, left, right] {
                if (generation == m_liveGeneration && m_pipeline)
                    Q_EMIT audioLevels(left, right);
            });
        }
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        if (player)
            m_shared->post([this, generation] { onPlayerAsyncDone(generation); });
        break;
    case GST_MESSAGE_EOS:
        if (player) {
            const unsigned seeks = m_shared->playerSeeks.load();
            m_shared->post([this, generation, seeks] { onPlayerEos(generation, seeks); });
        }
        break;
    default:
        break;
    }
}

void GstCaptureEngine::onPipelineError(int generation, bool player, int recording, bool noSpace,
                                       bool flowFailed, const QString& text)
{
    if (player) {
        if (m_player && generation == m_player->generation)
            failPlayer(text);
        return;
    }
    if (generation != m_liveGeneration || !m_pipeline)
        return;
    m_lastError = text;
    Q_EMIT errorOccurred(text);
    if (recording != 0) {
        // Only that take ends; the camera and any other take go on.
        if (Recording* rec = recordingOf(recording)) {
            rec->failed = true;
            if (noSpace && !rec->diskFullReported && rec == m_rec.get()) {
                rec->diskFullReported = true;
                Q_EMIT diskFull();
            }
            finishRecording(recording);
        }
        return;
    }
    // A camera whose data stopped flowing after its first frame (a stream
    // error handed up to its source) is built anew, so that the preview is
    // not left dead; one that fails again soon after, that never ran, or
    // whose device failed (pulled out) stays down.
    constexpr qint64 kSourceRestartGapMs = 10000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool restart = flowFailed && m_shared->firstFrameSeen.load() && m_state == CaptureState::Preview &&
                         m_liveAfterRecording == LiveAfterRecording::Keep &&
                         now - m_sourceRestartMs >= kSourceRestartGapMs;
    if (restart) {
        m_sourceRestartMs = now;
        qCWarning(lcCapture).noquote() << "the camera's pipeline failed; the preview is started anew:" << text;
    }
    if (liveNeeded()) {
        // The source is gone: each take closes its file with what was written.
        if (m_liveAfterRecording == LiveAfterRecording::Keep)
            m_liveAfterRecording = restart ? LiveAfterRecording::Restart : LiveAfterRecording::Stop;
        stopRecording();
        return;
    }
    if (restart) {
        m_liveAfterRecording = LiveAfterRecording::Restart;
        runLiveStep();
        return;
    }
    teardownLive();
}

} // namespace orvanta::capture
