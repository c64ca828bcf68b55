// Takes back to back behind a camera that stays live: a take still closing
// on a slow or held drive never holds the next one, each take ends in its
// own file with exactly one completion, and the camera is not rebuilt.
#include "tests/capture/CaptureTestSupport.h"

#include "foundation/ZqWriteFaults.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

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
