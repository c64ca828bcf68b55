// The recording session on its own: a fake window that logs what it is asked
// to do, the scripted engine, and a table of event orders.
#include "app/capture/RecordingSession.h"
#include "platform/capture/FakeCaptureEngine.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using orvanta::capture::CaptureEngine;
using orvanta::capture::FakeCaptureEngine;

struct Flags {
    bool PreviewConnected = false, IsRecording = false, RecordingStarting = false, TimedRecording = false;
    bool RecordingStopping = false, RecordingAborted = false, AbortInProgress = false;
    bool AwaitingRecordingCompletion = false, TimedRealPhase = false;
    std::string CurrentRecordingFile;
    QStringList SessionRecordingFiles;
    double CaptureFrameRate = 0;
    int DroppedFrames = 0;
    bool StoppedByFullDisk = false;
    unsigned RecordingStartId = 0;
    std::string AwaitedRecordingFile;
};

// The scripted engine, whose take thumbnails can be held until a case lets
// each write end, in any order.
class FakeEngine : public FakeCaptureEngine {
public:
    bool captureFrameDetached(const QString& jpeg, std::function<void(bool ok)> written) override
    {
        if (!holdThumbnails)
            return FakeCaptureEngine::captureFrameDetached(jpeg, std::move(written));
        held.emplace_back(jpeg, std::move(written));
        return true;
    }
    // Writes the i-th held thumbnail and says so, as its writer's thread does.
    void endThumbnailWrite(size_t i)
    {
        auto& [jpeg, written] = held.at(i);
        const bool ok = QImage(8, 8, QImage::Format_RGB32).save(jpeg, "JPEG");
        std::exchange(written, nullptr)(ok);
    }
    bool holdThumbnails = false;
    std::vector<std::pair<QString, std::function<void(bool)>>> held;
};

// Logs every request in one list with the engine's own calls, in order.
class FakeHost : public RecordingSessionHost {
public:
    explicit FakeHost(const orvanta::test::TempDir& dir) : folder(QString::fromStdString(dir.str()))
    {
        opts.cameraFirstWaitMs = 500;
        opts.cameraSecondWaitMs = 1000;
        opts.maxFileSizeMB = 500;
        opts.warningFileSizeMB = 400;
        QObject::connect(&fake, &CaptureEngine::recordingReadyToStart,
                         [this] { Session().OnReadyToStart(); });
        QObject::connect(&fake, &CaptureEngine::recordingStarted, [this] { Session().OnStarted(); });
        QObject::connect(&fake, &CaptureEngine::recordingCompleted,
                         [this](const QString& file, bool ok) { Session().OnCompleted(file, ok); });
        QObject::connect(&fake, &CaptureEngine::diskFull, [this] { Session().OnDiskFull(); });
    }

    RecordingSession Session()
    {
        return RecordingSession(*this, {f.PreviewConnected, f.IsRecording, f.RecordingStarting,
                                        f.TimedRecording, f.RecordingStopping, f.RecordingAborted,
                                        f.AbortInProgress, f.AwaitingRecordingCompletion, f.TimedRealPhase,
                                        f.CurrentRecordingFile, f.SessionRecordingFiles, f.CaptureFrameRate,
                                        f.DroppedFrames, f.StoppedByFullDisk, f.RecordingStartId,
                                        f.AwaitedRecordingFile});
    }
    QString current() const { return QString::fromStdString(f.CurrentRecordingFile); }
    int waitsSoFar() const { return waits; }
    void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The whole log, engine calls merged in.
    QStringList takeLog()
    {
        sync();
        return log;
    }

    CaptureEngine& engine() override
    {
        sync();
        return fake;
    }
    Options options() const override { return opts; }
    void setPreallocateOption(int mb) override { note(QStringLiteral("preallocate option %1").arg(mb)); }
    RecordingNamer nextRecordingNamer() override
    {
        ++number;
        RecordingNamer namer;
        namer.folder = folder;
        namer.create = [name = noFreeName ? QString() : folder + QStringLiteral("/clip%1.avi").arg(number),
                        creating = creating] { return creating ? creating(name) : name; };
        // On the worker, as the window's note is; it may outlive the host.
        namer.beginNote = [sink = worker, written = journalWritten](const QString& file,
                                                                   const orvanta::capture::FileIdentity&) {
            sink->note(QStringLiteral("journal ") + file);
            return written ? QString() : QStringLiteral("no note for ") + file;
        };
        namer.endNote = [sink = worker](const QString& file) { sink->note(QStringLiteral("journal dropped ") + file); };
        return namer;
    }
    std::optional<std::uint64_t> driveProgress(const QString&) const override
    {
        return progress ? progress() : std::nullopt;
    }
    QString statusText() const override { return status; }
    void setStatus(const QString& text) override
    {
        status = text;
        note(QStringLiteral("status ") + text);
    }
    void showAlert(const QString& text, bool toStatusBar, bool) override
    {
        note(QStringLiteral("alert ") + text);
        if (toStatusBar)
            status = text;
    }
    void setAlertRecordingColour() override { note(QStringLiteral("red")); }
    void playRecordingSound() override { note(QStringLiteral("sound")); }
    void errorBeep(const QString& reason) override { note(QStringLiteral("beep ") + reason); }
    void updateRecordButton() override
    {
        note(f.RecordingStarting ? QStringLiteral("button preparing")
             : f.IsRecording     ? QStringLiteral("button stop")
                                 : QStringLiteral("button start"));
    }
    void disableRecordButton() override {}
    void updateOverlayColours(bool) override {}
    void updatePreviewPanel(bool, bool) override {}
    void updateTransparentDual() override {}
    void setLiveHeader(LiveHeader) override {}
    void hideSubjectVideo() override { note(QStringLiteral("hide subject")); }
    void restoreSubjectTexts() override {}
    void tellSubjectNoTake() override { note(QStringLiteral("subject told: no take")); }
    void refreshButtonBars() override {}
    void requestFilePanelRefresh() override {}
    // The "keep connected" rule, or "never" when keepConnected is off.
    void connectOrDisconnectAsNeeded() override
    {
        if (f.IsRecording || keepConnected)
            Session().Connect();
        else
            Session().Disconnect();
    }
    void applyRecordingDeinterlacing() override {}
    void applyRecordingFrameGrabber() override {}
    void restorePreviewFrameGrabber() override {}
    void clearPerRecordingValues() override {}
    void prepareTimedPreRoll() override { note(QStringLiteral("pre-roll")); }
    void stopCountdown() override {}
    void restartCountdown() override { note(QStringLiteral("countdown")); }
    void recordingSaved(const QString& file) override { note(QStringLiteral("saved ") + file); }
    void forgetLastRecording() override { note(QStringLiteral("forget last")); }
    bool hasTakeJournal(const QString&) override { return journalWritten; }
    void endTakeJournal(const QString& file) override { note(QStringLiteral("journal done ") + file); }
    void keepTakeJournal(const QString& file) override { note(QStringLiteral("journal kept ") + file); }
    void noteUnwrittenTake(const QString& file, std::int64_t takenMs, std::int64_t heldMs) override
    {
        note(QStringLiteral("journal unwritten %1 taken %2 held %3").arg(file).arg(takenMs).arg(heldMs));
    }
    void showWarning(const QString& text) override { note(QStringLiteral("box ") + text); }
    void logOperation(const QString& text) override { note(QStringLiteral("log ") + text); }
    void processEvents() override
    {
        note(QStringLiteral("process"));
        QCoreApplication::processEvents();
    }
    // Runs what the case scripts for this wait, then the queued events.
    bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs) override
    {
        note(QStringLiteral("wait %1").arg(timeoutMs));
        if (auto it = duringWait.find(++waits); it != duringWait.end())
            it->second(*this);
        // As the window's wait does, which looks between any two events.
        if (doneBetweenEvents && done())
            return true;
        drain();
        // A worker (the take's file and note) gets a moment, not the whole time-out.
        QElapsedTimer briefly;
        briefly.start();
        while (!done() && briefly.elapsed() < 200) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The steps of a start go on in the same call here, after the wait the
    // case scripts: the order of what is logged is the same.
    void continueWhen(std::function<bool()> done, int timeoutMs,
                      std::function<void(RecordingSessionHost&, bool)> then) override
    {
        const bool ready = pumpEventsUntil(done, timeoutMs);
        then(*this, ready);
    }

    FakeEngine fake;
    Flags f;
    Options opts;
    bool keepConnected = true;
    bool noFreeName = false;
    // Makes the take's name on the worker (a drive that hangs, here).
    std::function<QString(const QString& name)> creating;
    // Whether the take's note could be written.
    bool journalWritten = true;
    // The recordings disk's count of finished requests; none when empty.
    std::function<std::optional<std::uint64_t>()> progress;
    std::map<int, std::function<void(FakeHost&)>> duringWait;
    bool doneBetweenEvents = false;

private:
    void sync()
    {
        log << worker->take();
        for (const QString& c : fake.calls())
            log << c;
        fake.clearCalls();
    }
    void note(const QString& line)
    {
        sync();
        log << line;
    }
    struct WorkerLog {
        std::mutex mutex;
        QStringList lines;
        void note(const QString& line)
        {
            std::lock_guard lock(mutex);
            lines << line;
        }
        QStringList take()
        {
            std::lock_guard lock(mutex);
            return std::exchange(lines, {});
        }
    };
    std::shared_ptr<WorkerLog> worker = std::make_shared<WorkerLog>();

    QString folder;
    QString status;
    QStringList log;
    int number = 0;
    int waits = 0;
};

void writeClip(const QString& file)
{
    std::ofstream(file.toStdString()) << std::string(1024, 'x');
}

// Start, ready and started, as the engine reports them; returns the file.
QString record(FakeHost& h)
{
    h.Session().Start(false);
    const QString file = h.current();
    writeClip(file);
    h.fake.emitRecordingReadyToStart();
    h.fake.emitRecordingStarted(file);
    h.drain();
    return file;
}

// True when want appears in log in this order (other lines may come between).
::testing::AssertionResult inOrder(const QStringList& log, const QStringList& want)
{
    qsizetype at = 0;
    for (const QString& w : want) {
        while (at < log.size() && log[at] != w)
            ++at;
        if (at == log.size())
            return ::testing::AssertionFailure()
                   << "missing or out of order: " << w.toStdString() << "\nlog:\n"
                   << log.join('\n').toStdString();
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST(RecordingSessionTest, EventOrders)
{
    struct End {
        bool recording;
        bool aborted;
        bool fileKept;
    };
    struct Case {
        const char* name;
        // Drives the session; returns the file the case is about ($F in the lists).
        std::function<QString(FakeHost&)> run;
        QStringList inOrder;
        QStringList never;
        End end;
    };
    const Case cases[] = {
        {"normal",
         [](FakeHost& h) {
             const QString file = record(h);
             h.Session().Stop();
             h.fake.emitRecordingCompleted(file, true);
             h.drain();
             return file;
         },
         {"button preparing", "startPreview", "captureFrameDetached $F.jpg", "alert Preparing to capture video..",
          "startRecording $F", "alert Initiating capture.. almost there..", "resumeRecording", "button stop",
          "red", "alert Recording now.", "sound", "sound",
          "status Done capturing video, saving output file..", "stopRecording", "stopPreview", "button start",
          "startPreview", "saved $F", "journal done $F"},
         {"forget last", "beep camera not ready"},
         {false, false, true}},
        {"a full disk keeps what was recorded and says so",
         [](FakeHost& h) {
             const QString file = record(h);
             // The engine finished the cut file and found frames in it.
             h.fake.emitDiskFull();
             h.fake.emitRecordingCompleted(file, true);
             h.drain();
             return file;
         },
         {"journal $F", "startRecording $F", "alert Stopping recording because disk is near full.",
          "stopRecording", "saved $F", "journal done $F",
          "status The disk is full. The recording was stopped and kept: $F",
          "log The disk is full. The recording was stopped and kept: $F",
          "box The disk is full. The recording was stopped and kept: $F"},
         {"forget last"},
         {false, false, true}},
        {"a full disk before the first frame leaves nothing to keep",
         [](FakeHost& h) {
             const QString file = record(h);
             h.fake.emitDiskFull();
             h.fake.emitRecordingCompleted(file, false);
             h.drain();
             return file;
         },
         {"stopRecording", "status Error during recording, file not saved: $F", "forget last",
          "journal done $F",
          "box The disk is full. The recording was stopped; it held nothing usable and was removed: $F"},
         {"saved $F", "box The disk is full. The recording was stopped and kept: $F"},
         {false, true, false}},
        {"a stop while the start finishes keeps what was recorded",
         [](FakeHost& h) {
             h.Session().Start(false);
             const QString file = h.current();
             writeClip(file);
             h.Session().Stop();
             h.fake.emitRecordingReadyToStart();
             h.drain();
             h.fake.emitRecordingCompleted(file, true);
             h.drain();
             EXPECT_FALSE(h.f.AwaitingRecordingCompletion);
             return file;
         },
         {"startRecording $F", "stopRecording", "saved $F", "journal done $F"},
         {"resumeRecording", "alert Recording now.", "forget last", "process"},
         {false, false, true}},
        {"a stop while the start finishes, nothing recorded: said and removed with its thumbnail",
         [](FakeHost& h) {
             h.fake.setFrame(QImage(8, 8, QImage::Format_RGB32));
             h.Session().Start(false);
             const QString file = h.current();
             h.Session().Stop();
             h.fake.emitRecordingReadyToStart();
             h.fake.emitRecordingCompleted(file, false);
             h.drain();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(file + ".jpg"); }, 5000))
                 << "the thumbnail stayed";
             return file;
         },
         {"captureFrameDetached $F.jpg", "startRecording $F", "stopRecording",
          "status Error during recording, file not saved: $F", "log Error during recording, file not saved: $F",
          "journal done $F"},
         {"resumeRecording", "saved $F"},
         {false, true, false}},
        {"failure",
         [](FakeHost& h) {
             const QString file = record(h);
             h.fake.emitRecordingCompleted(file, false);
             h.drain();
             return file;
         },
         {"alert Recording now.", "status Error during recording, file not saved: $F", "stopRecording",
          "button start", "forget last", "journal done $F"},
         {"saved $F", "box The disk is full. The recording was stopped and kept: $F"},
         {false, true, false}},
        {"late completion of a replaced recording",
         [](FakeHost& h) {
             const QString first = record(h);
             const QString second = record(h);
             h.fake.emitRecordingCompleted(first, true);
             h.drain();
             // A failed old clip is dropped; the newest still records.
             record(h);
             h.fake.emitRecordingCompleted(second, false);
             h.drain();
             // Removed off the window's thread.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(second); }, 5000));
             return first;
         },
         {"startRecording $F", "status Closing current recording session and starting a new one..",
          "stopRecording", "stopPreview", "startPreview", "saved $F"},
         {"forget last", "process"},
         {true, false, true}},
        {"camera never comes up",
         [](FakeHost& h) {
             h.keepConnected = false;
             h.fake.setStartResult(false);
             h.Session().Start(false);
             return h.current();
         },
         {"startPreview", "wait 500", "wait 1000", "beep camera not ready", "beep camera not ready",
          "beep camera not ready", "stopRecording", "button start"},
         {"captureFrameDetached $F.jpg", "startRecording $F", "forget last"},
         {false, true, false}},
        {"no free name",
         [](FakeHost& h) {
             h.noFreeName = true;
             h.Session().Start(false);
             return QStringLiteral("-");
         },
         {"beep camera not ready", "beep camera not ready", "beep camera not ready",
          "status No free file name for the recording; check the file name template.", "stopRecording"},
         {"startRecording ", "captureFrameDetached .jpg"},
         {false, true, false}},
        {"stopped during the first wait",
         [](FakeHost& h) {
             h.keepConnected = false;
             h.fake.setStartResult(false);
             h.duringWait[1] = [](FakeHost& x) { x.Session().Stop(); };
             h.Session().Start(false);
             return h.current();
         },
         {"wait 500", "stopRecording"},
         {"wait 1000", "beep camera not ready", "startRecording $F"},
         {false, false, false}},
        {"aborted during the second wait",
         [](FakeHost& h) {
             h.keepConnected = false;
             h.fake.setStartResult(false);
             h.duringWait[2] = [](FakeHost& x) { x.Session().Abort(); };
             h.Session().Start(false);
             return h.current();
         },
         {"wait 500", "wait 1000", "stopRecording"},
         {"beep camera not ready", "captureFrameDetached $F.jpg", "startRecording $F"},
         {false, true, false}},
        {"exit while recording",
         [](FakeHost& h) {
             const QString file = record(h);
             // The engine reports the file once it has closed it.
             h.fake.emitRecordingCompleted(file, true);
             h.keepConnected = false;
             h.Session().Disconnect();
             h.Session().AwaitStoppedFile();
             EXPECT_FALSE(h.f.AwaitingRecordingCompletion);
             return file;
         },
         {"stopRecording", "stopPreview", "wait 1000", "saved $F"},
         {"forget last"},
         {false, false, true}},
        {"timed recording",
         [](FakeHost& h) {
             h.opts.giantTimerOnSubject = true;
             h.Session().Start(true);
             const QString file = h.current();
             writeClip(file);
             h.fake.emitRecordingStarted(file);
             h.drain();
             EXPECT_FALSE(h.f.TimedRecording);
             EXPECT_FALSE(h.f.RecordingStarting);
             return file;
         },
         {"pre-roll", "startRecording $F", "button stop", "countdown", "hide subject"},
         {"alert Recording now.", "sound"},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        const QString file = c.run(h);
        const QStringList log = h.takeLog();
        QStringList want, never;
        for (const QString& w : c.inOrder)
            want << QString(w).replace(QStringLiteral("$F"), file);
        for (const QString& n : c.never)
            never << QString(n).replace(QStringLiteral("$F"), file);
        EXPECT_TRUE(inOrder(log, want));
        for (const QString& n : never)
            EXPECT_FALSE(log.contains(n)) << n.toStdString() << "\nlog:\n" << log.join('\n').toStdString();
        EXPECT_EQ(h.f.IsRecording, c.end.recording);
        EXPECT_EQ(h.f.RecordingAborted, c.end.aborted);
        // A file dropped is removed off the window's thread.
        if (c.end.fileKept)
            EXPECT_TRUE(QFileInfo(file).isFile());
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo(file).isFile(); }, 5000)) << file.toStdString();
        EXPECT_FALSE(h.f.AbortInProgress);
    }
}

TEST(RecordingSessionTest, OnlyFilesTheSessionNamedAreDeleted)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    const QString foreign = QString::fromStdString(dir.write("foreign.avi", "data"));
    record(h);
    // A failed report for a file this session never named leaves it alone.
    h.Session().OnCompleted(foreign, false);
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(h.f.IsRecording);
}

// A dropped take's name taken again while the dropped take's thumbnail is
// still being written: the thumbnail stays exactly when the later take does,
// whichever write ends first.
TEST(RecordingSessionTest, AThumbnailFollowsTheLastTakeOfItsName)
{
    struct Case {
        const char* name;
        bool laterKept;
        bool earlierWriteEndsFirst;
    } cases[] = {
        {"later take dropped, earlier write ends first", false, true},
        {"later take dropped, later write ends first", false, false},
        {"later take kept, earlier write ends first", true, true},
        {"later take kept, earlier write ends last", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        h.fake.holdThumbnails = true;
        h.creating = [](const QString& name) { return QFileInfo(name).path() + QStringLiteral("/take.avi"); };
        const QString earlier = record(h);
        h.fake.emitRecordingCompleted(earlier, false);
        h.drain();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(earlier); }, 5000));
        const QString later = record(h);
        ASSERT_EQ(later, earlier);
        if (c.laterKept)
            h.Session().Stop();
        h.fake.emitRecordingCompleted(later, c.laterKept);
        h.drain();
        ASSERT_EQ(h.fake.held.size(), 2u);
        h.fake.endThumbnailWrite(c.earlierWriteEndsFirst ? 0 : 1);
        h.fake.endThumbnailWrite(c.earlierWriteEndsFirst ? 1 : 0);
        const QString jpeg = later + QStringLiteral(".jpg");
        if (c.laterKept) {
            EXPECT_TRUE(QFileInfo::exists(jpeg));
            EXPECT_TRUE(QFileInfo::exists(later));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(jpeg); }, 5000)) << "left without its take";
        }
    }
}

// The status text a connect finds is put back once the camera is up, unless
// it only told of an earlier connect.
TEST(RecordingSessionTest, ConnectPutsBackTheStatusButNoStaleConnectText)
{
    const QString failed = QStringLiteral("The camera could not be connected: scripted failure");
    struct Case {
        QString before;
        QString after;
    } cases[] = {
        {QStringLiteral("Saved: /m/a.jpg"), QStringLiteral("Saved: /m/a.jpg")},
        {failed, QString()},
        {QStringLiteral("Connecting to camera, please wait.."), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        h.setStatus(c.before);
        h.Session().Connect();
        EXPECT_EQ(h.statusText(), c.after);
    }

    // First start: the connect fails, then succeeds once a device is chosen.
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    h.fake.setStartResult(false);
    h.Session().Connect();
    EXPECT_EQ(h.statusText(), failed);
    h.Session().Disconnect();
    h.fake.setStartResult(true);
    h.Session().Connect();
    EXPECT_EQ(h.statusText(), QString());
}

// A connect the engine put off until a file closed reports its failure only
// while the session still wants the camera and no take is running.
TEST(RecordingSessionTest, APutOffConnectThatFailsIsReported)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    h.Session().OnPreviewStartFailed(QStringLiteral("gone"));
    EXPECT_EQ(h.statusText(), QString());
    h.Session().Connect();
    h.Session().OnPreviewStartFailed(QStringLiteral("gone"));
    EXPECT_EQ(h.statusText(), QStringLiteral("The camera could not be connected: gone"));
    h.setStatus(QString());
    h.f.IsRecording = true;
    h.Session().OnPreviewStartFailed(QStringLiteral("gone"));
    EXPECT_EQ(h.statusText(), QString());
}

TEST(RecordingSessionTest, FrameRateFallsBackToTheFixedRateThenToNtsc)
{
    RecordingSessionHost::Options o;
    EXPECT_DOUBLE_EQ(RecordingSession::FrameRate(25, o), 25);
    EXPECT_DOUBLE_EQ(RecordingSession::FrameRate(0, o), 29.97);
    o.fixedFrameRate = true;
    o.frameRate = 12;
    EXPECT_DOUBLE_EQ(RecordingSession::FrameRate(0, o), 12);
    o.frameRate = 0;
    EXPECT_DOUBLE_EQ(RecordingSession::FrameRate(0, o), 29.97);
}

} // namespace

// The engine's word on how a take ended: one it could not finish is kept with
// its note and named; a saved one that lost its end is saved and says so.
TEST(RecordingSessionTest, ATakeEndedBadlyIsKeptAndNamed)
{
    const QString drive = QStringLiteral("The drive of the recording went away; what was written is kept: ");
    const QString lost = QStringLiteral("its last 12 frames were lost: ");
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved, its end lost" : "not finished");
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        const QString file = record(h);
        orvanta::capture::RecordingEnd end;
        end.keptUnfinished = !saved;
        end.problem = (saved ? lost : drive) + file;
        end.framesLost = saved ? 12 : 0;
        h.fake.emitRecordingCompleted(file, saved, end);
        h.drain();
        const QStringList log = h.takeLog();
        EXPECT_TRUE(inOrder(log, {"status " + end.problem, "log " + end.problem, "box " + end.problem}));
        EXPECT_EQ(log.contains("journal done " + file), saved) << log.join('\n').toStdString();
        EXPECT_EQ(log.contains("journal kept " + file), !saved);
        EXPECT_EQ(log.contains("saved " + file), saved);
        EXPECT_FALSE(log.contains("status Error during recording, file not saved: " + file));
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_FALSE(h.f.IsRecording);
    }
}

// The take's file is made on a worker: a drive that does not answer holds the
// worker, never the window, and the start is refused in words that name the
// drive. The name reserved once the drive answers is not left behind.
TEST(RecordingSessionTest, AStartWhoseDriveDoesNotAnswerIsRefused)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    std::mutex mutex;
    std::condition_variable answer;
    bool answered = false;
    h.creating = [&](const QString& name) {
        std::unique_lock lock(mutex);
        answer.wait(lock, [&] { return answered; });
        std::ofstream(name.toStdString()); // the empty reservation
        return name;
    };
    QElapsedTimer took;
    took.start();
    h.Session().Start(false);
    EXPECT_LT(took.elapsed(), 1000);
    const QStringList log = h.takeLog();
    const QString refused = "The recordings drive does not answer: " + QString::fromStdString(dir.str());
    EXPECT_TRUE(inOrder(log, {"status " + refused, "log " + refused, "subject told: no take"}));
    EXPECT_TRUE(log.filter(QStringLiteral("startRecording")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("journal")).isEmpty());
    EXPECT_FALSE(h.f.IsRecording);
    EXPECT_TRUE(h.current().isEmpty());
    {
        std::lock_guard lock(mutex);
        answered = true;
    }
    answer.notify_all();
    const QString reserved = QString::fromStdString(dir.file("clip1.avi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(reserved); }, 5000))
        << "the reservation stayed";
}

// Past its wait, a start waits on for a drive whose disk keeps finishing
// requests (busy, not gone); it gives up once the disk stands still for the
// wait, or once the take held in memory meanwhile has filled half its room.
TEST(RecordingSessionTest, ABusyDriveIsWaitedForWhileItWorks)
{
    struct Case {
        const char* what;
        // The count after n looks at it; the file comes at look answerAt.
        std::function<std::uint64_t(int n)> count;
        int answerAt;
        int heldPercentFrom;
        QString said;
    };
    const QString slow = QStringLiteral("Waiting for the recordings drive: ");
    const QString silent = QStringLiteral("The recordings drive does not answer: ");
    const QString tooSlow = QStringLiteral("The recordings drive is too slow to start the recording: ");
    const std::vector<Case> cases{
        {"works, then answers", [](int n) { return std::uint64_t(n); }, 12, 1000, QString()},
        {"works, then stands still", [](int n) { return std::uint64_t(std::min(n, 4)); }, 1000, 1000, silent},
        {"never works", [](int) { return std::uint64_t(7); }, 1000, 1000, silent},
        {"works, its take's room fills", [](int n) { return std::uint64_t(n); }, 1000, 8, tooSlow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        h.opts.driveWaitMs = 1000;
        // The worker may outlive the case: it keeps its gate.
        struct Gate {
            std::mutex mutex;
            std::condition_variable answer;
            bool answered = false;
        };
        const auto gate = std::make_shared<Gate>();
        const auto release = [gate] {
            {
                std::lock_guard lock(gate->mutex);
                gate->answered = true;
            }
            gate->answer.notify_all();
        };
        h.creating = [gate](const QString& name) {
            std::unique_lock lock(gate->mutex);
            gate->answer.wait(lock, [&] { return gate->answered; });
            std::ofstream(name.toStdString());
            return name;
        };
        int looks = 0;
        h.progress = [&]() -> std::optional<std::uint64_t> {
            ++looks;
            if (looks == c.answerAt)
                release();
            h.fake.setHeldForFilePercent(looks >= c.heldPercentFrom ? 60 : 10);
            return c.count(looks);
        };
        h.Session().Start(false);
        release();
        const QStringList log = h.takeLog();
        EXPECT_FALSE(log.filter(slow).isEmpty()) << log.join('\n').toStdString();
        if (c.said.isEmpty()) {
            EXPECT_TRUE(log.filter(silent).isEmpty() && log.filter(tooSlow).isEmpty()) << log.join('\n').toStdString();
            EXPECT_FALSE(log.filter(QStringLiteral("startRecording")).isEmpty()) << log.join('\n').toStdString();
            EXPECT_TRUE(h.f.IsRecording || h.f.RecordingStarting);
            EXPECT_GT(looks, 6) << "answered within the fixed wait: the case shows nothing";
        } else {
            EXPECT_TRUE(inOrder(log, {"status " + c.said + QString::fromStdString(dir.str())}));
            EXPECT_TRUE(log.filter(QStringLiteral("startRecording")).isEmpty()) << log.join('\n').toStdString();
            EXPECT_FALSE(h.f.IsRecording);
        }
        if (c.count(1) != c.count(2) && c.count(100) == c.count(4)) {
            EXPECT_GE(looks, 8) << "gave up before the disk stood still for the wait";
        }
        h.drain();
    }
}

// A take whose note could not be written runs, but the status says so for as
// long as it does, not only the log.
TEST(RecordingSessionTest, ATakeWithoutItsNoteSaysSoWhileItRuns)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    h.journalWritten = false;
    h.Session().Start(false);
    EXPECT_TRUE(h.statusText().startsWith(QStringLiteral("WARNING! No recording note")))
        << h.statusText().toStdString();
    const QString file = h.current();
    writeClip(file);
    h.fake.emitRecordingReadyToStart();
    h.fake.emitRecordingStarted(file);
    h.drain();
    h.Session().CheckRecordedSize();
    EXPECT_TRUE(h.statusText().startsWith(QStringLiteral("Recording.. Captured ")));
    EXPECT_TRUE(h.statusText().contains(QStringLiteral("WARNING! No recording note"))) << h.statusText().toStdString();
    h.journalWritten = true;
    h.Session().CheckRecordedSize();
    EXPECT_FALSE(h.statusText().contains(QStringLiteral("WARNING!"))) << h.statusText().toStdString();
}

// A start resumed after its wait acts only while it is still the current
// one: a stop and a new start handled in the wait for the drive take over,
// and the old start neither records nor gives up on the new take.
TEST(RecordingSessionTest, AStartReplacedDuringItsWaitLeavesTheNewTakeAlone)
{
    for (const bool answersInTheWait : {false, true}) {
        SCOPED_TRACE(answersInTheWait ? "the drive answers in the wait" : "the drive stays silent");
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        struct Gate {
            std::mutex mutex;
            std::condition_variable cv;
            bool open = false;
            void release()
            {
                {
                    std::lock_guard lock(mutex);
                    open = true;
                }
                cv.notify_all();
            }
        };
        auto gate = std::make_shared<Gate>();
        const QString first = QString::fromStdString(dir.file("clip1.avi"));
        h.creating = [gate, first](const QString& name) {
            if (name == first) {
                std::unique_lock lock(gate->mutex);
                gate->cv.wait(lock, [&] { return gate->open; });
            }
            std::ofstream(name.toStdString());
            return name;
        };
        // The wait for the drive (after the camera's): a button line runs.
        h.duringWait[2] = [gate, answersInTheWait](FakeHost& x) {
            x.Session().Stop();
            x.Session().Start(false);
            if (answersInTheWait) {
                gate->release();
                QTest::qWait(200);
            }
        };
        h.Session().Start(false);
        const QString second = QString::fromStdString(dir.file("clip2.avi"));
        const QStringList log = h.takeLog();
        EXPECT_EQ(log.filter(QStringLiteral("startRecording")), QStringList{"startRecording " + second})
            << log.join('\n').toStdString();
        EXPECT_TRUE(log.filter(QStringLiteral("does not answer")).isEmpty()) << log.join('\n').toStdString();
        EXPECT_TRUE(h.f.IsRecording);
        EXPECT_FALSE(h.f.RecordingAborted);
        EXPECT_EQ(h.current(), second);
        gate->release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(first); }, 5000)) << "the reservation stayed";
        EXPECT_TRUE(QFileInfo::exists(second));
    }
}

// A start that fails after the previous take's completion came in its wait
// leaves nothing awaited: an exit then has no take to wait for.
TEST(RecordingSessionTest, AFailedStartLeavesNoCompletionAwaited)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    const QString first = record(h);
    h.Session().Stop();
    ASSERT_TRUE(h.f.AwaitingRecordingCompletion);
    // The new take's file takes a moment: the old take completes meanwhile.
    h.creating = [](const QString& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return name;
    };
    // The first wait of this start, whichever number it has.
    auto completed = std::make_shared<bool>(false);
    for (int n = 1; n < 6; ++n)
        h.duringWait[n] = [first, completed](FakeHost& x) {
            if (!std::exchange(*completed, true))
                x.fake.emitRecordingCompleted(first, true);
        };
    h.fake.refuseRecordingWith(QStringLiteral("Read-only file system"));
    h.Session().Start(false);
    const QStringList log = h.takeLog();
    EXPECT_TRUE(log.contains("saved " + first)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("subject told: no take")) << log.join('\n').toStdString();
    EXPECT_FALSE(h.f.IsRecording);
    EXPECT_FALSE(h.f.AwaitingRecordingCompletion);
    EXPECT_TRUE(h.Session().LeaveUnsavedTake().isEmpty());
}

// The drive is slow at the exit: the take closes during the wait, and its
// completion is still queued when the engine stops saying it makes
// progress. It is saved, and its note goes; nothing says it was not.
TEST(RecordingSessionTest, ATakeClosedDuringTheExitsWaitIsSaved)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    const QString file = record(h);
    h.doneBetweenEvents = true;
    h.fake.setTakeAnswering(true);
    h.duringWait[h.waitsSoFar() + 2] = [file](FakeHost& x) {
        x.fake.setTakeAnswering(false);
        x.fake.emitRecordingCompleted(file, true);
    };
    h.keepConnected = false;
    h.Session().Disconnect();
    h.Session().AwaitStoppedFile();
    EXPECT_TRUE(h.Session().LeaveUnsavedTake().isEmpty());
    const QStringList log = h.takeLog();
    EXPECT_TRUE(inOrder(log, {"stopRecording", "wait 1000", "wait 1000", "saved " + file, "journal done " + file}))
        << log.join('\n').toStdString();
    EXPECT_FALSE(log.contains("journal kept " + file)) << log.join('\n').toStdString();
    EXPECT_FALSE(h.f.AwaitingRecordingCompletion);
}

// While the recordings drive does not answer the status says so, and how
// much of the take is missing; once it answers again, how much went missing.
TEST(RecordingSessionTest, ADriveThatStallsIsToldWhileTheTakeRuns)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    const QString file = record(h);
    struct Step {
        orvanta::capture::DriveStall stall;
        QString said;
    };
    const QString folder = QFileInfo(file).path();
    for (const Step& step :
         {Step{{0, 0, 0}, QString()},
          Step{{7400, 7400, 5400}, QStringLiteral(" -- The recordings drive does not answer: %1 (for 7 s); 5.4 s of "
                                                  "the take are missing so far")
                                       .arg(folder)},
          Step{{0, 9100, 7000}, QStringLiteral(" -- 7.0 s of the take are missing: its drive did not answer for 9.1 s")},
          Step{{0, 0, 1500}, QStringLiteral(" -- 1.5 s of the take are missing: the recording could not keep up")},
          // A frame left out as a stall began is no loss worth telling.
          Step{{0, 1800, 30}, QString()}}) {
        h.fake.setDriveStall(step.stall);
        h.Session().CheckRecordedSize();
        EXPECT_TRUE(h.statusText().startsWith(QStringLiteral("Recording.. Captured "))) << h.statusText().toStdString();
        EXPECT_TRUE(step.said.isEmpty() ? !h.statusText().contains(QStringLiteral(" -- "))
                                        : h.statusText().endsWith(step.said))
            << h.statusText().toStdString();
    }
}

// A take still being saved never holds the next start: that one records into
// its own file at once, however long the save takes.
TEST(RecordingSessionTest, ATakeStillBeingSavedDoesNotHoldTheNextStart)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    const QString first = record(h);
    h.Session().Stop();
    h.fake.setSavingTake(true);
    h.Session().Start(false);
    const QString second = h.current();
    const QStringList log = h.takeLog();
    EXPECT_TRUE(log.contains("startRecording " + second)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("does not answer")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(h.f.IsRecording);
    EXPECT_NE(second, first);
}

// A Stop handled in any wait of a start ends that start: nothing is handed to
// the engine afterwards, so no take records that the window shows as stopped
// (and that neither the size limit nor a full disk would stop). A wait that
// does not come (the take before is not waited for) gets the Stop after the
// start: the take it began is stopped.
TEST(RecordingSessionTest, AStopInAnyWaitOfTheStartLeavesNoTakeRunning)
{
    struct Case {
        const char* name;
        bool cameraUp;
        bool slowDrive;
        bool savingBefore;
        int wait;
    };
    for (const Case& c : {Case{"the camera's first wait", false, false, false, 1},
                          Case{"the camera's second wait", false, false, false, 2},
                          Case{"the drive's wait", true, true, false, 1},
                          Case{"the take before still saving", true, false, true, 1}}) {
        SCOPED_TRACE(c.name);
        orvanta::test::TempDir dir;
        FakeHost h(dir);
        if (c.cameraUp) {
            h.Session().Connect();
        } else {
            h.keepConnected = false;
            h.fake.setStartResult(false);
        }
        if (c.slowDrive)
            h.creating = [](const QString& name) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return name;
            };
        h.fake.setSavingTake(c.savingBefore);
        bool stopped = false;
        h.duringWait[c.wait] = [&stopped](FakeHost& x) {
            x.fake.setStartResult(true);
            x.Session().Stop();
            stopped = true;
        };
        h.Session().Start(false);
        if (!stopped)
            h.Session().Stop();
        const QStringList log = h.takeLog();
        const qsizetype started = log.lastIndexOf(QRegularExpression(QStringLiteral("startRecording .*")));
        if (started < 0)
            EXPECT_TRUE(log.contains(
                QStringLiteral("status The recording was stopped before it started; nothing was recorded.")))
                << log.join('\n').toStdString();
        else
            EXPECT_GT(log.lastIndexOf(QStringLiteral("stopRecording")), started)
                << "a take runs after the stop\n" << log.join('\n').toStdString();
        EXPECT_EQ(started >= 0, !stopped) << log.join('\n').toStdString();
        EXPECT_FALSE(h.f.IsRecording);
    }
}

// A stopped take whose drive does not answer waits in memory: the operator
// hears how much of it waits, and an end before the drive answers says how
// much of it is lost.
TEST(RecordingSessionTest, ATakeWaitingForItsDriveIsSaidAndSoIsWhatAnEndLoses)
{
    orvanta::test::TempDir dir;
    FakeHost h(dir);
    const QString file = record(h);
    h.Session().Stop();
    // No wait helps a drive that takes nothing: the end does not wait for it.
    const int waitsBefore = h.waitsSoFar();
    h.Session().AwaitStoppedFile();
    EXPECT_EQ(h.waitsSoFar(), waitsBefore);
    h.Session().OnTakeWaitsForDrive(file, 2400);
    const QString folder = QFileInfo(file).path();
    const QString waits = QStringLiteral("The recordings drive does not answer: %1. The recording's last 2.4 s are "
                                         "held in memory and written once it answers: %2")
                              .arg(folder, file);
    EXPECT_EQ(h.statusText(), waits);
    h.fake.setHeldForDriveMs(2400);
    h.fake.setStoppedTakeMs(6300);
    const QString said = h.Session().LeaveUnsavedTake();
    EXPECT_EQ(said, QStringLiteral("The recordings drive does not answer: %1. The recording could not be saved "
                                   "yet; its last 2.4 s, held in memory, are lost; it will be checked at the next "
                                   "start: %2")
                        .arg(folder, file));
    const QStringList log = h.takeLog();
    // The next start says it again, from the note.
    EXPECT_TRUE(inOrder(log, {"log " + waits, "log " + said,
                              QStringLiteral("journal unwritten %1 taken 6300 held 2400").arg(file),
                              "journal kept " + file}))
        << log.join('\n').toStdString();
}
