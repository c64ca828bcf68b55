// What a take, a preview and a clip give back when they end: the take's
// descriptor, the pipelines and their elements, whatever is still queued for
// an engine that goes away.
#include "tests/capture/CaptureTestSupport.h"

#include "foundation/ZqWriteFaults.h"
#include "platform/capture/AviRepair.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const QStringList kElements{"videotestsrc", "audiotestsrc", "appsink", "tee",      "queue",   "videoconvert",
                            "audioconvert", "videorate",    "avimux",  "avidemux", "playbin"};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The descriptors of this process that name path.
int descriptorsNaming(const QString& path)
{
    const std::string wanted = QFile::encodeName(path).toStdString();
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string named = std::filesystem::read_symlink(fd.path(), ec).string();
        if (named == wanted || named == wanted + " (deleted)")
            ++n;
    }
    return n;
}

// GStreamer objects watched until they are finalized. The flags live as long
// as the process: an object that outlives the test may still be finalized.
class Finalization {
public:
    void watch(gpointer object, const char* what)
    {
        ASSERT_NE(object, nullptr) << what;
        const int slot = s_used++;
        ASSERT_LT(slot, int(s_gone.size()));
        s_gone[std::size_t(slot)] = false;
        m_watched.push_back({slot, what});
        g_object_weak_ref(
            G_OBJECT(object), [](gpointer data, GObject*) { *static_cast<std::atomic<bool>*>(data) = true; },
            &s_gone[std::size_t(slot)]);
    }
    // Waits (running the event loop) until every watched object is gone;
    // what is still alive, or the empty text.
    std::string alive(int ms = 5000) const
    {
        (void)QTest::qWaitFor([this] { return aliveNow().empty(); }, ms);
        return aliveNow();
    }

private:
    std::string aliveNow() const
    {
        std::string out;
        for (const auto& [slot, what] : m_watched)
            if (!s_gone[std::size_t(slot)])
                out += std::string(out.empty() ? "" : ", ") + what;
        return out;
    }
    struct Watched {
        int slot;
        const char* what;
    };
    std::vector<Watched> m_watched;
    static inline std::array<std::atomic<bool>, 256> s_gone{};
    static inline int s_used = 0;
};

// The element of a type in a bin, at any depth.
GstElement* findByType(GstElement* bin, const char* typeName)
{
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    GstElement* found = nullptr;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        if (g_str_equal(G_OBJECT_TYPE_NAME(e), typeName))
            found = e;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

struct Completion {
    explicit Completion(CaptureEngine& e)
    {
        QObject::connect(&e, &CaptureEngine::recordingCompleted, &e, [this, &e](const QString&, bool success) {
            ++count;
            ok = success;
            end = e.lastRecordingEnd();
        });
    }
    bool wait(int ms = 20000) const
    {
        return QTest::qWaitFor([this] { return count > 0; }, ms);
    }
    int count = 0;
    bool ok = false;
    RecordingEnd end;
};

bool waitForSample(GstCaptureEngine& engine, double seconds)
{
    return QTest::qWaitFor([&] { return engine.lastSampleTime() >= std::int64_t(seconds * 1e7); }, 10000);
}

struct FaultsOff {
    ~FaultsOff()
    {
        ZqWriteFaults::Disarm();
        ZqWriteFaults::SetDelay(ZqWriteStep::Write, 0);
    }
};

} // namespace

// A take ends with its file closed: nothing of the process still names it,
// so a take deleted or trashed gives its space back at once. Its sink and
// branch, the live pipeline once stopped and the player's pipeline once
// closed are all freed.
TEST(EngineLifetime, ATakeAPreviewAndAClipGiveBackWhatTheyTook)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    Completion done(*engine);
    Finalization objects;
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->latestFrame().isNull(); }, 10000));
    objects.watch(engine->livePipeline(), "live pipeline");

    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        const QString file = q(dir.file("take" + std::to_string(take) + ".avi"));
        engine->setRecordingFileName(file);
        ASSERT_TRUE(engine->startRecording());
        ASSERT_TRUE(waitForSample(*engine, 0.4));
        GstElement* sink = findByType(engine->livePipeline(), "OrvantaTakeSink");
        objects.watch(sink, "take sink");
        objects.watch(sink ? GST_OBJECT_PARENT(sink) : nullptr, "recording branch");
        done.count = 0;
        engine->stopRecording();
        ASSERT_TRUE(done.wait());
        EXPECT_TRUE(done.ok);
        // The completion is the end: no later turn closes it.
        EXPECT_EQ(descriptorsNaming(file), 0);
        EXPECT_EQ(engine->state(), CaptureState::Preview);
    }
    EXPECT_EQ(objects.alive(), "live pipeline") << "what outlives the takes";

    engine->stopPreview();
    EXPECT_EQ(objects.alive(), "");

    engine->setPlayerFileName(q(dir.file("take0.avi")));
    QSignalSpy opened(engine.get(), &CaptureEngine::playerOpened);
    ASSERT_TRUE(engine->openPlayer());
    ASSERT_TRUE(opened.wait(10000));
    objects.watch(engine->playerPipeline(), "player pipeline");
    engine->closePlayer();
    EXPECT_EQ(objects.alive(), "");
    EXPECT_EQ(descriptorsNaming(q(dir.file("take0.avi"))), 0);
}

// An engine closed while a clip's open is done on the worker and its result
// still waits in the queue: nothing of it reaches the engine once gone (the
// sanitizer build sees any use), and its pipeline is freed.
TEST(EngineLifetime, AnEngineClosedWithAClipOpenQueuedIsLeftAlone)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    const QString clip = q(dir.file("clip.avi"));
    ASSERT_FALSE(recordTestTake(clip, 1.0).isEmpty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto engine = makeTestEngine();
        engine->setPlayerFileName(clip);
        ASSERT_TRUE(engine->openPlayer());
        // The event loop does not run: the open's first frame shows that the
        // worker is done and its result waits.
        QElapsedTimer clock;
        clock.start();
        while (engine->latestFrame().isNull() && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(engine->latestFrame().isNull());
        engine.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(descriptorsNaming(clip), 0) << "the clip stays open";
    }
}

// A take given up on a stalled drive after a long preview counts the frames
// of the take, not those the preview showed before it.
TEST(EngineLifetime, TheLostTailIsCountedFromTheTakesOwnFrames)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    orvanta::test::TempDir dir;
    FaultsOff off;
    auto engine = makeTestEngine();
    engine->setFinalizeStallMs(200);
    Completion done(*engine);
    ASSERT_TRUE(engine->startPreview());
    // Seconds of preview before the take (at 30 fps: 60 frames that are not its).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            gint64 at = 0;
            return gst_element_query_position(engine->livePipeline(), GST_FORMAT_TIME, &at) &&
                   at >= 2 * GST_SECOND;
        },
        10000));
    const QString file = q(dir.file("stalled.avi"));
    engine->setRecordingFileName(file);
    ASSERT_TRUE(engine->startRecording());
    ASSERT_TRUE(waitForSample(*engine, 1.2));
    ZqWriteFaults::SetDelay(ZqWriteStep::Write, 700);
    ASSERT_TRUE(waitForSample(*engine, 1.6));
    const std::int64_t sent = std::llround(engine->lastSampleTime() / 1e7 * 30);
    engine->stopRecording();
    // A stop waits for a stalled drive while the program runs; only what
    // cannot wait gives up: here the player takes the component.
    engine->setPlayerFileName(q(dir.file("no-such-clip.avi")));
    EXPECT_FALSE(engine->openPlayer());
    ASSERT_TRUE(done.wait());
    ZqWriteFaults::SetDelay(ZqWriteStep::Write, 0);
    ASSERT_TRUE(done.ok);
    const AviRepair::Result inFile = AviRepair::repair(file.toStdString());
    ASSERT_TRUE(inFile.usable());
    EXPECT_GT(done.end.framesLost, 0);
    // What the file lacks of the take, give or take the frames in flight.
    EXPECT_NEAR(double(done.end.framesLost), double(sent - inFile.videoFrames), 6.0)
        << done.end.problem.toStdString() << " in the file " << inFile.videoFrames << " of about " << sent;
}

// Running out of descriptors or memory is the program's trouble, not the
// disk's: the take's end says so and keeps the take and its note as any
// failed save does, and a start refused for it says so too.
TEST(EngineLifetime, RunningOutOfDescriptorsOrMemoryIsNotADiskError)
{
    ORVANTA_REQUIRE_ELEMENTS(kElements);
    const std::vector<std::pair<int, QString>> cases{
        {EMFILE, QStringLiteral("the program has too many files open")},
        {ENFILE, QStringLiteral("the system has too many files open")},
        {ENOMEM, QStringLiteral("the system is out of memory")},
    };
    for (const auto& [err, said] : cases) {
        SCOPED_TRACE(said.toStdString());
        orvanta::test::TempDir dir;
        FaultsOff off;
        auto engine = makeTestEngine();
        Completion done(*engine);
        const QString file = q(dir.file("take.avi"));
        engine->setRecordingFileName(file);
        // The take's folder is synced with a descriptor of its own.
        ZqWriteFaults::Arm(ZqWriteStep::SyncFolder, 1, err, -1);
        ASSERT_TRUE(engine->startRecording());
        ASSERT_TRUE(waitForSample(*engine, 0.3));
        engine->stopRecording();
        ASSERT_TRUE(done.wait());
        EXPECT_FALSE(done.ok);
        EXPECT_TRUE(done.end.keptUnfinished);
        EXPECT_EQ(done.end.problem, QStringLiteral("The recording could not be saved safely: ") + said +
                                        QStringLiteral("; it is kept as written and will be checked at the "
                                                       "next start: ") +
                                        file);
        EXPECT_TRUE(inspectMedia(file).ok);
    }

    // A start when every descriptor the process may have is taken.
    orvanta::test::TempDir dir;
    auto engine = makeTestEngine();
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->latestFrame().isNull(); }, 10000));
    engine->setRecordingFileName(q(dir.file("refused.avi")));
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    rlimit low = was;
    low.rlim_cur = std::min<rlim_t>(was.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    const bool started = engine->startRecording();
    for (int fd : taken)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &was);
    EXPECT_FALSE(started);
    EXPECT_EQ(engine->lastErrorReason(), QStringLiteral("the program has too many files open"));
    EXPECT_FALSE(QFile::exists(q(dir.file("refused.avi"))));
    // Once descriptors are free again, takes start as before.
    Completion done(*engine);
    engine->setRecordingFileName(q(dir.file("next.avi")));
    ASSERT_TRUE(engine->startRecording());
    ASSERT_TRUE(waitForSample(*engine, 0.2));
    engine->stopRecording();
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(done.ok);
}
