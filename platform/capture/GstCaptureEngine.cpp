#include "platform/capture/GstCaptureEngine.h"

#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/FrameStore.h"
#include "platform/capture/GstPtr.h"
#include "platform/capture/JpegFile.h"
#include "platform/capture/V4l2Controls.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvanta::capture {

namespace {

constexpr int kFirstFrameWaitMs = 5000;
constexpr int kSyncFirstFrameWaitMs = 2000;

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

quint32 readLe32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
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

// An AVI whose RIFF header was completed at the end of the stream and whose
// data holds something (a video frame when video was recorded): a stop within
// a frame of the start can leave the muxer with headers or sound only.
bool aviLooksValid(const QString& path, bool needVideo)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64 * 1024);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return false;
    const quint32 riffSize = readLe32(head, 4);
    if (riffSize <= 4 || qint64(riffSize) + 8 > f.size())
        return false;
    const qsizetype movi = head.indexOf("movi");
    if (movi < 8 || head.mid(movi - 8, 4) != "LIST" || readLe32(head, movi - 4) <= 4)
        return false;
    if (!needVideo)
        return true;
    const qsizetype avih = head.indexOf("avih"); // main header: total frames at +16
    return avih > 0 && avih + 28 <= head.size() && readLe32(head, avih + 8 + 16) > 0;
}

bool inRecordingBin(GstObject* obj)
{
    for (GstObject* o = obj; o; o = GST_OBJECT_PARENT(o))
        if (g_str_has_prefix(GST_OBJECT_NAME(o), "orvanta-rec"))
            return true;
    return false;
}

struct BusContext {
    GstCaptureEngine* engine;
    int generation;
    bool player;
};

GstBusSyncReply busSync(GstBus*, GstMessage* msg, gpointer data)
{
    auto* ctx = static_cast<BusContext*>(data);
    ctx->engine->onBusMessage(msg, ctx->generation, ctx->player);
    return GST_BUS_DROP;
}

void installBusHandler(GstElement* pipeline, GstCaptureEngine* engine, int generation, bool player)
{
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), busSync, new BusContext{engine, generation, player},
                             [](gpointer p) { delete static_cast<BusContext*>(p); });
}

void removeBusHandler(GstElement* pipeline)
{
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer self)
{
    static_cast<GstCaptureEngine*>(self)->onFrame(GST_ELEMENT(sink), false);
    return GST_FLOW_OK;
}

GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer self)
{
    static_cast<GstCaptureEngine*>(self)->onFrame(GST_ELEMENT(sink), true);
    return GST_FLOW_OK;
}

GstPadProbeReturn unlinkAndEndBranch(GstPad* teePad, GstPadProbeInfo*, gpointer)
{
    if (GstPtr<GstPad> peer{gst_pad_get_peer(teePad)}) {
        gst_pad_unlink(teePad, peer.get());
        gst_pad_send_event(peer.get(), gst_event_new_eos());
    }
    return GST_PAD_PROBE_REMOVE;
}

unsigned v4l2ControlId(CameraControlProperty p)
{
    switch (p) {
    case CameraControlProperty::Pan:
        return V4L2_CID_PAN_ABSOLUTE;
    case CameraControlProperty::Tilt:
        return V4L2_CID_TILT_ABSOLUTE;
    case CameraControlProperty::Zoom:
        return V4L2_CID_ZOOM_ABSOLUTE;
    case CameraControlProperty::Exposure:
        return V4L2_CID_EXPOSURE_ABSOLUTE;
    case CameraControlProperty::Iris:
        return V4L2_CID_IRIS_ABSOLUTE;
    case CameraControlProperty::Focus:
        return V4L2_CID_FOCUS_ABSOLUTE;
    case CameraControlProperty::Roll:
        break;
    }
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

} // namespace

// State the GStreamer threads and the JPEG workers share with the engine.
struct GstCaptureEngine::Shared {
    std::mutex ownerMutex;
    GstCaptureEngine* owner = nullptr;
    FrameStore frames;
    std::atomic<bool> framePending{false};
    std::atomic<bool> firstFrameSeen{false};
    std::atomic<bool> levelsOn{false};
    // Device bursts, counted on the streaming thread.
    std::atomic<bool> burstActive{false};
    std::atomic<int> burstEvery{15};
    std::atomic<int> burstLeft{0};
    std::atomic<std::int64_t> burstFrames{0};

    // Runs fn on the GUI thread if the engine still exists.
    void post(std::function<void()> fn)
    {
        std::lock_guard lock(ownerMutex);
        if (owner)
            QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
    }
};

struct GstCaptureEngine::Recording {
    GstCaptureEngine* engine = nullptr;
    int generation = 0;
    QString file;
    GstElement* bin = nullptr; // owned by the pipeline
    GstElement* videoTee = nullptr;
    GstPtr<GstPad> videoTeePad;
    GstPad* videoGhost = nullptr;
    GstElement* audioTee = nullptr;
    GstPtr<GstPad> audioTeePad;
    GstPad* audioGhost = nullptr;
    GstElement* videoQueue = nullptr;
    GstElement* videorate = nullptr;
    bool hasVideo = false;
    bool hasAudio = false;
    bool linked = false;
    bool failed = false;
    bool diskFullReported = false;
    qint64 stopRequestedMs = -1;
    std::atomic<std::int64_t> base{-1};
    std::atomic<std::int64_t> videoIn{0};
    std::atomic<std::int64_t> videoOut{0};
    std::atomic<std::int64_t> videoLate{0};
    std::atomic<std::int64_t> audioOut{0};
    std::atomic<bool> startedPosted{false};
    GstPtr<GstPad> videoQueueSrc;
    GstPtr<GstPad> audioQueueSrc;
    std::atomic<bool> videoOffsetSet{false};
    std::atomic<bool> audioOffsetSet{false};
    int inFlightAllowance = 2; // buffers videorate and the encoder may hold
    std::mutex eosMutex;
    std::condition_variable eosCv;
    bool eos = false;
};

struct GstCaptureEngine::Player {
    GstPtr<GstElement> playbin;
    GstElement* deinterlace = nullptr;
    GstElement* appsink = nullptr;
    int generation = 0;
    enum class Phase { Opening, SeekingRange, Ready } phase = Phase::Opening;
    bool rangeInFrames = false;
    std::int64_t rangeA = 0, rangeB = 0; // frames or 100 ns
    std::int64_t startNs = 0;
    std::int64_t stopNs = -1;
    double fps = 0;
    std::int64_t durationNs = 0;
    std::int64_t seekTargetFrame = -1;
    bool ended = false;
    bool playing = false;
};

GstCaptureEngine::GstCaptureEngine(QObject* parent)
    : CaptureEngine(parent), m_shared(std::make_shared<Shared>()), m_jpegPool(std::make_unique<QThreadPool>())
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
    // One worker keeps burst numbering in frame order.
    m_jpegPool->setMaxThreadCount(1);
    m_diskTimer.setInterval(1000);
    connect(&m_diskTimer, &QTimer::timeout, this, &GstCaptureEngine::checkDiskSpace);
    m_positionTimer.setInterval(100);
    connect(&m_positionTimer, &QTimer::timeout, this, &GstCaptureEngine::emitPlayerPosition);
}

GstCaptureEngine::~GstCaptureEngine()
{
    closeRecording();
    teardownLive();
    closePlayer();
    {
        std::lock_guard lock(m_shared->ownerMutex);
        m_shared->owner = nullptr;
    }
    m_shared->frames.abort();
    m_jpegPool->waitForDone();
}

// ---------------------------------------------------------------- devices

void GstCaptureEngine::ensureDevices() const
{
    if (!m_devices.m_refreshed)
        m_devices.refresh();
}

void GstCaptureEngine::refreshDeviceLists()
{
    m_devices.refresh();
}

QStringList GstCaptureEngine::videoDevices() const
{
    ensureDevices();
    QStringList out;
    for (const auto& d : m_devices.video())
        out << d.name;
    return out;
}

QStringList GstCaptureEngine::videoInputs() const
{
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d ? d->inputs : QStringList();
}

QStringList GstCaptureEngine::videoFormats() const
{
    ensureDevices();
    QStringList out;
    if (const auto* d = m_devices.videoAt(m_config.videoDevice))
        for (const auto& f : d->formats)
            out << f.label();
    return out;
}

QStringList GstCaptureEngine::videoSubtypes() const
{
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d ? d->subtypes : QStringList();
}

QStringList GstCaptureEngine::videoCompressors() const
{
    return CaptureDevices::videoCompressors();
}

QStringList GstCaptureEngine::audioDevices() const
{
    ensureDevices();
    QStringList out;
    for (const auto& d : m_devices.audio())
        out << d.name;
    return out;
}

QStringList GstCaptureEngine::audioInputs() const
{
    ensureDevices();
    const auto* d = m_devices.audioAt(m_config.audioDevice);
    return d ? d->inputs : QStringList();
}

QStringList GstCaptureEngine::audioFormats() const
{
    ensureDevices();
    QStringList out;
    if (const auto* d = m_devices.audioAt(m_config.audioDevice))
        for (const auto& f : d->formats)
            out << f.label();
    return out;
}

QStringList GstCaptureEngine::audioCompressors() const
{
    return CaptureDevices::audioCompressors();
}

QString GstCaptureEngine::videoDevicePath() const
{
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d ? d->devicePath : QString();
}

// ---------------------------------------------------------------- live pipeline

bool GstCaptureEngine::failStart(const QString& message)
{
    m_lastError = message;
    qCWarning(lcCapture).noquote() << message;
    teardownLive();
    return false;
}

namespace {

// Adds a new element to bin; a missing plugin is reported by its name.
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

} // namespace

bool GstCaptureEngine::buildLive()
{
    closePlayer();
    m_shared->firstFrameSeen = false;
    m_shared->frames.reset();
    ensureDevices();
    const VideoDeviceEntry* vdev = m_devices.videoAt(m_config.videoDevice);
    if (!vdev)
        return failStart(QStringLiteral("No video device with index %1.").arg(m_config.videoDevice));
    const AudioDeviceEntry* adev = nullptr;
    if (m_config.audioDevice >= 0) {
        adev = m_devices.audioAt(m_config.audioDevice);
        if (!adev)
            return failStart(QStringLiteral("No audio device with index %1.").arg(m_config.audioDevice));
    }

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
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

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
    installBusHandler(m_pipeline.get(), this, m_liveGeneration, false);
    return true;
}

void GstCaptureEngine::teardownLive()
{
    if (m_rec) {
        // Nothing can flow any more: close what we have.
        finishRecording();
    }
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    removeBusHandler(m_pipeline.get());
    m_pipeline.reset();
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
    m_shared->frames.reset();
    if (m_state != CaptureState::Player)
        m_state = CaptureState::Down;
    m_tearDownAfterRecording = false;
}

bool GstCaptureEngine::startPreview()
{
    waitFinalized();
    if (m_pipeline)
        return true;
    return buildLive() && playLive();
}

bool GstCaptureEngine::playLive()
{
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Nothing flowed: the prepared recording has no file to close.
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        m_rec.reset();
        return failStart(QStringLiteral("The capture devices could not be started."));
    }
    if (m_state == CaptureState::Down)
        m_state = CaptureState::Preview;
    qCInfo(lcCapture) << "preview started";
    return true;
}

void GstCaptureEngine::stopPreview()
{
    if (m_state == CaptureState::Player) {
        closePlayer();
        return;
    }
    closeRecording();
    teardownLive();
}

// ---------------------------------------------------------------- frames

void GstCaptureEngine::onFrame(GstElement* appsink, bool preroll)
{
    GstSamplePtr sample(preroll ? gst_app_sink_pull_preroll(GST_APP_SINK(appsink))
                                : gst_app_sink_pull_sample(GST_APP_SINK(appsink)));
    if (!sample)
        return;
    const QImage image = imageFromSample(sample.get());
    if (image.isNull())
        return;
    Shared& s = *m_shared;
    s.frames.put(image);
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
                    int counter = m_burstCounter.load(); // the single worker keeps it in order
                    QString error;
                    const QString name =
                        JpegFile::writeNumbered(folder, prefix, digits, counter, image, &error);
                    m_burstCounter = counter;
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

QImage GstCaptureEngine::latestFrame() const
{
    return m_shared->frames.latest();
}

void GstCaptureEngine::postFrameCapture(const QString& file, bool ok, bool burst, const QString& error)
{
    m_frameCaptureError = ok ? QString() : error;
    // Always runs as a posted call, so emitting here is never inside a caller.
    Q_EMIT frameCaptureCompleted(file, ok);
    if (burst && m_burstOutstanding > 0 && --m_burstOutstanding == 0)
        m_burstMode = false;
}

bool GstCaptureEngine::captureFrameTo(const QString& jpegFile)
{
    if (jpegFile.isEmpty())
        return false;
    std::shared_ptr<Shared> shared = m_shared;
    m_jpegPool->start([this, shared, jpegFile] {
        bool ok = false;
        QString error;
        if (shared->frames.waitForFrame(kFirstFrameWaitMs))
            ok = JpegFile::writeReplacing(jpegFile, shared->frames.latest(), &error);
        if (!ok)
            qCWarning(lcCapture) << "frame capture failed:" << jpegFile << error;
        shared->post([this, jpegFile, ok, error] { postFrameCapture(jpegFile, ok, false, error); });
    });
    return true;
}

bool GstCaptureEngine::captureFrameSync(const QString& jpegFile)
{
    m_frameCaptureError.clear();
    if (jpegFile.isEmpty() || m_state == CaptureState::Down ||
        !m_shared->frames.waitForFrame(kSyncFirstFrameWaitMs))
        return false;
    return JpegFile::writeReplacing(jpegFile, m_shared->frames.latest(), &m_frameCaptureError);
}

void GstCaptureEngine::setBurstMode(bool on)
{
    Shared& s = *m_shared;
    if (!on) {
        s.burstActive = false;
        m_burstMode = false;
        m_burstOutstanding = 0;
        return;
    }
    if (m_config.burstCount <= 0)
        return;
    m_burstMode = true;
    m_burstOutstanding = m_config.burstCount;
    m_burstCounter = 1;
    s.burstFrames = 0;
    s.burstEvery = std::max(1, m_config.burstInterval);
    s.burstLeft = m_config.burstCount;
    s.burstActive = true;
}

// ---------------------------------------------------------------- recording

bool GstCaptureEngine::startRecording()
{
    if (m_state == CaptureState::Player)
        closePlayer();
    closeRecording();
    const QString file = m_config.recordingFileName;
    if (file.isEmpty() || !QFileInfo(file).absoluteDir().exists()) {
        m_lastError =
            QStringLiteral("The recording file \"%1\" cannot be written: its folder does not exist.")
                .arg(file);
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    // Without a preview the whole pipeline is built before it plays, so the
    // sources negotiate once, with the recording in place.
    const bool fresh = !m_pipeline;
    if (fresh && !buildLive())
        return false;
    if (!buildRecordingBranch()) {
        if (fresh)
            teardownLive();
        return false;
    }
    m_lastSampleTime = 0;
    m_finalCaptured = m_finalDropped = 0;
    m_state = CaptureState::Armed;
    // Queued before the first buffer can queue recordingStarted; dropped if
    // the pipeline then refuses to play (the start is not accepted).
    const int gen = m_recGeneration;
    post([this, gen] {
        if (gen != m_refusedRecGeneration)
            Q_EMIT recordingReadyToStart();
    });
    if (!m_config.extraPreparation)
        linkRecording();
    if (fresh && !playLive()) {
        m_refusedRecGeneration = gen;
        return false;
    }
    m_diskTimer.start();
    return true;
}

bool GstCaptureEngine::recordingFailed(GstElement* bin, const QString& error)
{
    gst_object_unref(bin);
    m_lastError = error;
    qCWarning(lcCapture).noquote() << error;
    return false;
}

bool GstCaptureEngine::buildRecordingBranch()
{
    const CaptureConfig& c = m_config;
    auto rec = std::make_unique<Recording>();
    rec->engine = this;
    rec->generation = ++m_recGeneration;
    rec->file = c.recordingFileName;
    rec->hasVideo = c.compressionType != CompressionType::AudioOnly && m_videoTee;
    rec->hasAudio = c.compressionType != CompressionType::VideoOnly && c.audioRecording && m_audioTee;
    if (!rec->hasVideo && !rec->hasAudio) {
        m_lastError = QStringLiteral("Nothing to record: no video and no audio.");
        return false;
    }
    QString error;
    const QByteArray binName = "orvanta-rec-" + QByteArray::number(rec->generation);
    GstElement* bin = gst_bin_new(binName.constData());
    GstElement* mux = addElement(bin, "avimux", error);
    GstElement* fsink = addElement(bin, "filesink", error);
    if (fsink)
        g_object_set(fsink, "location", QFile::encodeName(rec->file).constData(), "async", FALSE, nullptr);
    if (mux && fsink && !gst_element_link(mux, fsink))
        error = QStringLiteral("The AVI muxer cannot feed the file.");
    const QStringList compressors = CaptureDevices::videoCompressors();
    const bool mjpegChosen = c.compressionMode != CompressionMode::NoCompression &&
                             compressors.value(c.videoCompressor) == QLatin1String("MJPEG");
    const bool deinterlace = c.deinterlacing != Deinterlacing::Disabled;
    const bool passthrough =
        rec->hasVideo && m_sourceIsJpeg && !deinterlace &&
        (mjpegChosen || (c.recordingInNativeFormat && c.compressionMode == CompressionMode::NoCompression));
    if (rec->hasVideo) {
        rec->videoTee = passthrough ? m_jpegTee : m_videoTee;
        GstElement* q = addElement(bin, "queue", error);
        GstElement* deint = deinterlace ? addElement(bin, "deinterlace", error) : nullptr;
        GstElement* rate = addElement(bin, "videorate", error);
        GstElement* conv = passthrough ? nullptr : addElement(bin, "videoconvert", error);
        GstElement* enc = nullptr;
        GstElement* rawCaps = nullptr;
        if (!passthrough && mjpegChosen) {
            enc = addElement(bin, "jpegenc", error);
            if (enc)
                g_object_set(enc, "quality", m_jpegQuality, nullptr);
        } else if (!passthrough) {
            static const QStringList aviRaw{"YUY2", "I420", "UYVY", "BGR", "BGRx", "GRAY8"};
            const QString pix =
                aviRaw.contains(m_sourcePixelFormat) ? m_sourcePixelFormat : QStringLiteral("I420");
            rawCaps = addCaps(bin,
                              gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                  pix.toLatin1().constData(), nullptr),
                              error);
        }
        if (!error.isEmpty())
            return recordingFailed(bin, error);
        g_object_set(q, "leaky", 2, "max-size-buffers", 0, "max-size-bytes", 0, "max-size-time",
                     guint64(3 * GST_SECOND), nullptr);
        if (deint)
            gst_util_set_object_arg(G_OBJECT(deint), "method",
                                    c.deinterlacing == Deinterlacing::HalfSize ? "linear" : "greedyh");
        if (deint)
            gst_util_set_object_arg(G_OBJECT(deint), "mode", "interlaced");
        if (!linkChain({q, deint, rate, conv, enc, rawCaps}))
            error = QStringLiteral("The recording's video chain cannot be linked.");
        GstElement* last = rawCaps ? rawCaps : enc ? enc : conv ? conv : rate;
        GstPtr<GstPad> muxPad(gst_element_request_pad_simple(mux, "video_%u"));
        GstPtr<GstPad> lastSrc(gst_element_get_static_pad(last, "src"));
        if (!muxPad || gst_pad_link(lastSrc.get(), muxPad.get()) != GST_PAD_LINK_OK)
            error = QStringLiteral("The recording's video stream cannot go into the AVI file.");
        GstPtr<GstPad> qsink(gst_element_get_static_pad(q, "sink"));
        rec->videoGhost = gst_ghost_pad_new("video", qsink.get());
        gst_element_add_pad(bin, rec->videoGhost);
        rec->videoQueue = q;
        rec->videorate = rate;
        Recording* r = rec.get();
        addFileTimeProbes(q, r, true);
        GstPtr<GstPad> muxIn(gst_element_get_static_pad(last, "src"));
        gst_pad_add_probe(
            muxIn.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer d) {
                ++static_cast<Recording*>(d)->videoOut;
                return GST_PAD_PROBE_OK;
            },
            r, nullptr);
    }
    if (rec->hasAudio) {
        rec->audioTee = m_audioTee;
        GstElement* q = addElement(bin, "queue", error);
        GstElement* conv = addElement(bin, "audioconvert", error);
        GstElement* caps =
            addCaps(bin,
                    gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels",
                                        G_TYPE_INT, c.audioInputMono ? 1 : 2, nullptr),
                    error);
        if (!error.isEmpty())
            return recordingFailed(bin, error);
        g_object_set(q, "leaky", 2, "max-size-buffers", 0, "max-size-bytes", 0, "max-size-time",
                     guint64(3 * GST_SECOND), nullptr);
        if (!linkChain({q, conv, caps}))
            error = QStringLiteral("The recording's audio chain cannot be linked.");
        GstPtr<GstPad> muxPad(gst_element_request_pad_simple(mux, "audio_%u"));
        GstPtr<GstPad> capsSrc(gst_element_get_static_pad(caps, "src"));
        if (!muxPad || gst_pad_link(capsSrc.get(), muxPad.get()) != GST_PAD_LINK_OK)
            error = QStringLiteral("The recording's audio stream cannot go into the AVI file.");
        GstPtr<GstPad> qsink(gst_element_get_static_pad(q, "sink"));
        rec->audioGhost = gst_ghost_pad_new("audio", qsink.get());
        gst_element_add_pad(bin, rec->audioGhost);
        addFileTimeProbes(q, rec.get(), false);
    }
    if (!error.isEmpty())
        return recordingFailed(bin, error);
    GstPtr<GstPad> fsinkPad(gst_element_get_static_pad(fsink, "sink"));
    gst_pad_add_probe(
        fsinkPad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer d) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
                auto* rr = static_cast<Recording*>(d);
                {
                    std::lock_guard lock(rr->eosMutex);
                    rr->eos = true;
                }
                rr->eosCv.notify_all();
                GstCaptureEngine* engine = rr->engine;
                const int gen = rr->generation;
                engine->m_shared->post([engine, gen] {
                    if (engine->m_rec && engine->m_rec->generation == gen)
                        engine->finishRecording();
                });
            }
            return GST_PAD_PROBE_OK;
        },
        rec.get(), nullptr);
    rec->bin = bin;
    gst_bin_add(GST_BIN(m_pipeline.get()), bin);
    if (!gst_element_sync_state_with_parent(bin)) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
        m_lastError = QStringLiteral("The recording file \"%1\" cannot be opened.").arg(rec->file);
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    m_rec = std::move(rec);
    return true;
}

void GstCaptureEngine::linkRecording()
{
    Recording* rec = m_rec.get();
    if (!rec || rec->linked)
        return;
    auto linkTee = [](GstElement* tee, GstPad* ghost) -> GstPad* {
        GstPad* pad = gst_element_request_pad_simple(tee, "src_%u");
        if (pad && gst_pad_link(pad, ghost) != GST_PAD_LINK_OK) {
            gst_element_release_request_pad(tee, pad);
            gst_object_unref(pad);
            return nullptr;
        }
        return pad;
    };
    if (rec->hasVideo)
        rec->videoTeePad.reset(linkTee(rec->videoTee, rec->videoGhost));
    if (rec->hasAudio)
        rec->audioTeePad.reset(linkTee(rec->audioTee, rec->audioGhost));
    rec->linked = true;
    m_state = CaptureState::Recording;
    qCInfo(lcCapture) << "recording to" << rec->file;
}

void GstCaptureEngine::resumeRecording()
{
    if (m_state == CaptureState::Armed)
        linkRecording();
}

// Buffers entering a recording branch: the file starts with the first buffer
// of either stream and earlier ones are dropped. The file's time is set by an
// offset on the queue's output, which moves the segment instead of the
// buffers: the preview may still share them, and a copy would cost a fresh
// frame allocation every time.
void GstCaptureEngine::addFileTimeProbes(GstElement* queue, Recording* rec, bool video)
{
    GstPtr<GstPad> sink(gst_element_get_static_pad(queue, "sink"));
    (video ? rec->videoQueueSrc : rec->audioQueueSrc).reset(gst_element_get_static_pad(queue, "src"));
    gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_BUFFER,
                      video ? [](GstPad*, GstPadProbeInfo* info, gpointer d) { return static_cast<Recording*>(d)->engine->admitRecordingBuffer(static_cast<Recording*>(d), info, true); }
                            : [](GstPad*, GstPadProbeInfo* info, gpointer d) { return static_cast<Recording*>(d)->engine->admitRecordingBuffer(static_cast<Recording*>(d), info, false); },
                      rec, nullptr);
}

GstPadProbeReturn GstCaptureEngine::admitRecordingBuffer(Recording* rec, GstPadProbeInfo* info, bool video)
{
    GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
    if (video)
        ++rec->videoIn;
    if (!GST_BUFFER_PTS_IS_VALID(b))
        return GST_PAD_PROBE_OK;
    const auto pts = std::int64_t(GST_BUFFER_PTS(b));
    std::int64_t base = -1;
    rec->base.compare_exchange_strong(base, pts);
    base = rec->base.load();
    if (pts < base) {
        if (video)
            ++rec->videoLate;
        return GST_PAD_PROBE_DROP;
    }
    std::atomic<bool>& offsetSet = video ? rec->videoOffsetSet : rec->audioOffsetSet;
    if (!offsetSet.exchange(true))
        gst_pad_set_offset((video ? rec->videoQueueSrc : rec->audioQueueSrc).get(), -base);
    if (video)
        m_lastSampleTime.store((pts - base) / 100, std::memory_order_relaxed);
    else
        ++rec->audioOut;
    if (!rec->startedPosted.exchange(true)) {
        const QString file = rec->file;
        m_shared->post([this, file] { Q_EMIT recordingStarted(file); });
    }
    return GST_PAD_PROBE_OK;
}

void GstCaptureEngine::stopRecording()
{
    Recording* rec = m_rec.get();
    if (!rec || m_state == CaptureState::Finalizing)
        return;
    m_state = CaptureState::Finalizing;
    rec->stopRequestedMs = QDateTime::currentMSecsSinceEpoch();
    // Each branch is cut from its tee when no buffer is in flight, then gets
    // its end-of-stream; the muxer writes the index when both arrived.
    for (auto [teePad, ghost] : {std::pair{rec->videoTeePad.get(), rec->videoGhost},
                                 std::pair{rec->audioTeePad.get(), rec->audioGhost}}) {
        if (teePad)
            gst_pad_add_probe(teePad, GST_PAD_PROBE_TYPE_IDLE, unlinkAndEndBranch, nullptr, nullptr);
        else if (ghost)
            gst_pad_send_event(ghost, gst_event_new_eos());
    }
    const int gen = rec->generation;
    QTimer::singleShot(m_finalizeTimeoutMs, this, [this, gen] {
        if (m_rec && m_rec->generation == gen) {
            qCWarning(lcCapture) << "recording did not close in time:" << m_rec->file;
            finishRecording();
        }
    });
}

void GstCaptureEngine::closeRecording()
{
    if (m_rec && m_state != CaptureState::Finalizing)
        stopRecording();
    waitFinalized();
}

void GstCaptureEngine::waitFinalized()
{
    Recording* rec = m_rec.get();
    if (!rec || m_state != CaptureState::Finalizing)
        return;
    const qint64 left =
        std::max<qint64>(0, rec->stopRequestedMs + m_finalizeTimeoutMs - QDateTime::currentMSecsSinceEpoch());
    {
        std::unique_lock lock(rec->eosMutex);
        rec->eosCv.wait_for(lock, std::chrono::milliseconds(left), [rec] { return rec->eos; });
    }
    finishRecording();
}

void GstCaptureEngine::finishRecording()
{
    std::unique_ptr<Recording> rec = std::move(m_rec);
    if (!rec)
        return;
    m_diskTimer.stop();
    for (auto [tee, pad] : {std::pair{rec->videoTee, rec->videoTeePad.get()},
                            std::pair{rec->audioTee, rec->audioTeePad.get()}}) {
        if (!pad)
            continue;
        if (GstPtr<GstPad> peer{gst_pad_get_peer(pad)})
            gst_pad_unlink(pad, peer.get());
        gst_element_release_request_pad(tee, pad);
    }
    {
        std::lock_guard lock(rec->eosMutex);
        if (rec->eos)
            rec->inFlightAllowance = 0; // everything was pushed out
    }
    const std::int64_t dropped = droppedOf(*rec);
    gst_element_set_state(rec->bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline.get()), rec->bin);
    m_finalCaptured = rec->videoOut;
    m_finalDropped = dropped;
    bool eos;
    {
        std::lock_guard lock(rec->eosMutex);
        eos = rec->eos;
    }
    const bool data = rec->hasVideo ? rec->videoOut > 0 : rec->audioOut > 0;
    const bool ok = eos && !rec->failed && data && aviLooksValid(rec->file, rec->hasVideo);
    qCInfo(lcCapture) << "recording closed:" << rec->file << "ok" << ok << "frames" << rec->videoOut << "eos"
                      << eos;
    const QString file = rec->file;
    post([this, file, ok] { Q_EMIT recordingCompleted(file, ok); });
    m_state = m_pipeline ? CaptureState::Preview : CaptureState::Down;
    if (m_tearDownAfterRecording)
        teardownLive();
}

void GstCaptureEngine::checkDiskSpace()
{
    if (!m_rec || m_rec->diskFullReported)
        return;
    struct statvfs st {};
    const QByteArray folder = QFile::encodeName(QFileInfo(m_rec->file).absolutePath());
    if (::statvfs(folder.constData(), &st) != 0)
        return;
    const std::int64_t freeBytes = std::int64_t(st.f_bavail) * std::int64_t(st.f_frsize);
    if (freeBytes < m_config.diskNearFullBytes) {
        m_rec->diskFullReported = true;
        qCWarning(lcCapture) << "disk near full:" << freeBytes << "bytes left";
        Q_EMIT diskFull();
    }
}

double GstCaptureEngine::currentFrameRate() const
{
    if (m_player)
        return m_player->fps;
    if (!m_videoTee)
        return 0;
    GstPtr<GstPad> pad(gst_element_get_static_pad(m_videoTee, "sink"));
    GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
    int n = 0, d = 1;
    if (!caps || !gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &n, &d) ||
        d == 0)
        return 0;
    return double(n) / d;
}

QSize GstCaptureEngine::videoSize() const
{
    const QImage f = m_shared->frames.latest();
    return f.size();
}

std::int64_t GstCaptureEngine::recordedSizeKB() const
{
    if (!m_rec)
        return 0;
    return QFileInfo(m_rec->file).size() / 1000;
}

std::int64_t GstCaptureEngine::framesCaptured() const
{
    return m_rec ? m_rec->videoOut.load() : m_finalCaptured;
}

std::int64_t GstCaptureEngine::framesDropped() const
{
    return m_rec ? droppedOf(*m_rec) : m_finalDropped;
}

// Frames that reached the recording but not the file: lost by the queue (the
// encoder fell behind) and dropped by the rate adjustment.
std::int64_t GstCaptureEngine::droppedOf(const Recording& rec)
{
    if (!rec.hasVideo)
        return 0;
    guint level = 0;
    guint64 rateDrops = 0;
    if (rec.videoQueue)
        g_object_get(rec.videoQueue, "current-level-buffers", &level, nullptr);
    if (rec.videorate)
        g_object_get(rec.videorate, "drop", &rateDrops, nullptr);
    // Buffers between the queue and the muxer are in flight, not lost.
    const std::int64_t lost = rec.videoIn - rec.videoLate - rec.videoOut - std::int64_t(level) -
                              std::int64_t(rec.inFlightAllowance);
    return std::max<std::int64_t>(0, lost) + std::int64_t(rateDrops);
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
        const QString text =
            QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))),
                                         QString::fromUtf8(err ? err->message : "error"));
        qCWarning(lcCapture).noquote() << "error" << text << (debug ? debug : "");
        const bool inRec = inRecordingBin(GST_MESSAGE_SRC(msg));
        g_clear_error(&err);
        g_free(debug);
        m_shared->post([this, generation, player, inRec, noSpace, text] {
            onPipelineError(generation, player, inRec, noSpace, text);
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
        if (player)
            m_shared->post([this, generation] { onPlayerEos(generation); });
        break;
    default:
        break;
    }
}

void GstCaptureEngine::onPipelineError(int generation, bool player, bool inRecording, bool noSpace,
                                       const QString& text)
{
    if (player) {
        if (!m_player || generation != m_player->generation)
            return;
        m_lastError = text;
        closePlayer();
        Q_EMIT errorOccurred(text);
        Q_EMIT playerEnded(false);
        return;
    }
    if (generation != m_liveGeneration || !m_pipeline)
        return;
    m_lastError = text;
    Q_EMIT errorOccurred(text);
    if (inRecording) {
        if (m_rec) {
            m_rec->failed = true;
            if (noSpace && !m_rec->diskFullReported) {
                m_rec->diskFullReported = true;
                Q_EMIT diskFull();
            }
            finishRecording();
        }
        return;
    }
    if (m_rec) {
        // The source is gone: close the file with what was written.
        m_tearDownAfterRecording = true;
        stopRecording();
        return;
    }
    teardownLive();
}

// ---------------------------------------------------------------- settings that act

void GstCaptureEngine::setDeinterlacing(Deinterlacing d)
{
    CaptureEngine::setDeinterlacing(d);
    if (m_player && m_player->deinterlace)
        gst_util_set_object_arg(G_OBJECT(m_player->deinterlace), "mode",
                                d == Deinterlacing::Disabled ? "disabled" : "interlaced");
}

void GstCaptureEngine::setVuMeter(VuMeterMode m)
{
    CaptureEngine::setVuMeter(m);
    const bool on = m != VuMeterMode::Disabled;
    m_shared->levelsOn = on;
    if (m_level)
        g_object_set(m_level, "post-messages", on, nullptr);
}

bool GstCaptureEngine::compressorSettings(CompressorSettings& out) const
{
    const QString name = CaptureDevices::videoCompressors().value(m_config.videoCompressor);
    if (name.isEmpty())
        return false;
    out = CompressorSettings{};
    if (name == QLatin1String("MJPEG")) {
        out.supportsQuality = true;
        out.quality = m_jpegQuality / 100.0;
    }
    return true;
}

bool GstCaptureEngine::setCompressorSettings(const CompressorSettings& in)
{
    const QString name = CaptureDevices::videoCompressors().value(m_config.videoCompressor);
    if (name != QLatin1String("MJPEG"))
        return false;
    m_jpegQuality = in.quality < 0 ? 85 : std::clamp(int(std::lround(in.quality * 100)), 1, 100);
    return true;
}

// ---------------------------------------------------------------- camera control

bool GstCaptureEngine::hasCameraControl() const
{
    const QString path = videoDevicePath();
    V4l2Controls::Range r;
    return !path.isEmpty() && (V4l2Controls::query(path, V4L2_CID_PAN_ABSOLUTE, r) ||
                               V4l2Controls::query(path, V4L2_CID_PAN_RELATIVE, r) ||
                               V4l2Controls::query(path, V4L2_CID_TILT_ABSOLUTE, r) ||
                               V4l2Controls::query(path, V4L2_CID_ZOOM_ABSOLUTE, r));
}

bool GstCaptureEngine::cameraPanTilt(int dx, int dy, bool relative)
{
    const QString path = videoDevicePath();
    if (path.isEmpty())
        return false;
    bool ok = true;
    auto move = [&](int delta, unsigned relId, unsigned absId) {
        V4l2Controls::Range r;
        if (!relative) {
            if (V4l2Controls::query(path, absId, r))
                ok = V4l2Controls::set(path, absId, std::clamp(delta, r.min, r.max)) && ok;
            else
                ok = false;
            return;
        }
        if (delta == 0)
            return;
        if (V4l2Controls::query(path, relId, r)) {
            ok = V4l2Controls::set(path, relId, delta * std::max(1, r.step)) && ok;
        } else if (V4l2Controls::query(path, absId, r)) {
            int cur = r.def;
            V4l2Controls::get(path, absId, cur);
            ok =
                V4l2Controls::set(path, absId, std::clamp(cur + delta * std::max(1, r.step), r.min, r.max)) &&
                ok;
        } else {
            ok = false;
        }
    };
    move(dx, V4L2_CID_PAN_RELATIVE, V4L2_CID_PAN_ABSOLUTE);
    move(dy, V4L2_CID_TILT_RELATIVE, V4L2_CID_TILT_ABSOLUTE);
    return ok;
}

bool GstCaptureEngine::cameraControlGet(CameraControlProperty p, int& value, int& min, int& max, int& step,
                                        int& def) const
{
    const QString path = videoDevicePath();
    const unsigned id = v4l2ControlId(p);
    V4l2Controls::Range r;
    if (path.isEmpty() || !id || !V4l2Controls::query(path, id, r) || !V4l2Controls::get(path, id, value))
        return false;
    min = r.min;
    max = r.max;
    step = r.step;
    def = r.def;
    return true;
}

bool GstCaptureEngine::cameraControlSet(CameraControlProperty p, int value, bool setDefault)
{
    const QString path = videoDevicePath();
    const unsigned id = v4l2ControlId(p);
    V4l2Controls::Range r;
    if (path.isEmpty() || !id || !V4l2Controls::query(path, id, r))
        return false;
    return V4l2Controls::set(path, id, setDefault ? r.def : std::clamp(value, r.min, r.max));
}

bool GstCaptureEngine::showDeviceDialog(int kind, QWidget* parent)
{
    if (kind != 0)
        return false;
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d && V4l2Controls::showDialog(d->devicePath, d->name, parent);
}

// ---------------------------------------------------------------- player

bool GstCaptureEngine::openPlayer()
{
    return openPlayerImpl(true, 0, 0);
}

bool GstCaptureEngine::openPlayerAtFramePositions(std::int64_t startFrame, std::int64_t stopFrame)
{
    return openPlayerImpl(true, startFrame, stopFrame);
}

bool GstCaptureEngine::openPlayerAtTimePositions(std::int64_t start, std::int64_t stop)
{
    return openPlayerImpl(false, start, stop);
}

bool GstCaptureEngine::openPlayerImpl(bool frames, std::int64_t a, std::int64_t b)
{
    closeRecording();
    teardownLive();
    closePlayer();
    const QString file = m_config.playerFileName;
    // The name's own bytes: a clip need not have a UTF-8 name.
    const std::string path = ZqPathFromQString(file);
    struct stat st {};
    if (file.isEmpty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_lastError = QStringLiteral("The video file \"%1\" does not exist.").arg(file);
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    QString error;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstElement* asink = m_playerAudioOutput ? gst_element_factory_make("autoaudiosink", nullptr) : nullptr;
    if (!asink)
        asink = gst_element_factory_make("fakesink", nullptr);
    GstElement* deint = gst_element_factory_make("deinterlace", nullptr);
    const char* missing = !playbin ? "playbin" : !sink ? "appsink" : !asink ? "fakesink" : nullptr;
    if (missing) {
        for (GstElement* e : {playbin, sink, asink, deint})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        m_lastError = QStringLiteral("The GStreamer element \"%1\" is missing (install its plugin).")
                          .arg(QLatin1String(missing));
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    GError* uriError = nullptr;
    GCharPtr uri(gst_filename_to_uri(path.c_str(), &uriError));
    g_clear_error(&uriError);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    callbacks.new_preroll = onNewPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(asink), "sync"))
        g_object_set(asink, "sync", TRUE, nullptr);
    g_object_set(playbin, "uri", uri.get(), "video-sink", sink, "audio-sink", asink, nullptr);
    if (deint) {
        gst_util_set_object_arg(G_OBJECT(deint), "mode",
                                m_config.deinterlacing == Deinterlacing::Disabled ? "disabled"
                                                                                  : "interlaced");
        g_object_set(playbin, "video-filter", deint, nullptr);
    }
    auto pl = std::make_unique<Player>();
    pl->playbin.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    pl->appsink = sink;
    pl->deinterlace = deint;
    pl->generation = ++m_playerGeneration;
    pl->rangeInFrames = frames;
    pl->rangeA = a;
    pl->rangeB = b;
    m_player = std::move(pl);
    m_shared->frames.reset();
    m_shared->firstFrameSeen = true;
    installBusHandler(playbin, this, m_player->generation, true);
    m_state = CaptureState::Player;
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        m_lastError = QStringLiteral("The video file \"%1\" cannot be played.").arg(file);
        qCWarning(lcCapture).noquote() << m_lastError;
        closePlayer();
        return false;
    }
    return true;
}

void GstCaptureEngine::onPlayerAsyncDone(int generation)
{
    Player* pl = m_player.get();
    if (!pl || pl->generation != generation)
        return;
    if (pl->phase == Player::Phase::Opening) {
        gint64 dur = 0;
        if (gst_element_query_duration(pl->playbin.get(), GST_FORMAT_TIME, &dur))
            pl->durationNs = dur;
        GstPtr<GstPad> pad(gst_element_get_static_pad(pl->appsink, "sink"));
        GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
        int n = 0, d = 1;
        if (caps && gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &n, &d) &&
            n > 0 && d > 0)
            pl->fps = double(n) / d;
        else
            pl->fps = 25;
        if (pl->rangeInFrames) {
            pl->startNs = pl->rangeA > 1 ? std::int64_t((pl->rangeA - 1) * 1e9 / pl->fps) : 0;
            pl->stopNs = pl->rangeB > 0 ? std::int64_t(pl->rangeB * 1e9 / pl->fps) : -1;
        } else {
            pl->startNs = std::max<std::int64_t>(0, pl->rangeA) * 100;
            pl->stopNs = pl->rangeB > 0 ? pl->rangeB * 100 : -1;
        }
        if (pl->startNs > 0 || pl->stopNs > 0) {
            pl->phase = Player::Phase::SeekingRange;
            playerSeek(pl->startNs, pl->stopNs, false);
            return;
        }
    } else if (pl->phase != Player::Phase::SeekingRange) {
        if (pl->seekTargetFrame >= 0) {
            pl->seekTargetFrame = -1;
            emitPlayerPosition();
        }
        return;
    }
    pl->phase = Player::Phase::Ready;
    qCInfo(lcCapture) << "player opened" << m_config.playerFileName << "frames" << playerFrameCount();
    Q_EMIT playerOpened();
    emitPlayerPosition();
    if (m_config.autoStartPlayer && m_player && m_player->generation == generation)
        runPlayer();
}

void GstCaptureEngine::onPlayerEos(int generation)
{
    Player* pl = m_player.get();
    if (!pl || pl->generation != generation)
        return;
    pl->ended = true;
    pl->playing = false;
    // A seek after the end shows its frame instead of playing on.
    gst_element_set_state(pl->playbin.get(), GST_STATE_PAUSED);
    m_positionTimer.stop();
    emitPlayerPosition();
    Q_EMIT playerEnded(true);
}

void GstCaptureEngine::playerSeek(std::int64_t startNs, std::int64_t stopNs, bool keepStop)
{
    Player* pl = m_player.get();
    gst_element_seek(pl->playbin.get(), 1.0, GST_FORMAT_TIME,
                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, startNs,
                     keepStop ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                     keepStop ? GST_CLOCK_TIME_NONE : (stopNs > 0 ? stopNs : GST_CLOCK_TIME_NONE));
}

void GstCaptureEngine::runPlayer()
{
    Player* pl = m_player.get();
    if (!pl || pl->phase != Player::Phase::Ready)
        return;
    if (pl->ended) {
        pl->ended = false;
        playerSeek(pl->startNs, pl->stopNs, true);
    }
    pl->playing = true;
    gst_element_set_state(pl->playbin.get(), GST_STATE_PLAYING);
    m_positionTimer.start();
}

void GstCaptureEngine::stopPlayer()
{
    Player* pl = m_player.get();
    if (!pl)
        return;
    pl->playing = false;
    gst_element_set_state(pl->playbin.get(), GST_STATE_PAUSED);
    m_positionTimer.stop();
    post([this] { emitPlayerPosition(); });
}

void GstCaptureEngine::closePlayer()
{
    std::unique_ptr<Player> pl = std::move(m_player);
    m_positionTimer.stop();
    m_lastReportedPosition = -1;
    if (!pl)
        return;
    gst_element_set_state(pl->playbin.get(), GST_STATE_NULL);
    removeBusHandler(pl->playbin.get());
    m_shared->frames.reset();
    if (m_state == CaptureState::Player)
        m_state = CaptureState::Down;
}

std::int64_t GstCaptureEngine::playerFrameCount() const
{
    const Player* pl = m_player.get();
    if (!pl || pl->fps <= 0)
        return 0;
    return std::llround(pl->durationNs / 1e9 * pl->fps);
}

std::int64_t GstCaptureEngine::playerDuration() const
{
    return m_player ? m_player->durationNs / 100 : 0;
}

std::int64_t GstCaptureEngine::playerFramePosition() const
{
    const Player* pl = m_player.get();
    if (!pl || pl->phase == Player::Phase::Opening)
        return 0;
    if (pl->seekTargetFrame >= 0)
        return pl->seekTargetFrame;
    const std::int64_t count = playerFrameCount();
    gint64 pos = 0;
    if (pl->ended)
        pos =
            (pl->stopNs > 0 ? pl->stopNs : pl->durationNs) - gint64(0.5e9 / pl->fps); // the last frame shown
    else if (!gst_element_query_position(pl->playbin.get(), GST_FORMAT_TIME, &pos))
        return 0;
    const std::int64_t frame = std::int64_t(std::floor(pos / 1e9 * pl->fps + 1e-3)) + 1;
    return std::clamp<std::int64_t>(frame, 1, std::max<std::int64_t>(1, count));
}

void GstCaptureEngine::setPlayerFramePosition(std::int64_t frame)
{
    Player* pl = m_player.get();
    if (!pl || pl->phase != Player::Phase::Ready || frame < 1)
        return;
    frame = std::min(frame, std::max<std::int64_t>(1, playerFrameCount()));
    pl->seekTargetFrame = frame;
    pl->ended = false;
    const std::int64_t targetNs = std::int64_t((frame - 1) * 1e9 / pl->fps);
    if (pl->stopNs > 0 && targetNs >= pl->stopNs) {
        // A position past the end of the opened range leaves the range.
        pl->stopNs = -1;
        playerSeek(targetNs, -1, false);
        return;
    }
    playerSeek(targetNs, -1, true);
}

void GstCaptureEngine::emitPlayerPosition()
{
    if (!m_player)
        return;
    const std::int64_t pos = playerFramePosition();
    if (pos == m_lastReportedPosition)
        return;
    m_lastReportedPosition = pos;
    Q_EMIT playerPosition(pos);
}

} // namespace orvanta::capture
