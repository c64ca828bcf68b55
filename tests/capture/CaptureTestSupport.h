#pragma once

#include "platform/capture/GstCaptureEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace orvanta::capture::test {

// The first GStreamer element of names that is not installed, or empty.
QString missingElement(const QStringList& names);

// What a demuxer finds in a media file.
struct MediaInfo {
    bool ok = false;
    double seconds = 0;
    int videoStreams = 0;
    int audioStreams = 0;
    QString videoCaps;
    int width = 0;
    int height = 0;
};
MediaInfo inspectMedia(const QString& file);

// How long each stream of a closed AVI plays, from its stream headers; -1
// for a stream it lacks.
struct StreamSeconds {
    double video = -1;
    double audio = -1;
};
StreamSeconds streamSeconds(const QString& file);

// An engine on the built-in test pattern (320x240 I420) and test tone,
// player sound off, ready to start.
std::unique_ptr<GstCaptureEngine> makeTestEngine();

// Records about seconds of the test pattern and tone into file with a test
// engine and gives the closed file's bytes (empty when it failed).
QByteArray recordTestTake(const QString& file, double seconds);
// A closed take as a crash leaves it: the headers the muxer wrote at the
// start (sizes and counts of an empty file) and no index.
QByteArray asCrashedTake(const QByteArray& whole);
// Whether text says take was recovered with about the seconds it was
// recorded for: a test take stops once past them, a little later on a busy
// machine, which may also have dropped a few of its frames.
bool RecoveredAbout(const QString& text, const QString& take, double seconds);
// A little-endian 32-bit field of a file's bytes.
std::uint32_t le32(const QByteArray& b, qsizetype at);
void putLe32(QByteArray& b, qsizetype at, std::uint32_t v);

} // namespace orvanta::capture::test

#define ORVANTA_REQUIRE_ELEMENTS(...)                                                                        \
    do {                                                                                                     \
        const QString missing_ = orvanta::capture::test::missingElement(QStringList{__VA_ARGS__});           \
        if (!missing_.isEmpty())                                                                             \
            GTEST_SKIP() << "GStreamer element missing: " << missing_.toStdString();                         \
    } while (0)
