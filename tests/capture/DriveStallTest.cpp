// A recordings drive that stops taking data in the middle of a take: what it
// missed is left out of picture and sound alike, so the file plays in step
// and no longer than the take ran, and the operator hears how long the drive
// was away and how much of the take is missing; the time of the last sample,
// which a timed take's markers are read from, is the file's.
#include "tests/capture/CaptureTestSupport.h"

#include "foundation/ZqWriteFaults.h"
#include "tests/support/FreezableDrive.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const QStringList kElements{"videotestsrc", "audiotestsrc", "appsink", "tee", "queue", "videoconvert",
                            "audioconvert", "videorate", "avimux"};

// A drive that stops answering for a while: frozen (a real file system,
// needs root) or the take's writes held in the program.
struct Stall {
    const char* name;
    bool frozen;
    int seconds;
};

std::ostream& operator<<(std::ostream& out, const Stall& s)
{
    return out << s.name;
}

class DriveStallTest : public ::testing::TestWithParam<Stall> {};

TEST_P(DriveStallTest, TheTakePlaysInStepAndNoLongerThanItRan)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    const Stall stall = GetParam();
    if (stall.frozen)
        if (const QString missing = orvanta::test::FreezableDrive::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    orvanta::test::TempDir dir;
    orvanta::test::FreezableDrive drive;
    QString folder = QString::fromStdString(dir.str());
    if (stall.frozen) {
        ASSERT_TRUE(drive.Make(folder, 256));
        folder = drive.mount;
    }
    struct Release {
        ~Release() { ZqWriteFaults::Release(); }
    } release;
    auto engine = makeTestEngine();
    const QString file = folder + QStringLiteral("/take.avi");
    bool done = false, ok = false;
    RecordingEnd end;
    QElapsedTimer ran;
    QObject::connect(engine.get(), &CaptureEngine::recordingStarted, [&] { ran.start(); });
    QObject::connect(engine.get(), &CaptureEngine::recordingCompleted, [&](const QString&, bool success) {
        done = true;
        ok = success;
        end = engine->lastRecordingEnd();
    });
    const auto reached = [&](double seconds) {
        return QTest::qWaitFor([&] { return engine->lastSampleTime() >= std::int64_t(seconds * 1e7); }, 10000);
    };
    engine->setRecordingFileName(file);
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(engine->startRecording());
    ASSERT_TRUE(reached(1.5));

    // The time of the take kept so far: the last sample's time is the file's,
    // with what was left out not counted.
    const auto keptSeconds = [&] { return double(engine->lastSampleTime()) / 1e7; };
    if (stall.frozen)
        ASSERT_TRUE(drive.Freeze());
    else
        ZqWriteFaults::Block(ZqWriteStep::Write);
    // Held until the drive has been away that long and what the queue cannot
    // keep is being left out: said while it lasts, read without asking the drive.
    const std::int64_t stallMs = stall.seconds * 1000;
    DriveStall during;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            during = engine->driveStall();
            return during.waitingMs >= stallMs && during.missingMs >= stallMs - 2500;
        },
        int(stallMs) + 60000))
        << "waiting " << during.waitingMs << " ms, missing " << during.missingMs << " ms";
    const double keptThroughTheStall = keptSeconds();
    if (stall.frozen)
        drive.Thaw();
    else
        ZqWriteFaults::Release();
    // Once the backlog is written, the take goes on: 1.5 s more kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptSeconds() >= keptThroughTheStall + 1.5; }, 60000));
    const double tookSeconds = double(ran.elapsed()) / 1000;
    // A timed take's markers are read from here: they must lie in the file.
    const double markAtStop = double(engine->lastSampleTime()) / 1e7;
    engine->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    ASSERT_TRUE(ok) << end.problem.toStdString();

    const StreamSeconds got = streamSeconds(file);
    EXPECT_NEAR(got.video, got.audio, 0.2);
    EXPECT_LE(got.video, tookSeconds + 0.1);
    EXPECT_LE(got.audio, tookSeconds + 0.1);
    // What came before the stall and some of what the queue held through it,
    // then the 1.5 s after it.
    EXPECT_GE(keptThroughTheStall, 1.5 + 0.5);
    EXPECT_GE(got.video, keptThroughTheStall + 1.5 - 0.2);
    EXPECT_NEAR(double(end.missingMs) / 1000, tookSeconds - got.video, 0.5);
    EXPECT_NEAR(markAtStop, got.video, 0.3) << "the last sample's time is not the file's";
    EXPECT_GE(end.stalledMs, stallMs - 1000);
    EXPECT_TRUE(end.problem.startsWith(QStringLiteral("The recordings drive did not answer for ")))
        << end.problem.toStdString();
    EXPECT_EQ(engine->framesDropped(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, DriveStallTest,
                         ::testing::Values(Stall{"Held3s", false, 3}, Stall{"Frozen5s", true, 5},
                                           Stall{"Frozen20s", true, 20}),
                         [](const ::testing::TestParamInfo<Stall>& row) { return std::string(row.param.name); });

} // namespace
