// Takes back to back behind a camera that stays live: a take still closing
// on a slow or held drive never holds the next one, each take ends in its
// own file with exactly one completion, and the camera is not rebuilt.
#include "tests/capture/CaptureTestSupport.h"

#include "foundation/ZqWriteFaults.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const QStringList kElements{"videotestsrc", "audiotestsrc", "appsink", "tee", "queue", "videoconvert",
                            "audioconvert", "videorate", "avimux", "avidemux"};

struct FaultsOff {
    ~FaultsOff() { ZqWriteFaults::Release(); }
};

// Every completion, by file.
struct Completions {
    explicit Completions(CaptureEngine& e)
    {
        QObject::connect(&e, &CaptureEngine::recordingCompleted, &e, [this](const QString& f, bool ok) {
            ++count[f];
            saved[f] = ok;
        });
        QObject::connect(&e, &CaptureEngine::previewStarted, &e, [this] { ++previews; });
    }
    std::map<QString, int> count;
    std::map<QString, bool> saved;
    int previews = 0;
};

bool reached(const CaptureEngine& e, double seconds)
{
    return QTest::qWaitFor([&] { return e.lastSampleTime() >= std::int64_t(seconds * 1e7); }, 10000);
}

// The window's Stop and the preview rule that follows it: the take ends, the
// preview is stopped and asked for again at once.
void stopAsTheWindowDoes(CaptureEngine& e)
{
    e.stopRecording();
    e.stopPreview();
    e.startPreview();
}

TEST(BackToBackTakes, ATakeClosingOnAHeldDriveDoesNotHoldTheNext)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    Completions done(*engine);
    const QString first = QString::fromStdString(dir.file("first.avi"));
    const QString second = QString::fromStdString(dir.file("second.avi"));
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.previews == 1; }, 10000));
    GstElement* camera = engine->livePipeline();

    engine->setRecordingFileName(first);
    ASSERT_TRUE(engine->startRecording());
    ASSERT_TRUE(reached(*engine, 1.0));
    // The first take's close waits for its folder's sync, which does not end.
    ZqWriteFaults::Block(ZqWriteStep::SyncFolder);
    stopAsTheWindowDoes(*engine);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZqWriteFaults::Held() > 0; }, 10000));
    ASSERT_TRUE(engine->savingTake());

    QElapsedTimer start;
    start.start();
    engine->setRecordingFileName(second);
    ASSERT_TRUE(engine->startRecording()) << engine->lastError().toStdString();
    EXPECT_LT(start.elapsed(), 1000) << "the start waited for the take before";
    ASSERT_TRUE(reached(*engine, 1.0));
    EXPECT_EQ(done.count.count(first), 0u) << "the first take is not closed yet: the case shows nothing";
    EXPECT_EQ(engine->livePipeline(), camera) << "the camera was rebuilt between the takes";

    stopAsTheWindowDoes(*engine);
    ZqWriteFaults::Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count.size() == 2 && !engine->savingTake(); }, 20000));
    EXPECT_EQ(engine->livePipeline(), camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.previews == 2; }, 5000))
        << "the preview shown again is told once the takes are saved";
    for (const QString& file : {first, second}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(done.count[file], 1);
        EXPECT_TRUE(done.saved[file]);
        const MediaInfo media = inspectMedia(file);
        EXPECT_TRUE(media.ok);
        EXPECT_GE(media.seconds, 0.9);
    }
}

// The tee's sink pad that carries raw video or raw sound in the live pipeline.
GstPad* teeInput(GstElement* pipeline, const char* media)
{
    GstPad* found = nullptr;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_str_equal(GST_OBJECT_NAME(factory), "tee")) {
            GstPad* sink = gst_element_get_static_pad(element, "sink");
            GstCaps* caps = gst_pad_get_current_caps(sink);
            if (caps && g_str_equal(gst_structure_get_name(gst_caps_get_structure(caps, 0)), media))
                found = GST_PAD(gst_object_ref(sink));
            if (caps)
                gst_caps_unref(caps);
            gst_object_unref(sink);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// On a busy machine the picture may reach a stopped take after the next take
// began: those last frames are the stopped take's, never the next take's time
// (a timed take counts its warning and its length from it).
TEST(BackToBackTakes, TheNextTakesTimeIsItsOwnFromItsFirstFrame)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    Completions done(*engine);
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.previews == 1; }, 10000));
    GstPad* video = teeInput(engine->livePipeline(), "video/x-raw");
    GstPad* audio = teeInput(engine->livePipeline(), "audio/x-raw");
    ASSERT_TRUE(video && audio);
    // Holds the picture back while the sound goes on.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool on = false;
        bool holding = false;
        std::atomic<std::int64_t> audioAt{-1};
    } hold;
    gst_pad_add_probe(
        video, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer d) {
            auto& h = *static_cast<Hold*>(d);
            std::unique_lock lock(h.mutex);
            h.holding = h.on;
            h.changed.notify_all();
            h.changed.wait(lock, [&] { return !h.on; });
            h.holding = false;
            return GST_PAD_PROBE_OK;
        },
        &hold, nullptr);
    gst_pad_add_probe(
        audio, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer d) {
            static_cast<Hold*>(d)->audioAt = std::int64_t(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
            return GST_PAD_PROBE_OK;
        },
        &hold, nullptr);

    engine->setRecordingFileName(QString::fromStdString(dir.file("first.avi")));
    ASSERT_TRUE(engine->startRecording());
    ASSERT_TRUE(reached(*engine, 1.0));
    {
        std::unique_lock lock(hold.mutex);
        hold.on = true;
        ASSERT_TRUE(hold.changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold.holding; }));
    }
    // The sound gets well ahead of the held picture, then the take stops and
    // the next begins.
    const std::int64_t heldFrom = hold.audioAt.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold.audioAt.load() >= heldFrom + 400'000'000; }, 10000));
    engine->stopRecording();
    engine->setRecordingFileName(QString::fromStdString(dir.file("second.avi")));
    ASSERT_TRUE(engine->startRecording()) << engine->lastError().toStdString();
    ASSERT_LT(engine->lastSampleTime(), 5'000'000);

    // Every value the next take's time takes while the held picture goes on.
    std::atomic<bool> watching{true};
    std::atomic<std::int64_t> most{0};
    std::thread watch([&] {
        while (watching)
            most = std::max(most.load(), engine->lastSampleTime());
    });
    {
        std::lock_guard lock(hold.mutex);
        hold.on = false;
    }
    hold.changed.notify_all();
    const bool ran = reached(*engine, 0.5);
    watching = false;
    watch.join();
    gst_object_unref(video);
    gst_object_unref(audio);
    ASSERT_TRUE(ran);
    EXPECT_LT(most.load(), 9'000'000) << "the stopped take's time showed as the next take's";
    engine->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count.size() == 2 && !engine->savingTake(); }, 20000));
}

// A preview that is not asked for again goes down once the takes' branches
// have drained, and a camera needed only by a take keeps running until then.
TEST(BackToBackTakes, APreviewStoppedDuringATakesEndGoesDownOnceTheTakeHasDrained)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    Completions done(*engine);
    const QString file = QString::fromStdString(dir.file("take.avi"));
    ASSERT_TRUE(engine->startPreview());
    engine->setRecordingFileName(file);
    ASSERT_TRUE(engine->startRecording());
    ASSERT_TRUE(reached(*engine, 1.0));
    engine->stopRecording();
    engine->stopPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count[file] == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->state() == CaptureState::Down; }, 10000));
    EXPECT_EQ(engine->livePipeline(), nullptr);
    EXPECT_TRUE(done.saved[file]);
    EXPECT_TRUE(inspectMedia(file).ok);
}

} // namespace
