// Takes that their muxer never closed: a recording process killed at several
// moments, and closed files cut and damaged by hand. Each one the repair keeps
// must play for as long as it says.
#include "platform/capture/AviRepair.h"
#include "tests/capture/BigTakeFixture.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const char* const kChildFile = "ORVANTA_INTERRUPTED_TAKE";
const char* const kChildMoment = "ORVANTA_INTERRUPTED_MOMENT";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The start of the n-th data chunk of a take (walking from the data list).
qsizetype chunkAt(const QByteArray& b, int n)
{
    qsizetype p = b.indexOf("movi") + 4;
    for (int i = 0; i < n && p + 8 <= b.size(); ++i)
        p += 8 + le32(b, p + 4) + (le32(b, p + 4) & 1);
    return p;
}

// Seconds of video in the chunks that end before end.
double videoSecondsBefore(const QByteArray& b, qsizetype end, double fps)
{
    int frames = 0;
    for (qsizetype p = b.indexOf("movi") + 4; p + 8 <= b.size();) {
        const qsizetype next = p + 8 + le32(b, p + 4) + (le32(b, p + 4) & 1);
        if (next > end)
            break;
        frames += b.mid(p, 3) == "00d";
        p = next;
    }
    return frames / fps;
}

// Without an index a player may find more than the headers count, not less.
void expectPlaysFor(const QString& file, double seconds, bool indexed = true)
{
    const MediaInfo info = inspectMedia(file);
    ASSERT_TRUE(info.ok) << "the repaired take does not play";
    EXPECT_EQ(info.videoStreams, 1);
    if (indexed)
        EXPECT_NEAR(info.seconds, seconds, 1.0);
    else
        EXPECT_GE(info.seconds, seconds - 1.0);
}

TEST(InterruptedTake, DamagedByHand)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QString source = QString::fromStdString(dir.file("source.avi"));
    const QByteArray whole = recordTestTake(source, 3.0);
    ASSERT_GT(whole.size(), 100'000);
    const AviRepair::Result original = AviRepair::repair(source.toStdString());
    ASSERT_EQ(original.outcome, AviRepair::Outcome::AlreadyWhole);
    ASSERT_NEAR(original.seconds, 3.0, 0.5);
    ASSERT_EQ(readFile(source), whole) << "a whole take was changed";
    const QByteArray crashed = asCrashedTake(whole);
    const qsizetype middle = chunkAt(crashed, int(original.chunks / 2));

    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        AviRepair::Outcome outcome;
        double seconds; // what plays afterwards, about
        bool index;
    };
    const double half = videoSecondsBefore(crashed, middle, double(original.videoFrames) / original.seconds);
    const Case cases[] = {
        {"crashed", [&] { return crashed; }, AviRepair::Outcome::Repaired, original.seconds, true},
        {"cut in the middle of a chunk", [&] { return crashed.left(middle + 20); },
         AviRepair::Outcome::Repaired, half, true},
        {"cut after a chunk header", [&] { return crashed.left(middle + 8); }, AviRepair::Outcome::Repaired,
         half, true},
        {"zeros after the data", [&] { return crashed + QByteArray(70'000, '\0'); },
         AviRepair::Outcome::Repaired, original.seconds, true},
        {"sizes that lie",
         [&] {
             QByteArray b = crashed;
             putLe32(b, 4, 0xFFFFFFF0);
             putLe32(b, b.indexOf("movi") - 4, 0x7FFFFFFF);
             putLe32(b, b.indexOf("avih") + 8 + 16, 0xFFFFFFFF);
             return b;
         },
         AviRepair::Outcome::Repaired, original.seconds, true},
        {"a chunk that claims gigabytes",
         [&] {
             QByteArray b = crashed;
             putLe32(b, middle + 4, 0xFFFFFFF0);
             return b;
         },
         AviRepair::Outcome::Repaired, half, true},
        {"a chunk name damaged in place",
         [&] {
             QByteArray b = crashed;
             std::memcpy(b.data() + middle, "junk", 4);
             return b;
         },
         AviRepair::Outcome::Repaired, original.seconds, true},
        {"bytes that are no chunk in the middle",
         [&] {
             QByteArray b = crashed;
             std::memcpy(b.data() + middle, "\x01\x02\x03\x04", 4);
             return b;
         },
         AviRepair::Outcome::Repaired, half, false},
        // Where the index goes, a cut frame's bytes; past them, bytes that
        // read as a further part holding a frame.
        {"stale bytes past the index that read as a further part",
         [&] {
             QByteArray b = crashed + QByteArray("00db\xF0\xFF\xFF\x7F", 8) +
                            QByteArray(qsizetype(16 * original.chunks), 'Z');
             b += QByteArray("RIFF\x88\x13\0\0AVIXLIST\x7C\x13\0\0movi00db\x10\0\0\0", 32);
             b += QByteArray(16, 'f') + QByteArray(4000, '\xC3');
             return b;
         },
         AviRepair::Outcome::Repaired, original.seconds, true},
        {"closed properly", [&] { return whole; }, AviRepair::Outcome::AlreadyWhole, original.seconds, true},
        {"headers only", [&] { return crashed.left(chunkAt(crashed, 0)); }, AviRepair::Outcome::NothingUsable,
         0, false},
        {"cut inside the headers", [&] { return crashed.left(600); }, AviRepair::Outcome::NotOurs, 0, false},
        {"not an AVI", [&] { return QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) + crashed.mid(16); },
         AviRepair::Outcome::NotOurs, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromStdString(dir.file("take.avi"));
        const QByteArray before = c.make();
        writeFile(file, before);
        const AviRepair::Result r = AviRepair::repair(file.toStdString());
        EXPECT_EQ(r.outcome, c.outcome) << r.error;
        const QByteArray after = readFile(file);
        if (c.outcome != AviRepair::Outcome::Repaired) {
            EXPECT_EQ(after, before) << "a file that needed no repair, or could not have one, was changed";
            continue;
        }
        EXPECT_EQ(r.indexWritten, c.index);
        EXPECT_LE(after.size(), before.size() + 8 + 16 * r.chunks);
        EXPECT_NEAR(r.seconds, c.seconds, 0.5);
        expectPlaysFor(file, r.seconds, r.indexWritten);
        const AviRepair::Result again = AviRepair::repair(file.toStdString());
        EXPECT_EQ(again.videoFrames, r.videoFrames);
        EXPECT_TRUE(readFile(file) == after) << "a second repair changed the file";
    }
}

// Every data chunk that was complete before the cut is still there, byte for byte.
void expectChunksKept(const QString& file, const BigTake& take, std::int64_t cut, const QByteArray& before = {})
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int lost = 0;
    for (const BigTake::Chunk& c : take.chunks) {
        if (c.end() > cut)
            break;
        // Sparse takes: their chunk headers; small ones: all of them.
        const qint64 length = before.isEmpty() ? 8 : c.end() - c.at;
        f.seek(c.at);
        const QByteArray now = f.read(length);
        const bool kept = before.isEmpty()
                              ? now.size() == 8 && le32(now, 4) == c.size && (now.mid(2, 2) == "db") == c.video
                              : now == before.mid(c.at, length);
        lost += !kept;
    }
    EXPECT_EQ(lost, 0) << "complete chunks were lost";
}

// Repairs a take cut at `cut`, checks that nothing complete is lost, that a
// second repair finds it whole and that it plays for its frames.
void expectRepairedWhole(const QString& file, const BigTake& take, std::int64_t cut, AviRepair::Outcome outcome,
                         const QByteArray& before = {})
{
    const int frames = take.framesBefore(cut);
    const AviRepair::Result r = AviRepair::repair(file.toStdString());
    EXPECT_EQ(r.outcome, outcome) << r.error;
    EXPECT_EQ(r.videoFrames, frames);
    EXPECT_NEAR(r.seconds, frames / take.fps, 0.01);
    expectChunksKept(file, take, cut, before);
    const QByteArray after = before.isEmpty() ? QByteArray() : readFile(file);
    const AviRepair::Result again = AviRepair::repair(file.toStdString());
    EXPECT_EQ(again.outcome, AviRepair::Outcome::AlreadyWhole);
    EXPECT_EQ(again.videoFrames, frames);
    if (!before.isEmpty()) {
        EXPECT_EQ(readFile(file), after) << "a second repair changed the file";
    }
    expectPlaysFor(file, r.seconds);
}

// Past a gigabyte the muxer goes on in further RIFF parts: a cut anywhere
// keeps every complete chunk of every part.
// A drive that stopped taking data leaves the muxer's output uneven: one
// stream runs on past the other's last chunk. The repaired take ends both
// together, within a frame.
TEST(InterruptedTake, PictureAndSoundEndTogether)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QByteArray crashed = asCrashedTake(recordTestTake(QString::fromStdString(dir.file("source.avi")), 3.0));
    ASSERT_FALSE(crashed.isEmpty());
    const qsizetype middle = chunkAt(crashed, 60);
    // The chunks of one stream after the middle, as many as make up about half a second.
    const auto laterChunks = [&](const char* kind, int count) {
        QByteArray out;
        for (qsizetype p = middle; p + 8 <= crashed.size() && count > 0;) {
            const qsizetype next = p + 8 + le32(crashed, p + 4) + (le32(crashed, p + 4) & 1);
            if (next > crashed.size())
                break;
            if (crashed.mid(p + 2, 2) == kind) {
                out += crashed.mid(p, next - p);
                --count;
            }
            p = next;
        }
        return out;
    };
    for (const auto& [name, extra] : {std::pair{"sound runs on", laterChunks("wb", 25)},
                                      std::pair{"picture runs on", laterChunks("db", 15)}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(extra.isEmpty());
        const QString take = QString::fromStdString(dir.file(std::string(name) + ".avi"));
        writeFile(take, crashed.left(middle) + extra);
        const AviRepair::Result r = AviRepair::repair(take.toStdString());
        ASSERT_EQ(r.outcome, AviRepair::Outcome::Repaired) << r.error;
        const StreamSeconds s = streamSeconds(take);
        EXPECT_NEAR(s.video, s.audio, 1.0 / 30 + 0.001);
        EXPECT_NEAR(r.seconds, s.video, 0.001);
        EXPECT_TRUE(inspectMedia(take).ok);
    }
}

TEST(InterruptedTake, BigTakeCutAnywhere)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QByteArray whole = muxTestTake(QString::fromStdString(dir.file("source.avi")), 32, 24, 150);
    ASSERT_FALSE(whole.isEmpty());
    const QString file = QString::fromStdString(dir.file("take.avi"));
    const BigTake two = writeBigTake(file, whole, 160'000, false);
    ASSERT_EQ(two.parts.size(), 2u);
    const QByteArray crashed = readFile(file);
    // The first chunk of the second part, and one in the middle of the first.
    const auto second = std::find_if(two.chunks.begin(), two.chunks.end(),
                                     [&](const BigTake::Chunk& c) { return c.at > two.parts[1]; });
    const BigTake::Chunk inFirst = two.chunks[10];
    const BigTake::Chunk inSecond = *(second + 10);
    const std::int64_t idx1 = crashed.lastIndexOf("idx1", two.parts[1]);

    struct Case {
        const char* name;
        std::int64_t cut;
        std::int64_t zeros;
    };
    const Case cases[] = {
        {"inside the first part", inFirst.at + 20, 0},
        {"inside the first part's index", idx1 + 40, 0},
        {"at the second part", two.parts[1], 0},
        {"inside the second part's header", two.parts[1] + 10, 0},
        {"after the second part's header", two.parts[1] + 24, 0},
        {"after a chunk header of the second part", inSecond.at + 8, 0},
        {"in the middle of a chunk of the second part", inSecond.at + 100, 0},
        {"after the last chunk", two.size, 0},
        {"zeros after the data", two.size, 50'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = crashed.left(c.cut) + QByteArray(c.zeros, '\0');
        writeFile(file, before);
        expectRepairedWhole(file, two, c.cut, AviRepair::Outcome::Repaired, before);
    }

    SCOPED_TRACE("three parts, cut in the third");
    const BigTake three = writeBigTake(file, whole, 90'000, false);
    ASSERT_EQ(three.parts.size(), 3u);
    const std::int64_t cut = three.chunks.back().at + 30;
    ASSERT_TRUE(QFile::resize(file, cut));
    expectRepairedWhole(file, three, cut, AviRepair::Outcome::Repaired, readFile(file));

    SCOPED_TRACE("closed properly");
    const BigTake closed = writeBigTake(file, whole, 90'000, true);
    const QByteArray good = readFile(file);
    expectRepairedWhole(file, closed, closed.size, AviRepair::Outcome::AlreadyWhole, good);
    EXPECT_EQ(readFile(file), good) << "a whole take was changed";
}

// The same at the real part size, on sparse files: the repair reads only the
// chunk headers.
TEST(InterruptedTake, BigTakeOverGigabytes)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QByteArray whole = muxTestTake(QString::fromStdString(dir.file("source.avi")), 640, 480, 30);
    ASSERT_FALSE(whole.isEmpty());
    constexpr std::int64_t partBytes = 1LL << 30;
    // In memory where it can be: a disk takes seconds to sync the scattered headers.
    QTemporaryDir shm(QStringLiteral("/dev/shm/orvanta-test-XXXXXX"));
    const QString file = shm.isValid() ? shm.filePath(QStringLiteral("big.avi"))
                                       : QString::fromStdString(dir.file("big.avi"));
    struct Case {
        const char* name;
        std::int64_t written;
        bool closed;
        std::size_t parts;
    };
    const Case cases[] = {
        {"killed at 1.3 GB", 1'300'000'000, false, 2},
        {"killed at 2.35 GB", 2'350'000'000, false, 3},
        {"closed at 2.35 GB", 2'350'000'000, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BigTake take = writeBigTake(file, whole, partBytes, c.closed, c.written);
        ASSERT_EQ(take.parts.size(), c.parts);
        // A kill leaves the last frame half written.
        const std::int64_t cut = c.closed ? take.size : take.chunks.back().at + 1000;
        ASSERT_TRUE(QFile::resize(file, cut));
        expectRepairedWhole(file, take, cut,
                            c.closed ? AviRepair::Outcome::AlreadyWhole : AviRepair::Outcome::Repaired);
        QFile::remove(file);
    }
}

// A file on a full disk: the index does not fit, the sizes alone still make it play.
TEST(InterruptedTake, WithoutRoomForTheIndex)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("full.avi"));
    const QByteArray crashed = asCrashedTake(recordTestTake(file, 3.0));
    ASSERT_FALSE(crashed.isEmpty());
    writeFile(file, crashed);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFile, file);
    env.insert(kChildMoment, QStringLiteral("no-room"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=InterruptedTake.Child"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(output.contains("REPAIRED index=0")) << output.toStdString();
    EXPECT_EQ(QFile(file).size(), crashed.size());
    expectPlaysFor(file, 3.0, false);
}

// Runs as a child process: records with the real engine and says how far it
// got, so that the parent can kill it at a chosen moment; or repairs a file
// that may not grow (a full disk).
TEST(InterruptedTake, Child)
{
    const QString file = qEnvironmentVariable(kChildFile);
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of the interrupted-take tests";
    const QString moment = qEnvironmentVariable(kChildMoment);
    if (moment == QLatin1String("no-room")) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = rlim_t(QFile(file).size());
        const rlimit fileSize{limit, limit};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &fileSize), 0);
        const AviRepair::Result r = AviRepair::repair(file.toStdString());
        std::printf("\nREPAIRED index=%d usable=%d\n", int(r.indexWritten), int(r.usable()));
        std::fflush(stdout);
        return;
    }
    auto engine = makeTestEngine();
    engine->setRecordingFileName(file);
    ASSERT_TRUE(engine->startPreview());
    ASSERT_TRUE(engine->startRecording());
    QTimer report;
    std::int64_t first = -1;
    QObject::connect(&report, &QTimer::timeout, [&] {
        // The span of video that went into the recording so far: the sound
        // may have started the file a little earlier.
        const std::int64_t t = engine->lastSampleTime();
        if (first < 0 && engine->framesCaptured() > 0)
            first = t;
        const std::int64_t span = first < 0 ? 0 : t - first;
        std::printf("WRITTEN %lld\n", static_cast<long long>(span));
        std::fflush(stdout);
        if (moment == QLatin1String("stopping") && span > 2 * 10'000'000LL) {
            engine->stopRecording();
            std::printf("STOPPING\n");
            std::fflush(stdout);
        }
    });
    report.start(20);
    QTest::qWait(30000); // the parent kills it long before
}

TEST(InterruptedTake, KilledWhileRecording)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    struct Case {
        const char* moment;
        std::int64_t killAfter; // written time in 100 ns
        const char* marker;
    };
    const Case cases[] = {
        // Past the second a kill may lose, so that something must be left.
        {"early", 12'000'000, "WRITTEN"},
        {"mid", 25'000'000, "WRITTEN"},
        {"stopping", 0, "STOPPING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const QString file = QString::fromStdString(dir.file(std::string(c.moment) + ".avi"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildFile, file);
        env.insert(kChildMoment, c.moment);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=InterruptedTake.Child"});
        ASSERT_TRUE(child.waitForStarted(10000));
        std::int64_t written = 0;
        bool killed = false;
        QByteArray pending;
        QElapsedTimer clock;
        clock.start();
        while (!killed && clock.elapsed() < 20000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            pending += child.readAllStandardOutput();
            qsizetype nl;
            while (!killed && (nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                long long t = 0;
                if (std::sscanf(line.constData(), "WRITTEN %lld", &t) == 1)
                    written = t;
                if (line.startsWith(c.marker) && written >= c.killAfter) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    killed = true;
                }
            }
        }
        ASSERT_TRUE(killed) << "the child never got that far";
        child.waitForFinished(5000);
        const AviRepair::Result r = AviRepair::repair(file.toStdString());
        ASSERT_TRUE(r.usable()) << int(r.outcome) << " " << r.error;
        const double writtenSeconds = double(written) / 1e7;
        // A kill loses at most about the last second.
        EXPECT_GE(r.seconds, writtenSeconds - 1.0);
        std::printf("lost %.2f s of %.2f s\n", writtenSeconds - r.seconds, writtenSeconds);
        expectPlaysFor(file, r.seconds);
    }
}

} // namespace
