#pragma once

#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until done() (looked at every pollMs; 20 ms is how
// the engine benchmark polls) or the time-out.
inline bool waitFor(const std::function<bool()>& done, int ms, int pollMs = 20)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(pollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// The engine on the built-in test pattern in format and the test tone,
// recording MJPEG on the fly.
inline void setUpTestDevices(orvanta::capture::GstCaptureEngine& engine, const QString& format)
{
    using orvanta::capture::CaptureDevices;
    engine.refreshDeviceLists();
    engine.setVideoDevice(int(engine.videoDevices().indexOf(CaptureDevices::testPatternName())));
    engine.setVideoFormat(int(engine.videoFormats().indexOf(format)));
    engine.setAudioDevice(int(engine.audioDevices().indexOf(CaptureDevices::testToneName())));
    engine.setAudioFormat(0);
    engine.setVideoCompressor(int(engine.videoCompressors().indexOf(QStringLiteral("MJPEG"))));
    engine.setCompressionMode(orvanta::capture::CompressionMode::OnTheFly);
}
