/*
 * Builds the lists of cameras and microphones that the user chooses from. refresh() asks
 * GStreamer's device monitor, and the helpers in the unnamed namespace turn each device's caps
 * into plain VideoFormat and AudioFormat entries and read the input names from its V4L2 node. The
 * result is sorted by name and the built-in test devices are put at the end, so an index means
 * something only until the next refresh(). The compressor lists depend on the installed GStreamer
 * elements rather than on the devices.
 */
#include "platform/capture/CaptureDevices.h"

#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstPtr.h"

#include <gst/gst.h>

#include <QCollator>

#include <algorithm>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orvanta::capture {

// Callers that arrive together wait in call_once until the first one is done. The check inside
// covers a process in which gst_init has already run.
void ensureGstInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

QString VideoFormat::label() const
{
    // A zero denominator shows as 0 fps instead of dividing by it. Four significant digits suit
    // the NTSC rates: 30000/1001 is 29.97003 and prints as 29.97.
    const double fps = fpsDen > 0 ? double(fpsNum) / fpsDen : 0;
    return QStringLiteral("%1x%2 %3 (%4 fps)").arg(width).arg(height).arg(pixelFormat).arg(fps, 0, 'g', 4);
}

QString AudioFormat::label() const
{
    return QStringLiteral("%1 Hz, 16 bit, %2")
        .arg(rate)
        .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
}

QString CaptureDevices::testPatternName()
{
    return QStringLiteral("Test Pattern (built-in)");
}
QString CaptureDevices::testToneName()
{
    return QStringLiteral("Test Tone (built-in)");
}

bool CaptureDevices::elementAvailable(const char* factory)
{
    // The lookup needs the plugin registry, which gst_init loads, so the initialisation must come
    // first.
    ensureGstInit();
    GstPtr<GstElementFactory> f(gst_element_factory_find(factory));
    return f != nullptr;
}

QStringList CaptureDevices::videoCompressors()
{
    // Uncompressed is at index 0 on every system; MJPEG follows at index 1 only where the jpegenc
    // element is installed.
    QStringList list{QStringLiteral("Uncompressed")};
    if (elementAvailable("jpegenc"))
        list << QStringLiteral("MJPEG");
    return list;
}

QStringList CaptureDevices::audioCompressors()
{
    return {QStringLiteral("PCM")};
}

// Gives null for an index outside the list, such as -1 for no choice. The pointer leads into
// m_video, so it must not be kept across a refresh(), which clears that list.
const VideoDeviceEntry* CaptureDevices::videoAt(int index) const
{
    return index >= 0 && index < m_video.size() ? &m_video[index] : nullptr;
}

const AudioDeviceEntry* CaptureDevices::audioAt(int index) const
{
    return index >= 0 && index < m_audio.size() ? &m_audio[index] : nullptr;
}

namespace {

// Highest rate of a fixed, listed or ranged framerate field.
bool bestFramerate(const GValue* v, int& num, int& den)
{
    if (!v)
        return false;
    if (GST_VALUE_HOLDS_FRACTION(v)) {
        num = gst_value_get_fraction_numerator(v);
        den = gst_value_get_fraction_denominator(v);
        return den > 0;
    }
    // Each entry is judged by a call to this same function, and found guards the first comparison
    // because num and den may hold the caller's defaults. With 15/1, 30/1 and 30000/1001 the
    // result is 30/1. A list without a usable rate leaves num and den as they were.
    if (GST_VALUE_HOLDS_LIST(v)) {
        bool found = false;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            int n = 0, d = 1;
            if (bestFramerate(gst_value_list_get_value(v, i), n, d) &&
                (!found || double(n) / d > double(num) / den)) {
                num = n;
                den = d;
                found = true;
            }
        }
        return found;
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        const GValue* max = gst_value_get_fraction_range_max(v);
        num = gst_value_get_fraction_numerator(max);
        den = gst_value_get_fraction_denominator(max);
        // A range ending at exactly 60/1 keeps 60, but one ending at 2147483647/1 only says that
        // there is no real limit, and becomes 30/1.
        if (den > 0 && double(num) / den > 60) { // open ranges: settle for 30
            num = 30;
            den = 1;
        }
        return den > 0;
    }
    return false;
}

// Caps hold a field as a single string or as a list of them, so lists are flattened by recursion.
// A missing field or another type gives an empty list.
QStringList stringsOf(const GValue* v)
{
    QStringList out;
    if (!v)
        return out;
    if (G_VALUE_HOLDS_STRING(v))
        out << QString::fromUtf8(g_value_get_string(v));
    else if (GST_VALUE_HOLDS_LIST(v))
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            out << stringsOf(gst_value_list_get_value(v, i));
    return out;
}

QList<VideoFormat> videoFormatsOf(GstCaps* caps)
{
    QList<VideoFormat> out;
    if (!caps)
        return out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        int w = 0, h = 0;
        // This succeeds only for fixed integers; a structure that gives its size as a range is
        // skipped, as no single format can be listed for it.
        if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h))
            continue;
        VideoFormat f;
        f.width = w;
        f.height = h;
        // The result may be ignored: without a framerate field the 30/1 that VideoFormat starts
        // with stays.
        bestFramerate(gst_structure_get_value(s, "framerate"), f.fpsNum, f.fpsDen);
        QStringList pix;
        if (gst_structure_has_name(s, "image/jpeg"))
            pix << QStringLiteral("MJPG");
        else if (gst_structure_has_name(s, "video/x-raw"))
            pix = stringsOf(gst_structure_get_value(s, "format"));
        for (const QString& p : pix) {
            f.pixelFormat = p;
            // The frame rate is not compared, so of two entries with the same size and pixel
            // format the first in the caps stays, with its rate.
            const bool dup = std::any_of(out.begin(), out.end(), [&](const VideoFormat& o) {
                return o.width == f.width && o.height == f.height && o.pixelFormat == f.pixelFormat;
            });
            if (!dup)
                out << f;
        }
    }
    // Sorted by pixel count, then by format name: 640x480 (307200) comes before 1280x720 (921600),
    // and at one size I420 comes before MJPG. The choice of format is an index into this order.
    std::stable_sort(out.begin(), out.end(), [](const VideoFormat& a, const VideoFormat& b) {
        if (a.width * a.height != b.width * b.height)
            return a.width * a.height < b.width * b.height;
        return a.pixelFormat < b.pixelFormat;
    });
    return out;
}

QList<AudioFormat> audioFormatsOf(GstCaps* caps)
{
    QList<AudioFormat> out;
    if (caps) {
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const GstStructure* s = gst_caps_get_structure(caps, i);
            int rate = 0, ch = 0;
            // Rates or channel counts given as ranges fail here, and layouts of more than two
            // channels are left out. If nothing remains, the usual formats below take their place.
            if (gst_structure_get_int(s, "rate", &rate) && gst_structure_get_int(s, "channels", &ch) &&
                ch <= 2) {
                AudioFormat f{rate, ch};
                if (std::none_of(out.begin(), out.end(),
                                 [&](const AudioFormat& o) { return o.rate == rate && o.channels == ch; }))
                    out << f;
            }
        }
    }
    if (out.isEmpty()) // devices that accept any rate: offer the usual ones
        out = {{48000, 2}, {44100, 2}, {48000, 1}, {22050, 1}};
    return out;
}

QStringList v4l2Inputs(const QString& path)
{
    QStringList out;
    if (path.isEmpty())
        return out;
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return out;
    // The driver refuses the first index past its last input, which ends the loop; the bound of 64
    // holds should it never refuse. Stopping at the first refusal leaves no gaps, so a position in
    // the list is also the V4L2 input index.
    for (unsigned i = 0; i < 64; ++i) {
        v4l2_input in{};
        in.index = i;
        if (::ioctl(fd, VIDIOC_ENUMINPUT, &in) != 0)
            break;
        out << QString::fromUtf8(reinterpret_cast<const char*>(in.name));
    }
    ::close(fd);
    return out;
}

QString deviceProperty(GstDevice* device, const char* key)
{
    GstStructure* props = gst_device_get_properties(device);
    if (!props)
        return {};
    // The string belongs to props, so it is copied before the structure is freed.
    QString value;
    if (const gchar* v = gst_structure_get_string(props, key))
        value = QString::fromUtf8(v);
    gst_structure_free(props);
    return value;
}

QString deviceName(GstDevice* device)
{
    GCharPtr name(gst_device_get_display_name(device));
    return QString::fromUtf8(name ? name.get() : "");
}

} // namespace

void CaptureDevices::refresh()
{
    ensureGstInit();
    m_video.clear();
    m_audio.clear();

    GstPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor.get(), "Audio/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor.get());
    for (GList* l = devices; l; l = l->next) {
        auto* dev = GST_DEVICE(l->data);
        // The entry takes a reference of its own, because the one held by the list goes away with
        // g_list_free_full below.
        std::shared_ptr<GstDevice> shared = gstShared(GST_DEVICE(gst_object_ref(dev)));
        GstCapsPtr caps(gst_device_get_caps(dev));
        if (gst_device_has_classes(dev, "Video/Source")) {
            VideoDeviceEntry e;
            e.name = deviceName(dev);
            e.device = shared;
            // Which key holds the node depends on the provider that found the device. With neither
            // set the path stays empty, and v4l2Inputs() then opens nothing.
            e.devicePath = deviceProperty(dev, "api.v4l2.path");
            if (e.devicePath.isEmpty())
                e.devicePath = deviceProperty(dev, "device.path");
            e.inputs = v4l2Inputs(e.devicePath);
            e.formats = videoFormatsOf(caps.get());
            for (const VideoFormat& f : e.formats)
                if (!e.subtypes.contains(f.pixelFormat))
                    e.subtypes << f.pixelFormat;
            m_video << e;
        } else if (gst_device_has_classes(dev, "Audio/Source")) {
            AudioDeviceEntry e;
            e.name = deviceName(dev);
            e.device = shared;
            e.formats = audioFormatsOf(caps.get());
            m_audio << e;
        }
    }
    g_list_free_full(devices, gst_object_unref);

    // Numeric mode puts "Camera 2" before "Camera 10", where a plain comparison would turn them
    // round.
    QCollator collator;
    collator.setNumericMode(true);
    std::stable_sort(m_video.begin(), m_video.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
    std::stable_sort(m_audio.begin(), m_audio.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });

    // Added after the sorting so that the test devices stay last whatever the others are called.
    // Neither list is therefore empty after a refresh. Four sizes in two pixel formats make eight
    // entries.
    VideoDeviceEntry pattern;
    pattern.name = testPatternName();
    pattern.testPattern = true;
    for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}})
        for (const char* pix : {"I420", "YUY2"})
            pattern.formats << VideoFormat{QString::fromLatin1(pix), w, h, 30, 1};
    pattern.subtypes = {QStringLiteral("I420"), QStringLiteral("YUY2")};
    m_video << pattern;

    AudioDeviceEntry tone;
    tone.name = testToneName();
    tone.testTone = true;
    tone.formats = {{48000, 2}, {44100, 2}, {48000, 1}, {22050, 1}};
    m_audio << tone;

    m_refreshed = true;
    qCInfo(lcCapture) << "devices:" << m_video.size() << "video," << m_audio.size() << "audio";
}

} // namespace orvanta::capture
