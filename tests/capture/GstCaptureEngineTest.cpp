/*
 * Runs the GStreamer capture engine end to end on test picture and tone sources: preview,
 * recording, frame capture, bursts, level meter and player. A typical test builds an engine,
 * starts a take or a preview, lets the Qt event loop deliver the engine's signals while it polls
 * with a timeout, and then reads the resulting file back. What is checked straight after a call
 * must hold before the loop runs; the rest is waited for. Failures are brought about from outside,
 * by posting errors on the live pipeline, arming write faults, freezing a drive or holding a
 * pipeline's state lock.
 */
#include "tests/capture/CaptureTestSupport.h"

#include "foundation/ZqWriteFaults.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/VideoView.h"
#include "tests/support/FreezableDrive.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <QWidget>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const QStringList kLiveElements{"videotestsrc", "audiotestsrc", "appsink",      "tee",
                                "queue",        "videoconvert", "audioconvert", "audioresample",
                                "volume",       "level",        "fakesink"};
const QStringList kRecordElements{"avimux", "filesink", "videorate", "avidemux"};

// Decodes the bytes as UTF-8, so it suits the plain names used here but not a path with other
// bytes in it; the test with such a folder uses ZqPathToQString instead.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Records the order of the recording events of one engine.
struct RecordingEvents {
    // The lambdas hold this, so an instance must stay where it was built and must not be copied or
    // moved once it is connected. The engine is the context object, which ends the connections
    // with the engine.
    explicit RecordingEvents(CaptureEngine& e)
    {
        QObject::connect(&e, &CaptureEngine::recordingReadyToStart, &e, [this] { order << "ready"; });
        QObject::connect(&e, &CaptureEngine::recordingStarted, &e,
                         [this](const QString&) { order << "started"; });
        QObject::connect(&e, &CaptureEngine::recordingCompleted, &e, [this](const QString& f, bool success) {
            order << "completed";
            file = f;
            ok = success;
        });
    }
    // True after a failed take as well, since the completion is noted whatever its result; ok
    // tells the two apart. It stays true from the first completion on, so a test with several
    // takes has to count the entries in order instead.
    bool completed() const { return order.contains("completed"); }
    QStringList order;
    QString file;
    // Holds the result of the latest completion and is false until there is one.
    bool ok = false;
};

// Posts an error from the live pipeline's video source, as the source
// itself would; false when there is none.
bool postCameraError(GstCaptureEngine& engine, GQuark domain, gint code, const char* text)
{
    // The audio source is among the bin's sources too, so the video one is picked by the start of
    // its name, which GStreamer derives from the element type by default. The pointer is borrowed:
    // the bin's own reference keeps the element alive after the iterator has let go of it.
    GstElement* source = nullptr;
    GstIterator* it = gst_bin_iterate_sources(GST_BIN(engine.livePipeline()));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        if (g_str_has_prefix(GST_OBJECT_NAME(e), "videotestsrc"))
            source = e;
        // Drops the reference the iterator stored in item, so that the next round can fill it
        // again.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    if (!source)
        return false;
    GError* error = g_error_new_literal(domain, code, text);
    // The message takes a copy of the error, so the error is freed here afterwards, while posting
    // takes over the message itself. Naming the source as the sender is what makes this look like
    // a camera's own error to whoever reads the bus.
    gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, "test"));
    g_error_free(error);
    return true;
}

// Starts recording one file from the test devices and waits until its video
// reaches seconds.
bool startTake(GstCaptureEngine& engine, const QString& file, double seconds)
{
    engine.setRecordingFileName(file);
    // Sample times count in units of 100 ns, so 0.5 s becomes 5,000,000. A refused start skips the
    // wait and returns false at once. No preview is needed beforehand; some tests call this on an
    // engine that is still down.
    return engine.startRecording() &&
           QTest::qWaitFor([&] { return engine.lastSampleTime() >= std::int64_t(seconds * 1e7); }, 10000);
}

// Records one file from the test devices until its video reaches seconds.
QString record(GstCaptureEngine& engine, const QString& file, double seconds, RecordingEvents& events)
{
    // An empty result means that the start was refused or a wait ran out; a take that completed
    // with a failure still returns its name, so callers check events.ok as well. The events object
    // must not have seen a completion before, or the wait below would end before this file is
    // closed.
    if (!startTake(engine, file, seconds))
        return {};
    engine.stopRecording();
    if (!QTest::qWaitFor([&] { return events.completed(); }, 10000))
        return {};
    return file;
}


// A synchronous capture waits a moment for its write only: on a busy disk
// whose syncs take longer it says the picture is still being written (never
// that the drive does not answer), and the picture lands all the same.
bool SyncCaptureLands(CaptureEngine& engine, const QString& file)
{
    // A false result is accepted with exactly this one reason; another reason ends the helper at
    // once. The picture is then polled until it loads as a JPEG, so older content that is no JPEG,
    // such as the word "old", does not count as success.
    if (!engine.captureFrameSync(file)) {
        EXPECT_EQ(engine.lastFrameCaptureError(), QStringLiteral("it is still being written"));
        if (engine.lastFrameCaptureError() != QStringLiteral("it is still being written"))
            return false;
    }
    return QTest::qWaitFor([&] { return QImage().load(file, "jpeg"); }, 30000);
}

// Keeps a block device working (direct reads, each one a request it
// finishes) for as long as it lives, and says for how long it has.
class DriveKeptBusy {
public:
    // O_DIRECT takes the reads past the page cache to the device itself. It needs the buffer, the
    // size and the offset aligned, which is why m_block is aligned to 4096 bytes and the reads
    // step by the same amount. If the device cannot be opened, no thread starts and Working() is
    // false.
    explicit DriveKeptBusy(const QString& device) : m_fd(::open(device.toLocal8Bit().constData(), O_RDONLY | O_DIRECT))
    {
        if (m_fd < 0)
            return;
        m_since.start();
        m_reader = std::thread([this] {
            // Cycles through the first 1 MiB: 256 blocks, the last one at offset 1,044,480, then
            // back to 0. A short or failed read leaves m_workedMs as it was, so the figure moves
            // on just when the device has really finished a request.
            for (off_t at = 0; !m_ending; at = (at + 4096) % (1 << 20))
                if (::pread(m_fd, m_block, sizeof m_block, at) == sizeof m_block)
                    m_workedMs = m_since.elapsed();
        });
    }
    ~DriveKeptBusy()
    {
        // The flag has to be set before the join, or the reader would loop on and the join would
        // not return. The descriptor is closed last because the reader uses it until it ends.
        m_ending = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Working() const { return m_fd >= 0; }
    qint64 WorkedMs() const { return m_workedMs; }

private:
    int m_fd;
    QElapsedTimer m_since;
    std::atomic<bool> m_ending{false};
    // Milliseconds from the start to the latest finished read. Atomic because the reader thread
    // writes it while the test polls it.
    std::atomic<qint64> m_workedMs{0};
    alignas(4096) char m_block[4096];
    std::thread m_reader;
};

} // namespace

TEST(CaptureDevicesTest, TestDevicesFollowTheRealOnesWithTheirLists)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc");
    auto engine = makeTestEngine();
    const QStringList video = engine->videoDevices();
    const QStringList audio = engine->audioDevices();
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());
    // The test devices stand at the end of their lists, behind whatever real devices the machine
    // has. Code that wants the test picture can therefore take the last index without knowing how
    // many cameras there are.
    EXPECT_EQ(video.last(), CaptureDevices::testPatternName());
    EXPECT_EQ(audio.last(), CaptureDevices::testToneName());
    EXPECT_TRUE(engine->videoFormats().contains("1280x720 I420 (30 fps)"));
    EXPECT_EQ(engine->videoSubtypes(), (QStringList{"I420", "YUY2"}));
    EXPECT_TRUE(engine->videoInputs().isEmpty());
    EXPECT_EQ(engine->videoCompressors().first(), "Uncompressed");
    if (CaptureDevices::elementAvailable("jpegenc")) {
        EXPECT_TRUE(engine->videoCompressors().contains("MJPEG"));
    }
    EXPECT_EQ(engine->audioCompressors(), QStringList{"PCM"});
    EXPECT_FALSE(engine->audioFormats().isEmpty());
    EXPECT_FALSE(engine->hasCameraControl());
}

TEST(GstCaptureEngineTest, RecordingIntoAMissingFolderIsRefusedWithoutEvents)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    RecordingEvents events(*engine);
    ASSERT_TRUE(engine->startPreview());
    engine->setRecordingFileName(q(dir.file("gone/x.avi")));
    EXPECT_FALSE(engine->startRecording());
    EXPECT_FALSE(engine->lastError().isEmpty());
    EXPECT_EQ(engine->state(), CaptureState::Preview);
    // Recording events come through the event loop, not from inside the call. Without this turn of
    // the loop, an event wrongly queued by the refused start would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.order.isEmpty());
}

TEST(GstCaptureEngineTest, AFileThatCannotBeOpenedIsRefusedWithTheSystemsReason)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    ASSERT_TRUE(engine->startPreview());
    // A name longer than a file name may be, in a folder that exists.
    engine->setRecordingFileName(q(dir.file(std::string(300, 'a') + ".avi")));
    // The name is 304 bytes long, while Linux file systems commonly allow 255. The folder exists,
    // so a check of the folder alone would let the start through; the refusal has to come from
    // opening the file, and its errno must reach lastErrorReason unchanged.
    EXPECT_FALSE(engine->startRecording());
    EXPECT_EQ(engine->lastErrorReason(), QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
    EXPECT_EQ(engine->state(), CaptureState::Preview);
    // The refused start must leave the folder empty, without a stray or shortened file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);

    // The refused start leaves the engine able to record the next take.
    RecordingEvents events(*engine);
    ASSERT_FALSE(record(*engine, q(dir.file("next.avi")), 0.5, events).isEmpty());
    EXPECT_TRUE(events.ok);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("next.avi").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 10000);
}

TEST(GstCaptureEngineTest, RecordsIntoAFolderWhoseNameIsNotUtf8)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    // The byte E9 followed by the end of the name is not valid UTF-8. Converting this path with
    // q() would replace it and lose the real name.
    const std::string folder = dir.file("caf\xE9");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    auto engine = makeTestEngine();
    RecordingEvents events(*engine);
    engine->setRecordingFileName(ZqPathToQString(folder + "/clip.avi"));
    ASSERT_TRUE(engine->startRecording()) << engine->lastError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 5'000'000; }, 10000));
    EXPECT_GT(engine->recordedSizeKB(), 0);
    engine->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed(); }, 10000));
    EXPECT_TRUE(events.ok);
    struct stat st {};
    // Looks the file up by the original bytes, which shows that the name survived the way through
    // QString and GStreamer.
    ASSERT_EQ(::stat((folder + "/clip.avi").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 10000);
    // The one entry is the folder made above. A second one would mean that the recording went to a
    // folder or file with an altered name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(GstCaptureEngineTest, ShownViewPaintsTheLatestFrame)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    auto engine = makeTestEngine();
    QWidget panel;
    VideoView* view = engine->videoWidget();
    view->setParent(&panel);
    panel.show();
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->image().isNull(); }, 10000));
    EXPECT_EQ(view->image().size(), QSize(320, 240));
    // The panel is declared after the engine and so destroyed before it, and a QWidget deletes its
    // children. Still attached, the view would be deleted along with the panel.
    view->setParent(nullptr); // the engine owns it again
}

TEST(GstCaptureEngineTest, UnknownDeviceIndexFailsCleanly)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc");
    orvanta::test::TempDir dir;
    struct Case {
        const char* name;
        int videoOffset; // added to the number of video devices, -1 for none
        int audio;
    };
    for (const Case& c :
         {Case{"video past the end", 0, -1}, Case{"no video", -1, -1}, Case{"audio past the end", -2, 99}}) {
        SCOPED_TRACE(c.name);
        auto engine = makeTestEngine();
        const int count = int(engine->videoDevices().size());
        // Turns the offset into an index. With one device, 0 gives index 1, just past the end; -1
        // is passed on as it is; -2 stands for the last device and gives index 0, so that in the
        // third case the audio index alone is at fault.
        engine->setVideoDevice(c.videoOffset == -1   ? -1
                               : c.videoOffset == -2 ? count - 1
                                                     : count + c.videoOffset);
        engine->setAudioDevice(c.audio);
        RecordingEvents events(*engine);
        QSignalSpy started(engine.get(), &CaptureEngine::previewStarted);
        EXPECT_FALSE(engine->startPreview());
        EXPECT_EQ(engine->state(), CaptureState::Down);
        EXPECT_FALSE(engine->lastError().isEmpty());
        // Starting a recording from Down needs the same devices, so it must fail as the preview
        // did. The folder is fine here, and the file may exist for a moment, hence the wait for
        // its removal below.
        engine->setRecordingFileName(q(dir.file("x.avi")));
        EXPECT_FALSE(engine->startRecording());
        EXPECT_EQ(engine->state(), CaptureState::Down);
        QCoreApplication::processEvents();
        EXPECT_TRUE(events.order.isEmpty());
        EXPECT_EQ(started.count(), 0);
        // Removed off this thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(q(dir.file("x.avi"))); }, 5000));
    }
}

// The parameter is a compressor's name as the engine lists it; the test looks up its index, so the
// list may change its order.
class RecordingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordingTest, TwoSecondsDemuxToTheirDurationWithVideoAndAudio)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    const QString compressor = GetParam();
    if (compressor == "MJPEG")
        ORVANTA_REQUIRE_ELEMENTS("jpegenc", "jpegdec");
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    engine->setVideoCompressor(int(engine->videoCompressors().indexOf(compressor)));
    engine->setCompressionMode(compressor == "MJPEG" ? CompressionMode::OnTheFly
                                                     : CompressionMode::NoCompression);
    RecordingEvents events(*engine);
    ASSERT_TRUE(engine->startPreview());
    // The preview runs a while first: the file still starts at its own zero.
    QSignalSpy frames(engine.get(), &CaptureEngine::frameReady);
    // At 30 frames a second this is about half a second of preview. If the recording kept the
    // preview's clock, that lead would show up in the file's length and break the comparison at
    // the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 15; }, 10000));
    const QString file = q(dir.file("clip.avi"));
    engine->setRecordingFileName(file);
    ASSERT_TRUE(engine->startRecording());
    EXPECT_TRUE(events.order.isEmpty()) << "events must not fire inside the call";
    // This is 2 s in units of 100 ns. It is the time of the last sample in the take, not wall
    // time, so a slow machine just waits longer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 20'000'000; }, 10000));
    EXPECT_GT(engine->recordedSizeKB(), 0);
    // A busy machine can let a few more frames in before the stop.
    const double lastSampleAtStop = double(engine->lastSampleTime()) / 1e7;
    engine->stopRecording();
    // Closing the file goes on after the stop has returned, and its completion is delivered by the
    // event loop, which has not run since.
    EXPECT_FALSE(events.completed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed(); }, 10000));
    EXPECT_EQ(events.order, (QStringList{"ready", "started", "completed"}));
    EXPECT_TRUE(events.ok);
    EXPECT_EQ(events.file, file);
    EXPECT_EQ(engine->state(), CaptureState::Preview);
    // Reaching a video time of 2 s at 30 frames a second takes at least 60 frames.
    EXPECT_GE(engine->framesCaptured(), 60);
    EXPECT_EQ(engine->framesDropped(), 0);

    // The last frame also lasts 1/30 s, so a last sample at 2.0 s should give a file of about
    // 2.033 s. The tolerance of two frames, about 0.067 s, covers one that was still on its way at
    // the stop.
    const MediaInfo info = inspectMedia(file);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.videoStreams, 1);
    EXPECT_EQ(info.audioStreams, 1);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.videoCaps, compressor == "MJPEG" ? "image/jpeg" : "video/x-raw");
    // The file ends with the last frame in at the stop (plus one in flight).
    EXPECT_NEAR(info.seconds, lastSampleAtStop + 1.0 / 30, 2.0 / 30);
}

INSTANTIATE_TEST_SUITE_P(Compressors, RecordingTest, ::testing::Values("Uncompressed", "MJPEG"));

TEST(GstCaptureEngineTest, StopRightAfterStartGivesAValidFileOrACleanFailureWithOneCompletion)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    // Four combinations, each with the stop directly after the start, so that perhaps no frame has
    // arrived yet. That is why a failed take is accepted further down, while a missing or second
    // completion is not.
    for (const bool fromDown : {false, true}) {
        for (const bool prepared : {false, true}) {
            SCOPED_TRACE(std::string(fromDown ? "from down" : "from preview") +
                         (prepared ? ", held ready" : ""));
            auto engine = makeTestEngine();
            engine->setExtraPreparation(prepared);
            RecordingEvents events(*engine);
            if (!fromDown) {
                ASSERT_TRUE(engine->startPreview());
            }
            const QString file =
                q(dir.file(QStringLiteral("quick-%1-%2.avi").arg(fromDown).arg(prepared).toStdString()));
            engine->setRecordingFileName(file);
            ASSERT_TRUE(engine->startRecording());
            engine->stopRecording();
            // A stop of the preview holds no caller: the pipeline goes down
            // once the file is closed.
            engine->stopPreview();
            // The preview's stop must not cut the closing short: the state stays Finalizing and
            // turns to Down once the file is done.
            EXPECT_EQ(engine->state(), CaptureState::Finalizing);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return events.completed() && engine->state() == CaptureState::Down; }, 10000));
            // The wait ends at the first completion; this turn of the loop gives a second one the
            // chance to show up before they are counted.
            QCoreApplication::processEvents();
            EXPECT_EQ(events.order.count("completed"), 1);
            EXPECT_EQ(events.order.first(), "ready");
            // A take that reports success must hold a readable video stream, however short it is;
            // a failed one promises nothing about its file.
            if (events.ok) {
                const MediaInfo info = inspectMedia(file);
                EXPECT_TRUE(info.ok);
                EXPECT_EQ(info.videoStreams, 1);
            }
        }
    }
}

TEST(GstCaptureEngineTest, WhateverEndsARecordingLeavesAValidFile)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    const QString other = q(dir.write("other.avi", "not a video"));
    for (const char* way : {"stop preview", "open player", "destroy engine"}) {
        SCOPED_TRACE(way);
        auto engine = makeTestEngine();
        RecordingEvents events(*engine);
        const QString file = q(dir.file(std::string(way) + ".avi"));
        // Starts from Down, so these cases also cover a take that had to bring up its own camera
        // pipeline.
        ASSERT_TRUE(startTake(*engine, file, 0.5));
        if (way == std::string("stop preview")) {
            engine->stopPreview();
            EXPECT_EQ(engine->state(), CaptureState::Finalizing);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return events.completed() && engine->state() == CaptureState::Down; }, 10000));
        } else if (way == std::string("open player")) {
            engine->setPlayerFileName(other);
            // The result is not checked, because the file holds plain text. What matters is that
            // switching to the player closes the running take first.
            engine->openPlayer();
        } else {
            // Leaves the pointer null, which skips the checks on state and events below; for this
            // case the file alone is judged.
            engine.reset();
        }
        // For the player and the destroyed engine nothing was waited for, so the file must be
        // complete by the time those calls return. The completion event may still come later,
        // which is why it is awaited after this.
        EXPECT_TRUE(inspectMedia(file).ok);
        if (engine) {
            EXPECT_EQ(engine->state(),
                      way == std::string("open player") ? CaptureState::Player : CaptureState::Down);
            ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed(); }, 10000));
            EXPECT_TRUE(events.ok);
        }
    }
}

// The window stops a take, then disconnects and connects again at once: the
// camera stays live while the file closes, the preview is told after the
// take, as a new one would be, and a take started as soon as the first one
// is saved runs untouched by those steps.
TEST(GstCaptureEngineTest, PreviewRequestsWhileAFileClosesKeepTheCameraLive)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    RecordingEvents events(*engine);
    QStringList order;
    // Previews and completions go into one list, because the test is about their order relative to
    // each other.
    QObject::connect(engine.get(), &CaptureEngine::previewStarted, engine.get(), [&] { order << "preview"; });
    QObject::connect(engine.get(), &CaptureEngine::recordingCompleted, engine.get(),
                     [&](const QString& f, bool) { order << "completed " + QFileInfo(f).fileName(); });
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains("preview"); }, 10000));
    const QString first = q(dir.file("first.avi")), second = q(dir.file("second.avi"));
    ASSERT_TRUE(startTake(*engine, first, 0.5));
    // Compared with the pipeline after the close: the same pointer shows that the camera kept
    // running instead of being taken down and opened again.
    GstElement* const oldPipeline = engine->livePipeline();

    engine->stopRecording();
    engine->stopPreview();
    // The request is accepted while the file is still closing, so true does not mean that the
    // state is Preview yet. It cancels the stop just asked for, and previewStarted follows after
    // the completion.
    EXPECT_TRUE(engine->startPreview());
    EXPECT_EQ(engine->state(), CaptureState::Finalizing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.count("preview") == 2; }, 10000));
    EXPECT_EQ(order, (QStringList{"preview", "completed first.avi", "preview"}));
    EXPECT_EQ(engine->livePipeline(), oldPipeline) << "the camera was rebuilt between takes";
    EXPECT_EQ(engine->state(), CaptureState::Preview);
    EXPECT_TRUE(inspectMedia(first).ok);

    // Again, with the next take started from the completion's handler.
    bool secondAccepted = false;
    // Starts the next take from inside the completion signal, the earliest moment a user of the
    // engine could. The check of the name ties it to first-again.avi, so that no other completion
    // starts a take.
    QMetaObject::Connection next = QObject::connect(
        engine.get(), &CaptureEngine::recordingCompleted, engine.get(), [&](const QString& f, bool) {
            if (QFileInfo(f).fileName() != QStringLiteral("first-again.avi"))
                return;
            engine->setRecordingFileName(second);
            secondAccepted = engine->startRecording();
        });
    ASSERT_TRUE(startTake(*engine, q(dir.file("first-again.avi")), 0.5));
    engine->stopRecording();
    engine->stopPreview();
    engine->startPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondAccepted; }, 10000));
    QObject::disconnect(next);
    // By now the stop and start requested during the close have had half a second of video to do
    // harm. The take must still be running, neither ended nor restarted by them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 5'000'000; }, 10000));
    EXPECT_EQ(engine->state(), CaptureState::Recording);
    engine->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains("completed second.avi"); }, 10000));
    // The three are first.avi, first-again.avi and second.avi; a fourth would mean that a take was
    // reported twice.
    EXPECT_EQ(events.order.count("completed"), 3);
    EXPECT_TRUE(events.ok);
    const MediaInfo info = inspectMedia(second);
    EXPECT_TRUE(info.ok);
    // The take was stopped at 0.5 s or later; the 0.1 s of slack is three frames at 30 a second.
    EXPECT_GE(info.seconds, 0.4);
}

// A preview start with other devices, put off until the take's branch has
// drained, which then cannot start, says so with its own event.
TEST(GstCaptureEngineTest, APreviewStartPutOffUntilTheCloseReportsItsFailure)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    RecordingEvents events(*engine);
    QStringList failures;
    QObject::connect(engine.get(), &CaptureEngine::previewStartFailed, engine.get(),
                     [&](const QString& why) { failures << why; });
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(startTake(*engine, q(dir.file("take.avi")), 0.5));

    engine->stopRecording();
    engine->stopPreview();
    // Index 99 is past the end of the list. Changing the device between the stop and the start
    // means the running camera cannot simply be kept, so a new pipeline is needed once the take
    // has drained.
    engine->setVideoDevice(99);
    // Still true, because the start is put off and its device not yet tried. The failure can then
    // reach the caller just through previewStartFailed.
    EXPECT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty() && events.completed(); }, 10000));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures[0].isEmpty());
    EXPECT_EQ(events.order.count("completed"), 1);
    EXPECT_EQ(engine->state(), CaptureState::Down);
}

TEST(GstCaptureEngineTest, ASourceFailingMidRecordingSavesWhatWasWritten)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    RecordingEvents events(*engine);
    QSignalSpy errors(engine.get(), &CaptureEngine::errorOccurred);
    const QString file = q(dir.file("unplugged.avi"));
    ASSERT_TRUE(startTake(*engine, file, 0.5));
    // What a camera reports when it is pulled out.
    ASSERT_TRUE(postCameraError(*engine, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device gone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed(); }, 10000));
    EXPECT_TRUE(events.ok);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(engine->lastError().isEmpty());
    // A resource error counts as a device that is gone, so the engine stays down. The stream error
    // in the next test, by contrast, brings the preview back.
    EXPECT_EQ(engine->state(), CaptureState::Down);
    EXPECT_TRUE(inspectMedia(file).ok);
}

// A camera whose data stopped flowing (its source's stream error, not a
// device that went away) is built anew: the preview comes back, and a take
// that ran meanwhile is saved with what it has.
TEST(GstCaptureEngineTest, ACameraWhoseStreamFailsIsStartedAnew)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "during a take" : "preview only");
        orvanta::test::TempDir dir;
        auto engine = makeTestEngine();
        RecordingEvents events(*engine);
        ASSERT_TRUE(engine->startPreview());
        const QString file = q(dir.file("take.avi"));
        if (recording)
            ASSERT_TRUE(startTake(*engine, file, 0.5));
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->latestFrame().isNull(); }, 10000));
        GstElement* failed = engine->livePipeline();
        ASSERT_TRUE(postCameraError(*engine, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED,
                                    "Internal data stream error."));
        // Between the two pipelines livePipeline can be null, so both conditions are needed to
        // know that the new one is there.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return engine->livePipeline() && engine->livePipeline() != failed; }, 10000));
        // Created after the new pipeline is seen, so that frames of the failed one are not counted
        // as proof of a working preview.
        QSignalSpy frames(engine.get(), &CaptureEngine::frameReady);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 3; }, 10000)) << "no preview after the restart";
        // The take's file may still be closing while the new preview runs.
        if (recording) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed(); }, 10000));
        }
        EXPECT_EQ(engine->state(), CaptureState::Preview);
        if (recording) {
            EXPECT_TRUE(events.ok);
            EXPECT_TRUE(inspectMedia(file).ok);
        }
    }
}

TEST(GstCaptureEngineTest, SnapshotRightAfterPreviewStartIsAValidJpeg)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    QSignalSpy done(engine.get(), &CaptureEngine::frameCaptureCompleted);
    ASSERT_TRUE(engine->startPreview());
    const QString file = q(dir.file("snap.jpg"));
    ASSERT_TRUE(engine->captureFrameTo(file));
    // Nothing may be reported inside the call, even though it has accepted the request; the signal
    // comes once the event loop runs and the file is written.
    EXPECT_EQ(done.count(), 0);
    ASSERT_TRUE(done.wait(10000));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), file);
    EXPECT_TRUE(done.at(0).at(1).toBool());
    QImage image;
    ASSERT_TRUE(image.load(file, "jpeg"));
    EXPECT_EQ(image.size(), QSize(320, 240));

    // The synchronous form replaces an existing file and reports by its result.
    const QString thumb = q(dir.write("clip.avi.jpg", "old"));
    EXPECT_TRUE(SyncCaptureLands(*engine, thumb));
    ASSERT_TRUE(image.load(thumb, "jpeg"));
    // The synchronous form sends no frameCaptureCompleted, so after another turn of the loop the
    // count is still the one from the first capture.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    // The filter matches names that begin with a dot, the form a temporary file beside the target
    // would have.
    EXPECT_TRUE(QDir(q(dir.str())).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file left";
}

TEST(GstCaptureEngineTest, AFrameCaptureThatCannotBeWrittenKeepsTheOldFileAndSaysWhy)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    orvanta::test::TempDir dir;
    const std::string old = dir.write("snap.jpg", "old");
    auto engine = makeTestEngine();
    QSignalSpy done(engine.get(), &CaptureEngine::frameCaptureCompleted);
    ASSERT_TRUE(engine->startPreview());
    // The armed faults are shared by the whole process. Doing this in a destructor also covers the
    // early return of a failed ASSERT, which would otherwise leave a fault armed for later tests.
    struct Disarm {
        ~Disarm() { ZqWriteFaults::Disarm(); }
    } disarm;
    const QString diskFull = QString::fromLocal8Bit(std::strerror(ENOSPC));

    // By the rename the new picture has been written, so this is the last point at which the old
    // file could be lost. The asynchronous form reports it as false in the signal's second
    // argument, with the reason in the note.
    ZqWriteFaults::Arm(ZqWriteStep::Rename, 1, ENOSPC);
    ASSERT_TRUE(engine->captureFrameTo(q(old)));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(done.at(0).at(1).toBool());
    EXPECT_EQ(engine->frameCaptureFailureNote(), " (" + diskFull + ")");

    // The same error one stage earlier, this time for the synchronous form, which tells it by its
    // result and sends no signal. The count of done therefore still stands at 1 here.
    ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC);
    EXPECT_FALSE(engine->captureFrameSync(q(old)));
    EXPECT_EQ(engine->lastFrameCaptureError(), diskFull);

    // The third way into the writer is a burst, here of a single picture. It goes through the same
    // signal, so the count rises to 2.
    ZqWriteFaults::Arm(ZqWriteStep::Fsync, 1, ENOSPC);
    engine->setStoragePath(q(dir.str()));
    engine->setAutoFilePrefix("shot_");
    engine->setBurstCount(1);
    engine->setBurstMode(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 10000));
    EXPECT_FALSE(done.at(1).at(1).toBool());
    EXPECT_EQ(engine->lastFrameCaptureError(), diskFull);

    EXPECT_EQ(orvanta::test::TempDir::read(old), "old");
    // Lists hidden files too: neither a leftover temporary file nor a partial burst picture may
    // remain beside the old one.
    EXPECT_EQ(QDir(q(dir.str())).entryList(QDir::Files | QDir::Hidden), QStringList{"snap.jpg"});
}

// A synchronous capture whose write outlives its wait gives up waiting and
// says the picture is still being written. Its drive does not answer only
// once it shows no progress for a while: a frozen drive that others keep
// reading from works, one that nobody uses stands still. Once thawed the
// picture is written.
TEST(GstCaptureEngineTest, ASynchronousCaptureDoesNotWaitForADriveThatHangs)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    if (const QString missing = orvanta::test::FreezableDrive::Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    orvanta::test::TempDir dir;
    orvanta::test::FreezableDrive drive;
    ASSERT_TRUE(drive.Make(q(dir.str())));
    auto engine = makeTestEngine();
    ASSERT_TRUE(engine->startPreview());
    const QString still = drive.mount + QStringLiteral("/still.jpg");
    const QString stillBeingWritten = QStringLiteral("it is still being written");
    ASSERT_TRUE(drive.Freeze());
    {
        // Lives just to the end of this block. The reads make the frozen drive look like a working
        // one; when they stop, the drive stands still, and that is what changes the engine's
        // answer after the block.
        DriveKeptBusy busy(QStorageInfo(drive.mount).device());
        ASSERT_TRUE(busy.Working());
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(engine->captureFrameSync(still));
        // The limit is generous: what counts is that the call returns at all while the drive is
        // still frozen, since nothing thaws it before the end of the test.
        EXPECT_LT(took.elapsed(), 10000) << "the capture waited for the drive";
        EXPECT_EQ(engine->lastFrameCaptureError(), stillBeingWritten);
        // Longer than a drive may stand still before it counts as not answering.
        const qint64 from = busy.WorkedMs();
        // Measured by finished reads, not by the clock. If the machine stalls and the reads with
        // it, the span does not grow, so the check below rests on a drive that has shown progress
        // for more than 6 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return busy.WorkedMs() - from > 6000; }, 60000));
        EXPECT_EQ(engine->lastFrameCaptureError(), stillBeingWritten) << "a working drive was said not to answer";
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return engine->lastFrameCaptureError() == QStringLiteral("its drive does not answer"); }, 60000))
        << engine->lastFrameCaptureError().toStdString();
    // Nothing asks for the picture again: the write that was stuck goes on by itself and must
    // still deliver the file.
    drive.Thaw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QImageReader(still).canRead(); }, 30000));
}

TEST(GstCaptureEngineTest, BurstOfThreeGivesThreeNewFilesAndNeverOverwrites)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    orvanta::test::TempDir dir;
    // Occupies the first name the burst would choose, so numbering has to go on to shot_0002.jpg
    // instead of replacing this file.
    const QString taken = q(dir.write("shot_0001.jpg", "someone else's"));
    auto engine = makeTestEngine();
    QSignalSpy done(engine.get(), &CaptureEngine::frameCaptureCompleted);
    ASSERT_TRUE(engine->startPreview());
    engine->setStoragePath(q(dir.str()));
    engine->setAutoFilePrefix("shot_");
    engine->setAutoFileNameMinDigits(4);
    engine->setBurstCount(3);
    engine->setBurstInterval(2);
    engine->setBurstMode(true);
    EXPECT_TRUE(engine->burstMode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= 3; }, 10000));
    // A set merges equal names, so three entries from three signals prove three different files.
    std::set<QString> names;
    for (const auto& args : done) {
        EXPECT_TRUE(args.at(1).toBool());
        names.insert(args.at(0).toString());
        QImage image;
        EXPECT_TRUE(image.load(args.at(0).toString(), "jpeg")) << args.at(0).toString().toStdString();
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count(taken), 0u);
    EXPECT_EQ(orvanta::test::TempDir::read(taken.toStdString()), "someone else's");
    EXPECT_TRUE(names.count(q(dir.file("shot_0002.jpg"))));
    EXPECT_FALSE(engine->burstMode());
    // Gives a surplus picture the chance to be reported before the count is checked for exactly
    // three.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 3);

    // A preview stopped mid-burst ends the burst once what was taken is saved.
    engine->setBurstCount(1000);
    engine->setBurstMode(true);
    // The count goes on from the three pictures above, so 4 means that the new burst has saved its
    // first one. Its length of 1000 makes sure that it is still under way when the preview stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= 4; }, 10000));
    engine->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->burstMode(); }, 10000));
}

TEST(GstCaptureEngineTest, LevelMeterReportsTheTestTone)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    auto engine = makeTestEngine();
    engine->setVuMeter(VuMeterMode::Bargraph);
    QSignalSpy levels(engine.get(), &CaptureEngine::audioLevels);
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(levels.wait(10000));
    // Arguments 0 and 1 of the signal are the two channels. A sine's peak in decibels is 20 *
    // log10(amplitude), and for 0.3 that gives -10.46.
    const double left = levels.at(0).at(0).toDouble();
    // A sine of amplitude 0.3 peaks at about -10.5 dB.
    EXPECT_NEAR(left, -10.5, 2.0);
    EXPECT_DOUBLE_EQ(levels.at(0).at(1).toDouble(), left);
}

namespace {

// A pipeline that is down: at NULL with nothing pending, its threads joined.
bool isDown(GstElement* pipeline)
{
    // The object lock makes the current and the pending state a matching pair. It is not the state
    // lock, so asking does not wait for a state change that another thread is carrying out.
    GST_OBJECT_LOCK(pipeline);
    const bool down = GST_STATE(pipeline) == GST_STATE_NULL && GST_STATE_PENDING(pipeline) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(pipeline);
    return down;
}

} // namespace

// A camera opens for one pipeline at a time: a preview started right after a
// stop comes up only once the old pipeline is down, which happens off the
// caller's thread.
TEST(GstCaptureEngineTest, APreviewStartedRightAfterAStopWaitsForTheOldPipeline)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    auto engine = makeTestEngine();
    int previews = 0;
    QObject::connect(engine.get(), &CaptureEngine::previewStarted, engine.get(), [&] { ++previews; });
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews == 1; }, 10000));
    // Takes a reference of its own, so that the pipeline can still be examined after the engine
    // has let go of it.
    GstPtr<GstElement> old(GST_ELEMENT(gst_object_ref(engine->livePipeline())));

    // Held here, the old pipeline cannot go down until it is let go.
    GST_STATE_LOCK(old.get());
    // The state lock is recursive and belongs to this thread, so it holds back other threads
    // alone. Were the pipeline taken down inside this call, it would get through and isDown would
    // be true further on, which the test rejects.
    engine->stopPreview();
    EXPECT_EQ(engine->state(), CaptureState::Down);
    EXPECT_EQ(engine->livePipeline(), nullptr);
    EXPECT_TRUE(engine->startPreview());
    // The state follows what was asked for, ahead of the pipeline: it says Preview while
    // livePipeline is still null.
    EXPECT_EQ(engine->state(), CaptureState::Preview);
    // Several turns of the loop, so that a start which did not wait for the old pipeline would
    // have come up by now.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(engine->livePipeline(), nullptr);
    EXPECT_FALSE(isDown(old.get()));
    GST_STATE_UNLOCK(old.get());

    ASSERT_TRUE(QTest::qWaitFor([&] { return previews == 2; }, 10000));
    // When the second preview is announced the old pipeline must already be down, not on its way
    // there; otherwise two pipelines could hold the camera together.
    EXPECT_TRUE(isDown(old.get()));
    GstElement* const now = engine->livePipeline();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old.get());
    GstState state = GST_STATE_VOID_PENDING;
    // Waits up to a second, since a pipeline may still be changing to PLAYING when the preview is
    // announced.
    gst_element_get_state(now, &state, nullptr, GST_SECOND);
    EXPECT_EQ(state, GST_STATE_PLAYING);
    EXPECT_EQ(engine->state(), CaptureState::Preview);
    EXPECT_FALSE(engine->latestFrame().isNull());

    // A stop with a start waiting leaves it stopped.
    GstPtr<GstElement> last(GST_ELEMENT(gst_object_ref(now)));
    engine->stopPreview();
    EXPECT_TRUE(engine->startPreview());
    // Has to cancel the start that is waiting, not just stop what runs. The turns of the loop
    // after the old pipeline is down would let a forgotten start come up, and previews would then
    // reach 3.
    engine->stopPreview();
    EXPECT_EQ(engine->state(), CaptureState::Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isDown(last.get()); }, 10000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(engine->livePipeline(), nullptr);
    EXPECT_EQ(previews, 2);
}

// The engine goes away right after a stop, or with a start waiting: nothing
// of its pipelines is left running.
TEST(GstCaptureEngineTest, DestroyedRightAfterAStopLeavesNothingRunning)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    for (const bool startAgain : {false, true}) {
        SCOPED_TRACE(startAgain);
        auto engine = makeTestEngine();
        QSignalSpy previews(engine.get(), &CaptureEngine::previewStarted);
        ASSERT_TRUE(engine->startPreview());
        ASSERT_TRUE(previews.wait(10000));
        GstPtr<GstElement> old(GST_ELEMENT(gst_object_ref(engine->livePipeline())));
        engine->stopPreview();
        if (startAgain) {
            EXPECT_TRUE(engine->startPreview());
        }
        // Destruction has to wait for the shutdown that runs on another thread. The check follows
        // with no wait, so a pipeline still on its way down fails the test.
        engine.reset();
        EXPECT_TRUE(isDown(old.get()));
    }
}

TEST(GstCaptureEngineTest, PlayerOpensARecordingSeeksAndEnds)
{
    ORVANTA_REQUIRE_ELEMENTS(kLiveElements);
    ORVANTA_REQUIRE_ELEMENTS(kRecordElements);
    ORVANTA_REQUIRE_ELEMENTS("playbin", "jpegenc", "jpegdec");
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    engine->setVideoCompressor(int(engine->videoCompressors().indexOf("MJPEG")));
    engine->setCompressionMode(CompressionMode::OnTheFly);
    RecordingEvents events(*engine);
    const QString file = record(*engine, q(dir.file("play.avi")), 1.0, events);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(events.ok);
    const MediaInfo info = inspectMedia(file);
    ASSERT_TRUE(info.ok);

    QSignalSpy opened(engine.get(), &CaptureEngine::playerOpened);
    QSignalSpy ended(engine.get(), &CaptureEngine::playerEnded);
    engine->setPlayerFileName(file);
    ASSERT_TRUE(engine->openPlayer());
    EXPECT_EQ(engine->state(), CaptureState::Player);
    ASSERT_TRUE(opened.wait(10000));
    const std::int64_t frames = engine->playerFrameCount();
    // A clip of 31 frames lasts about 1.033 s, and 1.033 * 30 rounds back to 31. Rounding is
    // needed because the duration is not an exact multiple of a frame.
    EXPECT_EQ(frames, std::llround(info.seconds * 30));
    EXPECT_NEAR(engine->playerDuration() / 1e7, info.seconds, 0.001);
    EXPECT_DOUBLE_EQ(engine->currentFrameRate(), 30.0);

    engine->setPlayerFramePosition(10);
    EXPECT_EQ(engine->playerFramePosition(), 10);
    QSignalSpy position(engine.get(), &CaptureEngine::playerPosition);
    ASSERT_TRUE(position.wait(5000));
    // The first check sees the position just after it was set; this one follows a report from the
    // player, so the seek must have landed on the frame asked for.
    EXPECT_EQ(engine->playerFramePosition(), 10);
    // Frames are numbered from 1, as the position at the end equals the frame count. 0 is
    // therefore out of range and must leave the position alone.
    engine->setPlayerFramePosition(0); // ignored
    EXPECT_EQ(engine->playerFramePosition(), 10);
    EXPECT_TRUE(SyncCaptureLands(*engine, q(dir.file("still.jpg"))));

    engine->runPlayer();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(engine->playerFramePosition(), frames);

    // A frame range plays only up to its end.
    opened.clear();
    // The spies still hold the first run; without clearing them the counts below would mix both
    // openings.
    ended.clear();
    engine->setAutoStartPlayer(true);
    // With auto start on, no runPlayer call is needed. Playback must end at frame 12 although the
    // clip is longer, and the position then shows the end of the range, not the last frame of the
    // file.
    ASSERT_TRUE(engine->openPlayerAtFramePositions(5, 12));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(engine->playerFramePosition(), 12);

    engine->closePlayer();
    EXPECT_EQ(engine->state(), CaptureState::Down);
}

TEST(GstCaptureEngineTest, PlayerRefusesAMissingFile)
{
    ORVANTA_REQUIRE_ELEMENTS("playbin");
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    QSignalSpy ended(engine.get(), &CaptureEngine::playerEnded);
    engine->setPlayerFileName(q(dir.file("gone.avi")));
    // A missing file is refused within the call, so the caller learns it from the result and no
    // playerEnded follows. A file that exists but is broken can fail later, as the next test
    // shows.
    EXPECT_FALSE(engine->openPlayer());
    EXPECT_EQ(engine->state(), CaptureState::Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
}

TEST(GstCaptureEngineTest, PlayerEndsWithAFailureOnAnEmptyOrBrokenClip)
{
    ORVANTA_REQUIRE_ELEMENTS("playbin", "avidemux");
    orvanta::test::TempDir dir;
    // The length of 16 is given because the text contains zero bytes, at the first of which a
    // plain conversion would stop: 4 for RIFF, 4 for the size field and 8 for the rest. The other
    // case is an empty file.
    for (const std::string& bytes : {std::string(), std::string("RIFF\x10\0\0\0AVI LIST", 16)}) {
        SCOPED_TRACE(bytes.size());
        auto engine = makeTestEngine();
        // GStreamer can lose the error of a demuxer that fails while it is
        // being plugged in: the open then ends by the engine's watch.
        engine->setOpenStallMs(1000);
        QSignalSpy ended(engine.get(), &CaptureEngine::playerEnded);
        QSignalSpy opened(engine.get(), &CaptureEngine::playerOpened);
        engine->setPlayerFileName(q(dir.write("broken.avi", bytes)));
        // Both outcomes are allowed: the engine may refuse the clip at once, or accept it and then
        // report an unsuccessful end with an error text. In neither case may playerOpened be sent.
        if (engine->openPlayer()) {
            ASSERT_TRUE(ended.wait(10000));
            EXPECT_FALSE(ended.first().at(0).toBool());
            EXPECT_FALSE(engine->lastError().isEmpty());
        }
        EXPECT_EQ(opened.count(), 0);
        EXPECT_NE(engine->state(), CaptureState::Player);
    }
}
