#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace orvanta::capture {

struct VideoFormat {
    QString pixelFormat; // "I420", "YUY2", "MJPG", ...
    int width = 0;
    int height = 0;
    int fpsNum = 30;
    int fpsDen = 1;
    bool isJpeg() const { return pixelFormat == QLatin1String("MJPG"); }
    QString label() const;
};

struct AudioFormat {
    int rate = 48000;
    int channels = 2;
    QString label() const;
};

struct VideoDeviceEntry {
    QString name;
    QString devicePath; // V4L2 node; empty for the test pattern
    bool testPattern = false;
    std::shared_ptr<GstDevice> device;
    QStringList inputs;
    QList<VideoFormat> formats;
    QStringList subtypes;
};

struct AudioDeviceEntry {
    QString name;
    bool testTone = false;
    std::shared_ptr<GstDevice> device;
    QStringList inputs;
    QList<AudioFormat> formats;
};

// The devices GStreamer's device monitor sees, sorted by name, followed by the
// two built-in test devices.
class CaptureDevices {
public:
    static QString testPatternName();
    static QString testToneName();

    // Asks the device monitor again; probes hardware, so call it only when asked.
    void refresh();
    const QList<VideoDeviceEntry>& video() const { return m_video; }
    const QList<AudioDeviceEntry>& audio() const { return m_audio; }
    const VideoDeviceEntry* videoAt(int index) const;
    const AudioDeviceEntry* audioAt(int index) const;

    static QStringList videoCompressors();
    static QStringList audioCompressors();
    static bool elementAvailable(const char* factory);

private:
    QList<VideoDeviceEntry> m_video;
    QList<AudioDeviceEntry> m_audio;
    bool m_refreshed = false;
    friend class GstCaptureEngine;
};

} // namespace orvanta::capture
