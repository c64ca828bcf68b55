// How a take ends when its disk does not simply take the data: slow, stalled,
// gone, failing its syncs, or with a link planted at the take's name.
#include "tests/capture/CaptureTestSupport.h"

#include "foundation/ZqTemplates.h"
#include "foundation/ZqWriteFaults.h"
#include "platform/capture/AviRepair.h"
#include "platform/capture/GstPtr.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowThreadWatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const QStringList kElements{"videotestsrc", "audiotestsrc", "appsink", "tee", "queue", "videoconvert",
                            "audioconvert", "videorate", "avimux", "avidemux"};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Leaves the write-fault hook as it found it, whatever the test did.
struct FaultsOff {
    ~FaultsOff()
    {
        ZqWriteFaults::Disarm();
        ZqWriteFaults::Release();
        ZqWriteFaults::SetDelay(ZqWriteStep::Write, 0);
    }
};

struct Completion {
    explicit Completion(CaptureEngine& e)
    {
        QObject::connect(&e, &CaptureEngine::recordingCompleted, &e, [this, &e](const QString& f, bool success) {
            ++count;
            file = f;
            ok = success;
            end = e.lastRecordingEnd();
        });
    }
    bool wait(int ms = 20000) const
    {
        return QTest::qWaitFor([this] { return count > 0; }, ms);
    }
    int count = 0;
    QString file;
    bool ok = false;
    RecordingEnd end;
};

bool startTake(GstCaptureEngine& engine, const QString& file, double seconds)
{
    engine.setRecordingFileName(file);
    return engine.startRecording() &&
           QTest::qWaitFor([&] { return engine.lastSampleTime() >= std::int64_t(seconds * 1e7); }, 10000);
}

bool waitForSample(GstCaptureEngine& engine, double seconds)
{
    return QTest::qWaitFor([&] { return engine.lastSampleTime() >= std::int64_t(seconds * 1e7); }, 10000);
}

// The frame count of a closed AVI's main header.
std::int64_t framesInHeader(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(64 * 1024);
    const qsizetype avih = head.indexOf("avih");
    return avih < 0 ? -1 : std::int64_t(le32(head, avih + 8 + 16));
}

// Records seconds, then slows every write by delayMs while the take goes
// on to backlog seconds, and stops it; the time the stop took, or -1.
// heldMs receives the longest time the GUI thread waited on another thread
// meanwhile (a busy machine that gives it no processor does not count).
qint64 stopOnASlowDisk(GstCaptureEngine& engine, const Completion& done, const QString& file, double seconds,
                       int delayMs, double backlog, long* heldMs = nullptr)
{
    if (!startTake(engine, file, seconds))
        return -1;
    ZqWriteFaults::SetDelay(ZqWriteStep::Write, delayMs);
    if (!waitForSample(engine, backlog))
        return -1;
    QElapsedTimer stop;
    orvanta::test::WindowThreadWatch watch;
    stop.start();
    engine.stopRecording();
    const bool ended = done.wait();
    ZqWriteFaults::SetDelay(ZqWriteStep::Write, 0);
    if (heldMs)
        *heldMs = watch.LongestBlockedMs();
    return ended ? stop.elapsed() : -1;
}

// Records "held.avi" for a moment, then holds every write from now on, as a
// drive that stops answering does, until one of the take's is held.
bool recordThenHoldTheDrive(GstCaptureEngine& engine, const orvanta::test::TempDir& dir)
{
    if (!startTake(engine, q(dir.file("held.avi")), 0.5))
        return false;
    ZqWriteFaults::Block(ZqWriteStep::Write);
    return QTest::qWaitFor([] { return ZqWriteFaults::Held() > 0; }, 10000);
}

} // namespace

// A disk that takes every write slowly: the stop waits for as long as the
// file keeps growing, far past the time without progress that would end it,
// and the take is whole.
TEST(TakeEnd, AStopOnASlowDiskWaitsWhileTheFileGrows)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    engine->setFinalizeStallMs(400);
    Completion done(*engine);
    const QString file = q(dir.file("slow.avi"));
    // Frames queue up behind the slow writes.
    const qint64 took = stopOnASlowDisk(*engine, done, file, 0.3, 10, 1.0);
    ASSERT_GE(took, 0);
    EXPECT_TRUE(done.ok);
    EXPECT_GT(took, 400) << "nothing was queued: the case shows nothing";
    EXPECT_TRUE(done.end.problem.isEmpty()) << done.end.problem.toStdString();
    EXPECT_EQ(done.end.framesLost, 0);
    // All of it, but for the frames still in flight at the end; a cut queue
    // would lack a dozen or more.
    EXPECT_NEAR(double(framesInHeader(file)), double(engine->framesCaptured()), 3.0);
    EXPECT_TRUE(inspectMedia(file).ok);
}

// A drive that stops answering mid-take and stays hung past the stop: the
// stop is not given up while the program runs. What the take holds in memory
// waits for the drive, the operator hears how much, and once the drive
// answers it is all written: picture and sound end together where the take
// was stopped.
TEST(TakeEnd, AStopOnAHungDriveKeepsWhatIsHeldAndWritesItOnceTheDriveAnswers)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    engine->setFinalizeStallMs(300);
    Completion done(*engine);
    qint64 heldMs = -1;
    QObject::connect(engine.get(), &CaptureEngine::takeWaitsForDrive, engine.get(),
                     [&](const QString&, qint64 ms) { heldMs = ms; });
    const QString file = q(dir.file("hung.avi"));
    ASSERT_TRUE(startTake(*engine, file, 1.0));
    ZqWriteFaults::Block(ZqWriteStep::Write);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZqWriteFaults::Held() > 0; }, 10000));
    // Held for less than the drive may take before time is left out, but for
    // more once the half second of picture the muxer keeps behind the sound
    // is counted too.
    ASSERT_TRUE(waitForSample(*engine, 2.7));
    const double stoppedAt = double(engine->lastSampleTime()) / 1e7;
    engine->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldMs >= 0; }, 10000)) << "nobody was told";
    EXPECT_GT(heldMs, 500);
    EXPECT_GT(engine->heldForDriveMs(), 500);
    // Well past the time without progress that once gave the stop up.
    QTest::qWait(1000);
    EXPECT_EQ(done.count, 0) << done.end.problem.toStdString();
    ZqWriteFaults::Release();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(done.ok) << done.end.problem.toStdString();
    EXPECT_EQ(done.end.framesLost, 0);
    const StreamSeconds got = streamSeconds(file);
    EXPECT_NEAR(got.video, stoppedAt, 0.3) << "what was held was not written";
    EXPECT_NEAR(got.audio, got.video, 0.2);
    EXPECT_EQ(done.count, 1);
}

// A drive that took nothing for a while before the stop is not answering
// from the stop on: no wait for it helps, and an end does not make one. Once
// it answers, the take is written all the same.
TEST(TakeEnd, ADriveHeldSinceBeforeTheStopIsNotAnsweringAtTheStop)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    Completion done(*engine);
    ASSERT_TRUE(recordThenHoldTheDrive(*engine, dir));
    // Longer than a slow drive may take to answer one write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->driveStall().waitingMs >= 2500; }, 15000));
    engine->stopRecording();
    EXPECT_FALSE(engine->takeAnswering());
    ZqWriteFaults::Release();
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(done.ok) << done.end.problem.toStdString();
}

// The engine ends while its take's drive does not answer, a thumbnail
// beside the take waiting for that drive too: the end leaves both to the
// drive, and takes no longer for the thumbnail than for the take.
TEST(TakeEnd, AnEngineEndingOnAHungDriveDoesNotWaitForAThumbnailBesideTheTake)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    engine->setFinalizeStallMs(300);
    ASSERT_TRUE(recordThenHoldTheDrive(*engine, dir));
    ASSERT_TRUE(engine->captureFrameDetached(q(dir.file("held.jpg")), nullptr));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZqWriteFaults::Held() > 1; }, 10000));
    engine->stopRecording();
    QElapsedTimer ending;
    ending.start();
    engine.reset();
    // Well below the bound a writer on a drive that answers is given.
    EXPECT_LT(ending.elapsed(), 4000);
    EXPECT_EQ(ZqWriteFaults::Held(), 2);
}

// Counts the buffers the camera's preview sink is handed, on the streaming
// thread: they go on while the test holds the window's thread.
struct PreviewFrames {
    explicit PreviewFrames(GstElement* pipeline)
    {
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* f = gst_element_get_factory(e);
            if (f && g_str_equal(GST_OBJECT_NAME(f), "appsink"))
                pad.reset(gst_element_get_static_pad(e, "sink"));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        if (pad)
            probe = gst_pad_add_probe(
                pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad*, GstPadProbeInfo*, gpointer d) {
                    ++*static_cast<std::atomic<int>*>(d);
                    return GST_PAD_PROBE_OK;
                },
                &count, nullptr);
    }
    ~PreviewFrames()
    {
        if (pad)
            gst_pad_remove_probe(pad.get(), probe);
    }
    GstPtr<GstPad> pad;
    gulong probe = 0;
    std::atomic<int> count{0};
};

// A take whose writes fail ends alone, even when the window hears of it
// late: the camera goes on to the preview and the next take gets frames.
TEST(TakeEnd, AFailedTakeLeavesTheCameraRunning)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    Completion done(*engine);
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(startTake(*engine, q(dir.file("failed.avi")), 0.3));
    GstElement* camera = engine->livePipeline();
    PreviewFrames shown(camera);
    ASSERT_TRUE(shown.pad);
    ZqWriteFaults::Arm(ZqWriteStep::Write, 1, EIO, -1);
    // The window's thread stays away while the camera pushes on into the
    // failed branch, as on a busy machine.
    QElapsedTimer held;
    held.start();
    while (!ZqWriteFaults::Fired() && held.elapsed() < 10000)
        ::usleep(1000);
    ASSERT_TRUE(ZqWriteFaults::Fired());
    const int atFault = shown.count;
    while (shown.count < atFault + 15 && held.elapsed() < 10000)
        ::usleep(1000);
    EXPECT_GE(shown.count, atFault + 15) << "the preview stopped with its take's branch";
    ASSERT_TRUE(done.wait());
    ZqWriteFaults::Disarm();
    EXPECT_FALSE(done.ok);
    const int atEnd = shown.count;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count > atEnd + 5; }, 10000)) << "no preview after the take";
    EXPECT_EQ(engine->livePipeline(), camera);

    const QString next = q(dir.file("next.avi"));
    ASSERT_TRUE(startTake(*engine, next, 0.5));
    engine->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count == 2; }, 20000));
    EXPECT_TRUE(done.ok);
    EXPECT_GT(framesInHeader(next), 0);
}

// The take's drive goes away mid-take: its writes fail, or its folder is no
// longer there (a lazy unmount). What was written is kept, and so is the
// note: the take is reported unfinished, never deleted.
TEST(TakeEnd, ADriveThatGoesAwayKeepsTheTakeAndSaysSo)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    for (const char* how : {"writes fail", "folder gone"}) {
        SCOPED_TRACE(how);
        orvanta::test::TempDir dir;
        FaultsOff off;
        std::filesystem::create_directory(dir.file("stick"));
        auto engine = makeTestEngine();
        Completion done(*engine);
        const QString file = q(dir.file("stick/take.avi"));
        ASSERT_TRUE(startTake(*engine, file, 0.5));
        // What reached the file before the drive went away must all be kept;
        // a loaded machine writes later than the samples arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file).size() > 64 * 1024; }, 10000));
        const qint64 written = QFileInfo(file).size();
        QString keptAt = file;
        if (how == std::string("writes fail")) {
            ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENODEV, -1);
        } else {
            std::filesystem::rename(dir.file("stick"), dir.file("gone"));
            keptAt = q(dir.file("gone/take.avi"));
            ASSERT_TRUE(waitForSample(*engine, 0.8));
            engine->stopRecording();
        }
        ASSERT_TRUE(done.wait());
        ZqWriteFaults::Disarm();
        EXPECT_EQ(done.count, 1);
        EXPECT_FALSE(done.ok);
        EXPECT_TRUE(done.end.keptUnfinished);
        EXPECT_EQ(done.end.problem,
                  QStringLiteral("The drive of the recording went away; what was written is kept: ") + file);
        EXPECT_GE(QFileInfo(keptAt).size(), written);
        if (how == std::string("folder gone")) {
            // The descriptor finished the take where it went.
            EXPECT_TRUE(inspectMedia(keptAt).ok);
        }
    }
}

// A sync of the take that fails, every one or only the last one after the
// muxer finished: the take is not reported saved, and is kept with its note.
TEST(TakeEnd, AFailedSyncIsAFailedSaveThatKeepsTheTake)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    for (const bool every : {true, false}) {
        SCOPED_TRACE(every ? "every sync" : "the final sync");
        orvanta::test::TempDir dir;
        FaultsOff off;
        auto engine = makeTestEngine();
        Completion done(*engine);
        const QString file = q(dir.file("unsynced.avi"));
        if (every)
            ZqWriteFaults::Arm(ZqWriteStep::Fsync, 1, EIO, -1);
        // Stopped before the first periodic sync when only the last one fails.
        ASSERT_TRUE(startTake(*engine, file, every ? 1.3 : 0.2));
        if (!every)
            ZqWriteFaults::Arm(ZqWriteStep::Fsync, 1, EIO);
        engine->stopRecording();
        ASSERT_TRUE(done.wait());
        EXPECT_TRUE(ZqWriteFaults::Fired()) << "the take was never synced";
        ZqWriteFaults::Disarm();
        EXPECT_FALSE(done.ok);
        EXPECT_TRUE(done.end.keptUnfinished);
        EXPECT_TRUE(done.end.problem.contains(QString::fromUtf8(g_strerror(EIO))))
            << done.end.problem.toStdString();
        EXPECT_TRUE(done.end.problem.endsWith(file));
        EXPECT_TRUE(inspectMedia(file).ok) << "what was written is kept";
    }
}

// The muxer cannot close the take (its disk is full) and the repair that
// follows fails too, at any of its steps: the take holds frames, so it is
// kept unfinished and said so, never reported as lost. Once the disk has
// room, the frames are there.
TEST(TakeEnd, ARepairThatFailsKeepsTheTake)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    struct Case {
        const char* name;
        std::function<void()> arm;
    };
    const std::vector<Case> cases{
        {"header write", [] { ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC, -1); }},
        {"truncate",
         [] {
             ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC, -1);
             ZqWriteFaults::ArmAlso(ZqWriteStep::Truncate, 1, EIO, -1);
         }},
        // Only the muxer's next write fails; the repair writes, then cannot sync.
        {"sync",
         [] {
             ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC);
             ZqWriteFaults::ArmAlso(ZqWriteStep::DataSync, 1, EIO, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvanta::test::TempDir dir;
        FaultsOff off;
        auto engine = makeTestEngine();
        Completion done(*engine);
        const QString file = q(dir.file("full.avi"));
        ASSERT_TRUE(startTake(*engine, file, 1.0));
        // Frames are in the file, not only sound and headers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file).size() > 256 * 1024; }, 10000));
        c.arm();
        ASSERT_TRUE(done.wait());
        EXPECT_TRUE(ZqWriteFaults::Fired());
        ZqWriteFaults::Disarm();
        EXPECT_FALSE(done.ok);
        EXPECT_TRUE(done.end.keptUnfinished) << "the take would be deleted";
        EXPECT_TRUE(done.end.problem.startsWith(QStringLiteral("The recording could not be finished")))
            << done.end.problem.toStdString();
        EXPECT_TRUE(done.end.problem.endsWith(file)) << done.end.problem.toStdString();
        const AviRepair::Result later = AviRepair::repair(file.toStdString());
        EXPECT_TRUE(later.usable()) << later.error;
        EXPECT_GT(later.videoFrames, 0);
    }
}

// A drive that stops answering while the take is being closed (its syncs):
// the operator hears of it once the close made no progress for the bound,
// the take is left for the repair at the next start, and the engine can be
// destroyed without waiting for the drive.
TEST(TakeEnd, ACloseOnADriveThatHangsIsGivenUpAndSaidSo)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    engine->setFinalizeStallMs(200);
    // Long enough that a busy machine's slow muxer end is not taken for the
    // drive: the close is given up while it waits in the held sync.
    engine->setUnansweredMs(2000);
    Completion done(*engine);
    const QString file = q(dir.file("hung.avi"));
    ASSERT_TRUE(startTake(*engine, file, 0.5));
    ZqWriteFaults::Block(ZqWriteStep::SyncFolder);
    QElapsedTimer stop;
    stop.start();
    engine->stopRecording();
    ASSERT_TRUE(done.wait(20000)) << "still saving";
    EXPECT_LT(stop.elapsed(), 15000);
    EXPECT_FALSE(done.ok);
    EXPECT_TRUE(done.end.keptUnfinished);
    EXPECT_TRUE(
        done.end.problem.startsWith(QStringLiteral("The recordings drive does not answer: ") + q(dir.str())))
        << done.end.problem.toStdString();
    EXPECT_TRUE(done.end.problem.endsWith(file));
    EXPECT_FALSE(engine->savingTake());
    QElapsedTimer end;
    end.start();
    engine.reset();
    EXPECT_LT(end.elapsed(), 8000) << "the engine's end waited for the drive";
    EXPECT_GT(ZqWriteFaults::Held(), 0) << "the drive answered: the case shows nothing";
    ZqWriteFaults::Release();
    EXPECT_EQ(done.count, 1);
}

// Whatever is at the take's name when it starts is never written through:
// only the empty file that reserved the name is taken over.
TEST(TakeEnd, NothingAtTheTakesNameIsWrittenThrough)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    const std::string victim = dir.write("victim.avi", "the user's own file");
    struct Case {
        const char* name;
        std::function<void(const std::string& take)> plant;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"link to a file", [&](const std::string& t) { ASSERT_EQ(::symlink(victim.c_str(), t.c_str()), 0); },
         false},
        {"dangling link",
         [&](const std::string& t) { ASSERT_EQ(::symlink(dir.file("made-by-link.avi").c_str(), t.c_str()), 0); },
         false},
        {"second name of a file", [&](const std::string& t) { ASSERT_EQ(::link(victim.c_str(), t.c_str()), 0); },
         false},
        {"file with data", [&](const std::string& t) { dir.write(std::filesystem::path(t).filename(), "data"); },
         false},
        {"empty reservation", [&](const std::string& t) { dir.write(std::filesystem::path(t).filename(), ""); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string take = dir.file(std::string(c.name) + ".avi");
        c.plant(take);
        auto engine = makeTestEngine();
        Completion done(*engine);
        engine->setRecordingFileName(q(take));
        EXPECT_EQ(engine->startRecording(), c.accepted);
        if (c.accepted) {
            ASSERT_TRUE(waitForSample(*engine, 0.3));
            engine->stopRecording();
            ASSERT_TRUE(done.wait());
            EXPECT_TRUE(done.ok);
        } else {
            EXPECT_TRUE(engine->lastError().contains(q(take))) << engine->lastError().toStdString();
            QTest::qWait(50);
            EXPECT_EQ(done.count, 0);
        }
        EXPECT_EQ(orvanta::test::TempDir::read(victim), "the user's own file");
        EXPECT_FALSE(std::filesystem::exists(dir.file("made-by-link.avi")));
    }

    // The naming reserves the name and passes over a link there, dangling or not.
    for (const char* target : {"victim.avi", "nowhere.avi"}) {
        SCOPED_TRACE(target);
        orvanta::test::TempDir folder;
        ASSERT_EQ(::symlink(dir.file(target).c_str(), folder.file("take.avi").c_str()), 0);
        const std::string name = ZQ_BuildFileNameFromTemplate("", "", "", folder.str(), "avi", "take", "", -1,
                                                               true, false, false, true);
        EXPECT_NE(name, folder.file("take.avi"));
        struct stat st {};
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.avi")));
    EXPECT_EQ(orvanta::test::TempDir::read(victim), "the user's own file");
}

// A link put at the name while the take runs changes nothing: the take goes
// on into its own file, and the end says the name no longer leads to it.
TEST(TakeEnd, ALinkPlantedMidTakeIsNotWrittenThrough)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    const std::string victim = dir.write("victim.avi", "the user's own file");
    auto engine = makeTestEngine();
    Completion done(*engine);
    const std::string take = dir.file("take.avi");
    ASSERT_TRUE(startTake(*engine, q(take), 0.3));
    ASSERT_EQ(::unlink(take.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), take.c_str()), 0);
    ASSERT_TRUE(waitForSample(*engine, 0.6));
    engine->stopRecording();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(orvanta::test::TempDir::read(victim), "the user's own file");
    EXPECT_FALSE(done.ok);
    EXPECT_TRUE(done.end.keptUnfinished);
    EXPECT_FALSE(done.end.problem.isEmpty());
}
