#include "tests/capture/CaptureTestSupport.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace orvanta::capture;
using namespace orvanta::capture::test;

namespace {

const char* const kChildFile = "ORVANTA_FULL_DISK_RECORDING";
const char* const kChildLimit = "ORVANTA_FULL_DISK_LIMIT";

// In a child process whose files cannot grow past a limit (as on a full disk):
// records and prints what the engine reported. Skipped when run directly.
TEST(FullDiskRecording, Child)
{
    const QString file = qEnvironmentVariable(kChildFile);
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of FileThatCannotGrowIsReportedAndKeptWhenItHoldsFrames";
    auto engine = makeTestEngine();
    int completions = 0, diskFull = 0;
    bool ok = false;
    QObject::connect(engine.get(), &CaptureEngine::recordingCompleted, [&](const QString&, bool success) {
        ++completions;
        ok = success;
    });
    QObject::connect(engine.get(), &CaptureEngine::diskFull, [&] { ++diskFull; });
    ASSERT_TRUE(engine->startPreview());
    // A write past the limit fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = qEnvironmentVariable(kChildLimit).toULongLong();
    const rlimit fileSize{limit, limit};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &fileSize), 0);
    engine->setRecordingFileName(file);
    ASSERT_TRUE(engine->startRecording());
    const bool ended = QTest::qWaitFor([&] { return completions > 0; }, 15000);
    if (!ended)
        engine->stopRecording();
    QTest::qWait(300); // a second completion would arrive meanwhile
    std::printf("\nRESULT completions=%d ok=%d diskFull=%d endedAlone=%d\n", completions, int(ok), diskFull,
                int(ended));
    std::fflush(stdout);
}

TEST(FullDiskRecording, FileThatCannotGrowIsReportedAndKeptWhenItHoldsFrames)
{
    const QString missing =
        missingElement({"videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux"});
    if (!missing.isEmpty())
        GTEST_SKIP() << "GStreamer element missing: " << missing.toStdString();
    orvanta::test::TempDir dir;
    // Full while the headers are written, and after a few frames.
    for (const qint64 limit : {qint64(4 * 1024), qint64(400 * 1024)}) {
        SCOPED_TRACE(limit);
        const QString file = QString::fromStdString(dir.file("full-" + std::to_string(limit) + ".avi"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildFile, file);
        env.insert(kChildLimit, QString::number(limit));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FullDiskRecording.Child"});
        ASSERT_TRUE(child.waitForFinished(30000)) << "the recording never ended";
        const QString output = QString::fromLocal8Bit(child.readAll());
        ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
        const auto at = output.indexOf("RESULT ");
        ASSERT_GE(at, 0) << output.toStdString();
        int completions = -1, ok = -1, diskFull = -1, endedAlone = -1;
        ASSERT_EQ(std::sscanf(output.mid(at).toLatin1().constData(),
                              "RESULT completions=%d ok=%d diskFull=%d endedAlone=%d", &completions, &ok,
                              &diskFull, &endedAlone),
                  4)
            << output.toStdString();
        EXPECT_EQ(endedAlone, 1) << "the recording went on after its file stopped growing";
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(diskFull, 1);
        EXPECT_LE(QFileInfo(file).size(), limit);
        // Frames that reached the file are kept and play; a file full before
        // the first frame is a failure.
        const bool framesWritten = limit > 64 * 1024;
        EXPECT_EQ(ok, int(framesWritten));
        if (ok == 1) {
            const MediaInfo info = inspectMedia(file);
            EXPECT_TRUE(info.ok) << "reported saved, but the file does not play";
            EXPECT_GT(info.seconds, 0.0);
        }
    }
}

} // namespace
