#include "tests/capture_session/SessionWindowTest.h"

#include "foundation/TFieldFile.h"
#include "foundation/ZqWriteFaults.h"
#include "media/ZqListingWorker.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/TakeJournal.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FreezableDrive.h"
#include "tests/support/WindowThreadWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QTest>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <utility>

namespace {

using orvanta::capture::CaptureDevices;
using orvanta::capture::CaptureState;
using orvanta::capture::GstCaptureEngine;

// The real main window on the real engine and its built-in test devices.
class SessionEndToEndTest : public orvanta::test::SessionWindowTest {
protected:
    void Customize(TMainFormSetup& setup) override
    {
        setup.makeCaptureEngine = [](QObject* parent) {
            auto* e = new GstCaptureEngine(parent);
            e->setPlayerAudioOutput(false);
            return e;
        };
    }
    void SetUp() override
    {
        SessionWindowTest::SetUp();
        ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "jpegenc", "level");
        select("ComboBox_VideoDevice", CaptureDevices::testPatternName());
        select("ComboBox_VideoFormat", QStringLiteral("320x240 I420 (30 fps)"));
        select("ComboBox_AudioDevice", CaptureDevices::testToneName());
        OptionsForm->ApplyDevices(true);
        // The identifier goes into the names; a short template keeps them simple.
        setText("ComboBoxRecordingFilenameTemplate_Video", QStringLiteral("%IDENTIFIER%_rec%num%"));
        setText("ComboBoxRecordingFilenameTemplate_Still", QStringLiteral("%IDENTIFIER%_still%num%"));
        form->ComboBoxQuickIdentifier->setCurrentText(QStringLiteral("Smith"));
        form->ComboBoxLiveIdentifier->setCurrentText(QString());
    }
    void select(const char* name, const QString& item)
    {
        auto* c = option<QComboBox>(name);
        const int i = c->findText(item);
        ASSERT_GE(i, 0) << name << " lacks " << item.toStdString();
        c->setCurrentIndex(i);
    }
    // Records until the take holds about ms of video and waits for the saved
    // file. On a busy machine its first frames may come long after the start.
    QString record(int ms, bool timed)
    {
        const QString file = startNamed(timed);
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->IsRecording && !form->RecordingStarting; }, 15000))
            << form->StatusBarPanel0->text().toStdString();
        if (!timed) {
            EXPECT_TRUE(QTest::qWaitFor(
                [this, ms] { return form->VideoGrabber->lastSampleTime() >= std::int64_t(ms) * 10'000; },
                ms + 15000));
            form->Button_RecordToggleClick();
        }
        EXPECT_TRUE(QTest::qWaitFor([this, file] { return form->LastRecordingFile == file; }, ms + 15000))
            << form->StatusBarPanel0->text().toStdString();
        return file;
    }
};

TEST_F(SessionEndToEndTest, OptionsListTheTestDevicesAndTheirFormats)
{
    EXPECT_GE(option<QComboBox>("ComboBox_VideoDevice")->findText(CaptureDevices::testPatternName()), 0);
    EXPECT_GE(option<QComboBox>("ComboBox_AudioDevice")->findText(CaptureDevices::testToneName()), 0);
    auto* formats = option<QComboBox>("ComboBox_VideoFormat");
    EXPECT_TRUE(formats->isEnabled());
    EXPECT_GT(formats->count(), 1);
    EXPECT_TRUE(form->PreviewConnected);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->VideoGrabber->latestFrame().isNull(); }, 5000));
    EXPECT_TRUE(form->LabelLiveVideoHeader->text().startsWith(CaptureDevices::testPatternName()));
}

// The engine's messages while a test step runs.
class CaptureLogWatch {
public:
    CaptureLogWatch() { m_previous = qInstallMessageHandler(&CaptureLogWatch::Collect); }
    ~CaptureLogWatch() { qInstallMessageHandler(m_previous); }
    QStringList Take() { return std::exchange(Lines(), {}); }

private:
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static void Collect(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QLatin1String(context.category) == QLatin1String("orvanta.capture"))
            Lines() << text;
    }
    QtMessageHandler m_previous;
};

// Opening the options refills the device lists; that is no operator's choice
// and must neither connect without a device nor drop the chosen one.
TEST_F(SessionEndToEndTest, RefillingTheDeviceListsKeepsTheChosenDevice)
{
    auto* devices = option<QComboBox>("ComboBox_VideoDevice");
    CaptureLogWatch log;
    OptionsForm->RefreshAllOptions();
    select("ComboBox_VideoFormat", QStringLiteral("640x480 I420 (30 fps)"));
    // A restart follows once the last pipeline is down, off this thread; one
    // asked while the last is still going down joins the start that waits.
    QStringList lines;
    const bool live = QTest::qWaitFor([&] {
        lines << log.Take();
        return lines.contains(QStringLiteral("preview started")) && !form->VideoGrabber->latestFrame().isNull();
    }, 5000);
    lines << log.Take();
    EXPECT_TRUE(live);
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("No video device")))
        << lines.join('\n').toStdString();
    // At most once for the refresh and once for the format picked.
    EXPECT_LE(lines.count(QStringLiteral("preview started")), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(devices->currentText(), CaptureDevices::testPatternName());
    EXPECT_EQ(form->VideoGrabber->config().videoDevice, devices->currentIndex());
    EXPECT_TRUE(form->PreviewConnected);
    EXPECT_FALSE(form->StatusBarPanel0->text().contains(QStringLiteral("could not be connected")));
}

TEST_F(SessionEndToEndTest, RecordingGivesAValidAviWithThumbnailAndDataFile)
{
    const QString file = record(3000, false);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Smith_rec0002.avi"));
    const auto info = orvanta::capture::test::inspectMedia(file);
    ASSERT_TRUE(info.ok);
    EXPECT_NEAR(info.seconds, 3.0, 1.0);
    EXPECT_EQ(info.videoStreams, 1);
    EXPECT_EQ(info.audioStreams, 1);
    // The thumbnail and the data file are written beside the take on workers
    // of their own, the data file after the take is reported saved.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(file + ".jpg") && QFileInfo::exists(file + ".dat"); }, 15000));
    QImageReader thumb(file + ".jpg");
    EXPECT_TRUE(thumb.canRead()) << "thumbnail";
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile((file + ".dat").toStdString()));
    EXPECT_EQ(data.GetValue("comment.creator"), "Orvanta 1.03.01");
    EXPECT_FALSE(data.HasField("mark.start"));
}

// The stop returns before the file is closed; the clip, the viewer and the
// preview follow from the engine's events, in that order (the camera itself
// never stopped).
TEST_F(SessionEndToEndTest, StopReturnsAtOnceAndTheClipThenThePreviewFollow)
{
    setIndex("ComboBoxAferRecordingDo", 1);
    auto* engine = form->VideoGrabber;
    QStringList order;
    QObject::connect(engine, &orvanta::capture::CaptureEngine::recordingCompleted, form.get(),
                     [&](const QString&, bool ok) { order << (ok ? "saved" : "failed"); });
    QObject::connect(engine, &orvanta::capture::CaptureEngine::previewStarted, form.get(),
                     [&] { order << "preview"; });
    // The camera's first frame is announced on its way; on a busy machine the
    // preview may show it only once a take has started. Once a later frame
    // is shown, that announcement has been sent and is taken before the take.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->latestFrame().isNull(); }, 15000));
    const qint64 first = engine->latestFrame().cacheKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->latestFrame().cacheKey() != first; }, 15000));
    const QString file = startNamed(false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->IsRecording && !form->RecordingStarting; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 5'000'000; }, 10000));
    order.clear();
    form->Button_RecordToggleClick();
    EXPECT_EQ(engine->state(), CaptureState::Finalizing);
    EXPECT_FALSE(form->IsRecording);
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->CurrentFile == file.toStdString() && order.contains("preview") &&
                   engine->state() == CaptureState::Preview;
        },
        15000))
        << order.join(' ').toStdString() << " / " << form->StatusBarPanel0->text().toStdString();
    EXPECT_EQ(order, (QStringList{"saved", "preview"}));
    EXPECT_EQ(form->LastRecordingFile, file);
    EXPECT_EQ(form->PageControlMain->currentWidget(), form->TabSheetMediaFileViewer);
    EXPECT_TRUE(form->PreviewConnected);
    EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
    // The next take starts on the restored preview.
    EXPECT_TRUE(QFileInfo(record(1000, false)).isFile());
}

// Closing while a folder listing hangs (a network folder that does not
// answer): the take is closed first; the listing is waited for only so long.
TEST_F(SessionEndToEndTest, ClosingWithAHungFolderListingClosesTheTakeFirst)
{
    const QString file = startNamed(false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->IsRecording && !form->RecordingStarting; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->VideoGrabber->lastSampleTime() >= 1'000'000; }, 10000));
    ASSERT_TRUE(form->WaitForFolderListing());
    QSemaphore answer;
    std::atomic<bool> listing{false}, listed{false};
    form->ListingWorker->Post([&]() -> ZqListingWorker::Delivery {
        listing = true;
        answer.tryAcquire(1, 15000);
        listed = true;
        return {};
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.load(); }, 5000));
    form->ShutdownListingWaitMs = 200;
    QObject context;
    bool saved = false;
    QObject::connect(form->VideoGrabber, &orvanta::capture::CaptureEngine::recordingCompleted, &context,
                     [&](const QString&, bool ok) { saved = ok; });
    const std::string journal = form->RecordingJournalFolder();

    QElapsedTimer closing;
    closing.start();
    form.reset();
    MainForm = nullptr;
    EXPECT_LT(closing.elapsed(), 10000);
    EXPECT_FALSE(listed) << "the take waited for the listing";
    EXPECT_TRUE(saved);
    EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
    for (const auto& note : std::filesystem::directory_iterator(journal))
        EXPECT_NE(note.path().extension(), ".take") << note.path();

    answer.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed.load(); }, 5000));
}

// An exit while the take's disk is slow, but takes data: the end waits as
// long as the file grows, past the time in which a drive that takes nothing
// is given up, and the take is saved, its note done.
TEST_F(SessionEndToEndTest, AnExitOnASlowDiskWaitsForTheTakeAndSavesIt)
{
    struct Undelay {
        ~Undelay() { ZqWriteFaults::SetDelay(ZqWriteStep::Write, 0); }
    } undelay;
    const QString file = startNamed(false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->IsRecording && !form->RecordingStarting; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->VideoGrabber->lastSampleTime() >= 5'000'000; }, 10000));
    // The take falls behind its slow writes.
    ZqWriteFaults::SetDelay(ZqWriteStep::Write, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->VideoGrabber->lastSampleTime() >= 10'000'000; }, 10000));
    QObject context;
    bool saved = false;
    QObject::connect(form->VideoGrabber, &orvanta::capture::CaptureEngine::recordingCompleted, &context,
                     [&](const QString&, bool ok) { saved = ok; });
    const std::string journal = form->RecordingJournalFolder();

    QElapsedTimer ending;
    ending.start();
    form->ForceExit();
    const qint64 took = ending.elapsed();
    ZqWriteFaults::SetDelay(ZqWriteStep::Write, 0);
    EXPECT_TRUE(saved) << form->StatusBarPanel0->text().toStdString();
    EXPECT_GT(took, 2500) << "the take caught up before the exit: the case shows nothing";
    EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
    for (const auto& note : std::filesystem::directory_iterator(journal))
        EXPECT_NE(note.path().extension(), ".take") << note.path();
}

TEST_F(SessionEndToEndTest, TimedRecordingMarksLieInsideTheFile)
{
    setNumber("acNumberEditTimedRecordingPreWarningTime", 1);
    setNumber("acNumberEditTimedRecordingDuration", 1);
    setNumber("acNumberEditTimedRecordingPostBuffer", 300);
    setText("acEditMarkerEndFrameBiasMs", QStringLiteral("0"));
    // The countdown runs on the window's clock: let it follow real time.
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] { fakes.clock->now = elapsed.elapsed(); });
    follow.start(10);
    const QString file = record(0, true);
    const auto info = orvanta::capture::test::inspectMedia(file);
    ASSERT_TRUE(info.ok);
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile((file + ".dat").toStdString()));
    const int start = data.GetValueInt("mark.start", -1);
    const int end = data.GetValueInt("mark.end", -1);
    EXPECT_GT(start, 0);
    EXPECT_NEAR(end - start, 1000, 300);
    EXPECT_LE(end, int(info.seconds * 1000) + 50);
}

TEST_F(SessionEndToEndTest, SnapshotAndDeviceBurstGiveJpegsWithTemplateNames)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->VideoGrabber->latestFrame().isNull(); }, 5000));
    form->Button_TakeSnapshotClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->SnapshotInProgress; }, 5000));
    const QString still = form->LastCapturedFile;
    EXPECT_EQ(QFileInfo(still).fileName(), QStringLiteral("Smith_still0002.jpg"));
    EXPECT_TRUE(QImageReader(still).canRead());

    setIndex("ComboBoxBurstType", 1);
    setNumber("NumberEditDeviceBurstIntervalFrames", 2);
    form->TakeVideoSnapshotBurst(3, -1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->BurstRemaining == 0; }, 10000));
    const QDir folder = QFileInfo(still).dir();
    const QStringList burst =
        folder.entryList({QStringLiteral("Smith_still0003_*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_EQ(burst.size(), 3) << burst.join(',').toStdString();
    for (const QString& name : burst)
        EXPECT_TRUE(QImageReader(folder.filePath(name)).canRead()) << name.toStdString();
}

} // namespace

// The drive of a take goes away mid-take (as a lazy unmount leaves it: the
// folder is gone, the open file is not): the take is kept, named in one
// sentence, and its note stays for the repair once the drive is back.
TEST_F(SessionEndToEndTest, ATakeWhoseDriveWentAwayIsKeptWithItsNote)
{
    auto* engine = form->VideoGrabber;
    const QString file = startNamed(false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->IsRecording && !form->RecordingStarting; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 5'000'000; }, 10000));
    const QString folder = QFileInfo(file).absolutePath();
    const QString away = folder + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(folder, away));
    form->Button_RecordToggleClick();
    const QString said = QStringLiteral("The drive of the recording went away; what was written is kept: ") + file;
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBarPanel0->text() == said; }, 15000))
        << form->StatusBarPanel0->text().toStdString();
    QDir().rename(away, folder); // the drive is back
    EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
    const QStringList notes =
        QDir(QString::fromStdString(form->RecordingJournalFolder())).entryList({QStringLiteral("*.take")});
    EXPECT_EQ(notes.size(), 1) << "the note went with the drive";
    // It names the very file reserved for the take.
    const auto left = orvanta::capture::TakeJournal(form->RecordingJournalFolder()).leftBehind();
    ASSERT_EQ(left.size(), 1u);
    const auto reserved = orvanta::capture::FileIdentity::ofPath(file.toStdString());
    EXPECT_TRUE(reserved.known());
    EXPECT_EQ(left[0].file.device, reserved.device);
    EXPECT_EQ(left[0].file.inode, reserved.inode);
}

namespace {

// How long the window's thread was held while fn ran, less what only a busy
// machine made it wait (for a processor, for its own pages read back), and
// what it did in that gap.
struct Stall {
    qint64 ms = 0;
    std::string what;
};
template <class Fn> Stall longestStall(Fn fn)
{
    orvanta::test::WindowThreadWatch watch;
    fn();
    return {watch.LongestGapMs(), watch.LongestGapWhat()};
}

} // namespace

// The recordings drive does not answer when the record key is pressed: the
// window goes on answering while the take's file is being made, the start is
// refused within the bound in words that name the drive, and the name that
// is reserved once the drive answers is not left behind.
TEST_F(SessionEndToEndTest, AStartOnADriveThatDoesNotAnswerLeavesTheWindowFree)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->PreviewConnected && form->VideoGrabber->isGraphRunning(); }, 5000));
    form->DriveWaitMs = 1500;
    struct Release {
        ~Release() { ZqWriteFaults::Release(); }
    } release;
    ZqWriteFaults::Block(ZqWriteStep::Create);
    // The blocked calls stand for a drive that stopped: its disk finishes nothing.
    form->RecordingsDriveProgress = [](const std::string&) { return std::optional<std::uint64_t>(1); };
    QElapsedTimer took;
    took.start();
    const Stall stall = longestStall([this] {
        form->StartRecording(false);
        (void)QTest::qWaitFor([this] { return !form->IsRecording; }, 10000);
    });
    EXPECT_LT(stall.ms, 500) << stall.what;
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_GT(ZqWriteFaults::Held(), 0) << "nothing waited for the drive: the case shows nothing";
    EXPECT_FALSE(form->IsRecording);
    EXPECT_TRUE(
        form->StatusBarPanel0->text().startsWith(QStringLiteral("The recordings drive does not answer: ") +
                                                 QString::fromStdString(form->NewRecordingsFolder)))
        << form->StatusBarPanel0->text().toStdString();
    ZqWriteFaults::Release();
    // The drive is back: the next take records, however busy its disk is.
    form->RecordingsDriveProgress = nullptr;
    const QString file = record(800, false);
    EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
    const QDir folder = QFileInfo(file).dir();
    for (const QFileInfo& f : folder.entryInfoList(QDir::Files))
        EXPECT_TRUE(f.size() > 0) << "a reservation was left behind: " << f.fileName().toStdString();
}

// The thumbnail's drive is slow when the record key is pressed, and the stop
// comes while the start is still finishing: the take ends then and keeps
// what it recorded, thumbnail and all.
TEST_F(SessionEndToEndTest, AStopWhileTheStartFinishesKeepsTheTake)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->PreviewConnected && !form->VideoGrabber->latestFrame().isNull(); }, 5000));
    struct Undelay {
        ~Undelay() { ZqWriteFaults::SetDelay(ZqWriteStep::Rename, 0); }
    } undelay;
    for (const int stopAfterMs : {600, 1000}) {
        SCOPED_TRACE(stopAfterMs);
        // The thumbnail is written to a new name and renamed into place.
        ZqWriteFaults::SetDelay(ZqWriteStep::Rename, 1800);
        const QString file = startNamed(false);
        ASSERT_FALSE(file.isEmpty()) << form->StatusBarPanel0->text().toStdString();
        // Timed from when the take was handed to the engine: a stop during the
        // start's own waits (long on a loaded machine) is another case.
        QTimer::singleShot(stopAfterMs, form.get(), [this] { form->Button_RecordToggleClick(); });
        ASSERT_EVENTUALLY(form->LastRecordingFile == file && !form->AwaitingRecordingCompletion, 20000)
            << form->StatusBarPanel0->text().toStdString();
        EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
        ZqWriteFaults::SetDelay(ZqWriteStep::Rename, 0);
        ASSERT_EVENTUALLY(QFileInfo::exists(file + ".jpg"), 5000);
    }
}

// The start-up repair of an interrupted take runs on a worker: the window
// answers meanwhile and says what it checks, then what it found.
TEST_F(SessionEndToEndTest, TheStartUpRepairRunsBesideTheWindow)
{
    const QString take =
        QDir(QString::fromStdString(form->NewRecordingsFolder)).filePath(QStringLiteral("crashed.avi"));
    QDir().mkpath(QFileInfo(take).path());
    const QByteArray crashed =
        orvanta::capture::test::asCrashedTake(orvanta::capture::test::recordTestTake(take, 1.0));
    ASSERT_FALSE(crashed.isEmpty());
    QFile out(take);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(crashed);
    out.close();
    const orvanta::capture::TakeJournal journal(form->RecordingJournalFolder());
    orvanta::capture::TakeJournal::Entry e;
    e.take = take.toStdString();
    ASSERT_TRUE(journal.begin(e));
    journal.release(e.take);

    struct Release {
        ~Release() { ZqWriteFaults::Release(); }
    } release;
    ZqWriteFaults::Block(ZqWriteStep::Write);
    const Stall stall = longestStall([this] {
        form->RecoverInterruptedRecordings();
        (void)QTest::qWaitFor([] { return ZqWriteFaults::Held() > 0; }, 10000);
    });
    EXPECT_LT(stall.ms, 500) << stall.what;
    ASSERT_GT(ZqWriteFaults::Held(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return form->StatusBarPanel0->text() ==
                   QStringLiteral("Checking interrupted recording 1 of 1: ") + take + "..";
        },
        5000))
        << form->StatusBarPanel0->text().toStdString();
    ZqWriteFaults::Release();
    ASSERT_TRUE(form->WaitForTakeRecovery(10000));
    EXPECT_TRUE(orvanta::capture::test::RecoveredAbout(form->StatusBarPanel0->text(), take, 1.0))
        << form->StatusBarPanel0->text().toStdString();
    EXPECT_TRUE(journal.leftBehind().empty());
}

using orvanta::test::FreezableDrive;

// The recordings drive stops answering (a real frozen file system, where an
// open for writing, a new folder and a new file all wait): the stop and the
// record key leave the window answering, the operator reads what is wrong
// within the bounds, and the take that could not be saved keeps its note.
TEST_F(SessionEndToEndTest, AFrozenRecordingsDriveNeverHoldsTheWindow)
{
    if (const QString missing = FreezableDrive::Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    orvanta::test::TempDir dir;
    FreezableDrive drive;
    ASSERT_TRUE(drive.Make(QString::fromStdString(dir.str())));
    form->NewRecordingsFolder = (drive.mount + QStringLiteral("/Recordings")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(form->NewRecordingsFolder)));
    auto* engine = qobject_cast<GstCaptureEngine*>(form->VideoGrabber);
    ASSERT_NE(engine, nullptr);
    engine->setFinalizeStallMs(300);
    engine->setUnansweredMs(1500);
    form->DriveWaitMs = 1500;
    const QString said = QStringLiteral("The recordings drive does not answer: ");

    const QString file = startNamed(false);
    ASSERT_TRUE(file.startsWith(drive.mount)) << file.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 8'000'000; }, 10000));
    ASSERT_TRUE(drive.Freeze());
    QElapsedTimer told;
    told.start();
    Stall stall = longestStall([&] {
        form->Button_RecordToggleClick();
        (void)QTest::qWaitFor([&] { return form->StatusBarPanel0->text().startsWith(said); }, 15000);
    });
    EXPECT_LT(stall.ms, 500) << stall.what;
    EXPECT_TRUE(form->StatusBarPanel0->text().startsWith(said)) << form->StatusBarPanel0->text().toStdString();
    EXPECT_LT(told.elapsed(), 8000);
    EXPECT_EQ(QDir(QString::fromStdString(form->RecordingJournalFolder())).entryList({"*.take"}).size(), 1)
        << "the take's note went";

    form->SetStatusText(QString());
    told.restart();
    stall = longestStall([&] {
        form->StartRecording(false);
        (void)QTest::qWaitFor([&] { return !form->IsRecording; }, 10000);
    });
    EXPECT_LT(stall.ms, 500) << stall.what;
    EXPECT_FALSE(form->IsRecording);
    EXPECT_TRUE(form->StatusBarPanel0->text().startsWith(said + drive.mount))
        << form->StatusBarPanel0->text().toStdString();
    EXPECT_LT(told.elapsed(), 5000);
    drive.Thaw();
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

// The drive stops taking data early in a take: what it missed is not made up
// afterwards with a burst of copies, so the take still stops near its size
// limit, the status says the drive does not answer while it does not, and
// the operator is told how much of the take is missing.
TEST_F(SessionEndToEndTest, ATakeStopsAtItsSizeLimitAfterItsDriveStalled)
{
    struct Released {
        ~Released() { ZqWriteFaults::Release(); }
    } released;
    auto* engine = qobject_cast<GstCaptureEngine*>(form->VideoGrabber);
    ASSERT_NE(engine, nullptr);
    form->MaxFileSizeMB = 4;
    form->WarningFileSizeMB = 3;
    const QString file = startNamed(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 3'000'000; }, 10000));
    ZqWriteFaults::Block(ZqWriteStep::Write);
    const QString said = QStringLiteral("The recordings drive does not answer: ") + QFileInfo(file).path();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBarPanel0->text().contains(said); }, 5000))
        << form->StatusBarPanel0->text().toStdString();
    // Long enough for the copies that made it up before to pass the limit many times over.
    QTest::qWait(4000);
    ASSERT_TRUE(form->IsRecording);
    ZqWriteFaults::Release();
    QElapsedTimer answered;
    answered.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LastRecordingFile == file && !form->IsRecording; }, 15000))
        << form->StatusBarPanel0->text().toStdString();
    // The limit and its rounding, the two seconds kept through the stall,
    // and what came while the drive wrote them and the next check found the
    // limit passed (a busy disk takes longer): 320x240 I420 at 30 fps writes
    // 3.5 MB a second. Copies making up the stall would add its 4 s more.
    const qint64 perSecond = 320 * 240 * 3 / 2 * 30;
    const double sinceRelease = std::max(1.0, answered.elapsed() / 1000.0);
    EXPECT_LE(QFileInfo(file).size(), (4 + 1) * 1'000'000 + qint64((2 + sinceRelease) * perSecond))
        << "stopped " << sinceRelease << " s after the drive answered";
    const auto got = orvanta::capture::test::streamSeconds(file);
    EXPECT_NEAR(got.video, got.audio, 0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fakes.messages->boxes.empty(); }, 5000));
    EXPECT_TRUE(fakes.messages->boxes.back().text.startsWith(
        QStringLiteral("The recordings drive did not answer for ")))
        << fakes.messages->boxes.back().text.toStdString();
}

// The take before is still closing (its folder's sync does not end): the next
// take records at once into its own file, and a stop given while a start
// waits for its file ends that take there; nothing records after a stop.
TEST_F(SessionEndToEndTest, TakesStartAndStopWhileTheOneBeforeIsStillClosing)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->PreviewConnected && !form->VideoGrabber->latestFrame().isNull(); }, 5000));
    auto* engine = form->VideoGrabber;
    struct Release {
        ~Release() { ZqWriteFaults::Release(); }
    } release;
    std::map<QString, int> completed;
    QObject::connect(engine, &orvanta::capture::CaptureEngine::recordingCompleted, form.get(),
                     [&](const QString& f, bool ok) { completed[f] += ok ? 1 : 100; });
    const QString first = startNamed(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 10'000'000; }, 10000));
    ZqWriteFaults::Block(ZqWriteStep::SyncFolder);
    form->Button_RecordToggleClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return ZqWriteFaults::Held() > 0; }, 10000));

    const QString second = startNamed(false);
    ASSERT_FALSE(second.isEmpty()) << form->StatusBarPanel0->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsRecording && !form->RecordingStarting; }, 15000))
        << form->StatusBarPanel0->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 10'000'000; }, 10000));
    EXPECT_EQ(completed.count(first), 0u) << "the first take was not held: the case shows nothing";
    form->Button_RecordToggleClick();

    // A start stopped at once, before its file is made: what it held is
    // written, and then its file grows no more.
    form->StartRecording(false);
    form->Button_RecordToggleClick();
    EXPECT_FALSE(form->IsRecording);
    EXPECT_NE(engine->state(), CaptureState::Recording);
    ZqWriteFaults::Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() >= 3 && !engine->savingTake(); }, 20000))
        << completed.size();
    // Each take is reported once: saved whole, or (stopped before a single
    // frame) removed.
    std::map<QString, qint64> sizes;
    for (const auto& [file, count] : completed) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(count == 1 || count == 100) << count;
        if (count == 1)
            EXPECT_TRUE(orvanta::capture::test::inspectMedia(file).ok);
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(file); }, 5000)) << "left behind";
        sizes[file] = QFileInfo(file).size();
    }
    EXPECT_EQ(completed[first], 1);
    EXPECT_EQ(completed[second], 1);
    QTest::qWait(1000);
    for (const auto& [file, size] : sizes)
        EXPECT_EQ(QFileInfo(file).size(), size) << file.toStdString() << " grew after its stop";
    EXPECT_FALSE(form->IsRecording);
}

// The drive is slow to make the take's file: the take records from the key
// on all the same, the status bar says that it waits for the drive, and a
// stop given before the file exists keeps what was held from the key.
TEST_F(SessionEndToEndTest, ThePictureStartsAtTheKeyWhileTheDriveIsSlow)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->PreviewConnected && !form->VideoGrabber->latestFrame().isNull(); }, 5000));
    struct Undelay {
        ~Undelay() { ZqWriteFaults::SetDelay(ZqWriteStep::Create, 0); }
    } undelay;
    auto* engine = form->VideoGrabber;
    QString saved;
    QObject::connect(engine, &orvanta::capture::CaptureEngine::recordingCompleted, form.get(),
                     [&](const QString& f, bool ok) {
                         if (ok)
                             saved = f;
                     });
    // Making the name and the file each wait 1.5 s.
    ZqWriteFaults::SetDelay(ZqWriteStep::Create, 1500);
    QElapsedTimer held;
    held.start();
    form->StartRecording(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsRecording && !form->RecordingStarting; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->StatusBarPanel0->text().startsWith(
                QStringLiteral("Recording.. The recordings drive is slow: the take is kept in memory"));
        },
        5000))
        << form->StatusBarPanel0->text().toStdString();
    EXPECT_TRUE(form->CurrentRecordingFile.empty()) << "the drive was not slow: the case shows nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->lastSampleTime() >= 10'000'000; }, 10000));
    form->Button_RecordToggleClick();
    const double heldSeconds = double(held.elapsed()) / 1000;
    EXPECT_FALSE(form->IsRecording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.isEmpty(); }, 20000))
        << form->StatusBarPanel0->text().toStdString();
    const orvanta::capture::test::StreamSeconds got = orvanta::capture::test::streamSeconds(saved);
    EXPECT_GE(got.video, 1.0) << "what was held from the key was not written";
    EXPECT_LE(got.video, heldSeconds + 0.1);
    EXPECT_NEAR(got.audio, got.video, 0.2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->LastRecordingFile == saved; }, 5000));
}
