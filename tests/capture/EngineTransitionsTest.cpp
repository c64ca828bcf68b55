/*
 * Puts capture engines through short scripts of calls and compares the state after each step with
 * a table, so that a fake engine and the one from makeTestEngine are held to the same transitions.
 * RunTable walks the rows in order on a single engine, so a row inherits the state and the
 * extra-preparation setting that the row before it left. Signals set local flags that the awaiting
 * steps poll; on the fake, the test emits those signals itself just before it waits. A separate
 * test follows the last error through a failed start and a good one.
 */
#include "platform/capture/FakeCaptureEngine.h"
#include "tests/capture/CaptureTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace orvanta::capture;

// What a test does to an engine, and the state it must be in afterwards.
enum class Op {
    ExtraPreparation,
    NoExtraPreparation,
    StartPreview,
    StartRecording,
    StartRecordingNowhere,
    AwaitReady,
    Resume,
    AwaitStarted,
    Stop,
    AwaitCompleted,
    StopPreview
};

struct Step {
    Op op;
    CaptureState state;
};

struct Row {
    const char* name;
    std::vector<Step> steps;
};

// Order matters here. "stop while armed" ends in Preview with extra preparation still on, so
// "refused start" calls startPreview on a preview that already runs, which must return true and
// stay in Preview. A row put between them inherits both.
const Row kRows[] = {
    {"preview", {{Op::StartPreview, CaptureState::Preview}, {Op::StopPreview, CaptureState::Down}}},
    // Without extra preparation a start records at once.
    {"record",
     {{Op::NoExtraPreparation, CaptureState::Down},
      {Op::StartPreview, CaptureState::Preview},
      {Op::StartRecording, CaptureState::Recording},
      {Op::AwaitReady, CaptureState::Recording},
      {Op::Resume, CaptureState::Recording},
      {Op::AwaitStarted, CaptureState::Recording},
      {Op::Stop, CaptureState::Finalizing},
      {Op::AwaitCompleted, CaptureState::Preview},
      {Op::StopPreview, CaptureState::Down}}},
    // With it the start is held ready until it is resumed.
    {"record prepared",
     {{Op::ExtraPreparation, CaptureState::Down},
      {Op::StartPreview, CaptureState::Preview},
      {Op::StartRecording, CaptureState::Armed},
      {Op::AwaitReady, CaptureState::Armed},
      {Op::Resume, CaptureState::Recording},
      {Op::AwaitStarted, CaptureState::Recording},
      {Op::Stop, CaptureState::Finalizing},
      {Op::AwaitCompleted, CaptureState::Preview},
      {Op::StopPreview, CaptureState::Down}}},
    {"stop while armed",
     {{Op::ExtraPreparation, CaptureState::Down},
      {Op::StartPreview, CaptureState::Preview},
      {Op::StartRecording, CaptureState::Armed},
      {Op::Stop, CaptureState::Finalizing},
      {Op::AwaitCompleted, CaptureState::Preview}}},
    {"refused start",
     {{Op::StartPreview, CaptureState::Preview},
      {Op::StartRecordingNowhere, CaptureState::Preview},
      {Op::StopPreview, CaptureState::Down}}},
};

// Runs the table on one engine; on the fake the awaited events are scripted.
void RunTable(CaptureEngine& engine, FakeCaptureEngine* fake)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool ready = false, started = false, completed = false;
    QObject::connect(&engine, &CaptureEngine::recordingReadyToStart, [&] { ready = true; });
    QObject::connect(&engine, &CaptureEngine::recordingStarted, [&](const QString&) { started = true; });
    QObject::connect(&engine, &CaptureEngine::recordingCompleted,
                     [&](const QString&, bool) { completed = true; });
    // Counts takes over the whole table, not per row, so the three recording starts write
    // take1.avi, take2.avi and take3.avi and do not meet each other's files.
    int take = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        for (const Step& step : row.steps) {
            SCOPED_TRACE(int(step.op));
            // Names the file of the latest start for the events scripted on the fake: after the
            // first start take is 1 and this gives take1.avi. During a StartRecording step it is
            // still one behind, which is why that case builds its own name.
            const QString file = dir.filePath(QStringLiteral("take%1.avi").arg(take));
            switch (step.op) {
            case Op::ExtraPreparation:
            case Op::NoExtraPreparation:
                engine.setExtraPreparation(step.op == Op::ExtraPreparation);
                break;
            case Op::StartPreview:
                EXPECT_TRUE(engine.startPreview());
                break;
            case Op::StopPreview:
                engine.stopPreview();
                break;
            case Op::StartRecording:
                // Cleared before the start, not after it: flags left from an earlier take would
                // end the later waits at once, and clearing them afterwards could wipe out an
                // event of this take.
                ready = started = completed = false;
                engine.setRecordingFileName(dir.filePath(QStringLiteral("take%1.avi").arg(++take)));
                EXPECT_TRUE(engine.startRecording());
                break;
            case Op::StartRecordingNowhere:
                // The folder "missing" is not created in the temporary directory, so the start has
                // nowhere to write and must leave a text in lastError.
                engine.setRecordingFileName(dir.filePath(QStringLiteral("missing/take.avi")));
                EXPECT_FALSE(engine.startRecording());
                EXPECT_FALSE(engine.lastError().isEmpty());
                break;
            case Op::AwaitReady:
                if (fake)
                    fake->emitRecordingReadyToStart();
                EXPECT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));
                break;
            case Op::Resume:
                engine.resumeRecording();
                break;
            case Op::AwaitStarted:
                if (fake)
                    fake->emitRecordingStarted(file);
                EXPECT_TRUE(QTest::qWaitFor([&] { return started; }, 5000));
                break;
            case Op::Stop:
                engine.stopRecording();
                break;
            case Op::AwaitCompleted:
                if (fake)
                    fake->emitRecordingCompleted(file, true);
                EXPECT_TRUE(QTest::qWaitFor([&] { return completed; }, 10000));
                break;
            }
            // Steps without a wait are checked before the event loop runs again, so Stop must
            // already show Finalizing when the call returns. The cast to int lets a failure print
            // both states as numbers.
            EXPECT_EQ(int(engine.state()), int(step.state));
        }
    }
}

TEST(EngineTransitionsTest, FakeFollowsTheTable)
{
    FakeCaptureEngine fake;
    RunTable(fake, &fake);
}

TEST(EngineTransitionsTest, RealEngineFollowsTheTable)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux");
    auto engine = orvanta::capture::test::makeTestEngine();
    RunTable(*engine, nullptr);
}

// A failed start's error does not outlive the next good start.
TEST(EngineTransitionsTest, GoodStartClearsTheLastError)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc");
    auto engine = orvanta::capture::test::makeTestEngine();
    // Kept so that the second start differs from the failed one in nothing but a valid device
    // index.
    const int device = engine->config().videoDevice;
    engine->setVideoDevice(-1);
    EXPECT_FALSE(engine->startPreview());
    EXPECT_EQ(engine->lastError(), QStringLiteral("No video device is chosen (View > Options)."));
    engine->setVideoDevice(device);
    ASSERT_TRUE(engine->startPreview());
    EXPECT_EQ(engine->lastError(), QString());
    engine->stopPreview();
}

} // namespace
