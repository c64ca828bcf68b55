// The window on a media drive that stops answering every call: it goes on,
// says so, and catches up once the drive is back.
#include "tests/capture_session/SessionWindowTest.h"

#include "app/mainform/TMainForm.h"
#include "media/tools/TZqToolLauncher.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailView.h"
#include "media/ZqFolderTreeModel.h"
#include "platform/ZqFakePlatform.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/Eventually.h"
#include "media/viewer/ZqImageView.h"
#include "tests/support/HangingDrive.h"
#include "tests/support/WindowThreadWatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include <fstream>
#include <functional>

namespace {

using orvanta::test::HangingDrive;
using orvanta::test::WindowThreadWatch;

constexpr int kHeld = 500;
const QString MediaDoesNotAnswer = QStringLiteral("The media folder does not answer: ");
const QString RecordingsDoNotAnswer = QStringLiteral("The recordings drive does not answer: ");

class HangingDriveTest : public orvanta::test::SessionWindowTest {
protected:
    virtual bool HangAtStart() const { return false; }
    void SetUp() override
    {
        ORVANTA_REQUIRE_HANGING_DRIVE(drive);
        media = QString::fromStdString(drive.Path()) + QStringLiteral("/Media");
        QDir().mkpath(QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media"));
        picture = media + QStringLiteral("/picture.jpg");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(image.save(QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media/picture.jpg")));
        // The media folder is on the drive from the start.
        std::ofstream(config.file("Orvanta.ini"))
            << "[OptionsForm.rsPropSaver]\nJamPathEdit_MediaDirectory.Path=\"" << media.toStdString() << "\"\n";
        if (HangAtStart())
            drive.Hang();
        watch = std::make_unique<WindowThreadWatch>();
        SessionWindowTest::SetUp();
    }
    void TearDown() override
    {
        // Nothing may wait on the drive while the window goes.
        drive.Release();
        if (form)
            SessionWindowTest::TearDown();
        watch.reset();
    }
    int StripCount() const { return form->ImageEnMView->GetImageCount(); }
    // A take on the scripted engine that records, with some of it on the drive.
    QString recordOnTheDrive()
    {
        const QString file = startNamed(false);
        if (!file.startsWith(media))
            return file;
        fake()->emitRecordingReadyToStart();
        drain();
        std::ofstream(file.toStdString()) << std::string(4096, 'x');
        fake()->emitRecordingStarted(file);
        drain();
        return file;
    }
    QString Status() const { return form->StatusBarPanel0->text(); }
    // Runs the window for ms with the drive as it is.
    void RunFor(int ms) { QTest::qWait(ms); }
    void ExpectNeverHeld(const char* moment)
    {
        EXPECT_LT(watch->LongestGapMs(), kHeld) << moment << ": " << watch->LongestGapWhat();
        EXPECT_LT(watch->LongestBlockedMs(), kHeld) << moment;
    }

    HangingDrive drive;
    std::unique_ptr<WindowThreadWatch> watch;
    QString media, picture;
};

class HangingDriveAtStartTest : public HangingDriveTest {
protected:
    bool HangAtStart() const override { return true; }
};

TEST_F(HangingDriveAtStartTest, TheWindowComesUpSaysSoAndCatchesUp)
{
    // Start-up runs no event loop: only its waits count here.
    EXPECT_LT(watch->LongestBlockedMs(), kHeld) << "start-up";
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Status().startsWith(MediaDoesNotAnswer)) << Status().toStdString();
    watch->Reset();
    RunFor(800);
    ExpectNeverHeld("after start-up");
    EXPECT_EQ(StripCount(), 0);

    drive.Release();
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    // A look that was still waiting when the drive answered reports in its turn.
    ASSERT_EVENTUALLY(!Status().contains(QStringLiteral(" does not answer: ")), 10000) << Status().toStdString();
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(form->TopMediaFolder)), media);
}

// The drive coming back catches the strip up; it is not a change of folder,
// so a file the viewer opened meanwhile from elsewhere stays open.
TEST_F(HangingDriveAtStartTest, AFileOpenedMeanwhileStaysInTheViewerWhenItAnswers)
{
    const QString elsewhere = QString::fromStdString(config.file("elsewhere.jpg"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(elsewhere));
    form->OpenMediaFile(elsewhere, false);
    ASSERT_TRUE(form->WaitForViewerPicture());
    ASSERT_EQ(QString::fromStdString(form->CurrentFile), elsewhere);
    const QString loaded = Status();
    ASSERT_TRUE(loaded.startsWith(QStringLiteral("Loaded image "))) << loaded.toStdString();

    drive.Release();
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(form->CurrentFile, elsewhere.toStdString());
    EXPECT_FALSE(form->ImageEnView_File->Picture().IsNull());
    EXPECT_EQ(Status().toStdString(), loaded.toStdString());
}

TEST_F(HangingDriveTest, AClickAndASaveGoOnAndAreShownOnceItAnswers)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);

    // A click on a thumbnail.
    drive.Hang();
    watch->Reset();
    form->OpenThumbnail(0, true, false);
    RunFor(800);
    ExpectNeverHeld("thumbnail click");
    EXPECT_EQ(Status(), MediaDoesNotAnswer + picture);
    drive.Release();
    ASSERT_EVENTUALLY(QString::fromStdString(form->CurrentFile) == picture, 10000);

    // A take saved just before the drive stops answering.
    const QString file = recordOnTheDrive();
    ASSERT_TRUE(file.startsWith(media)) << file.toStdString();
    form->Button_RecordToggleClick();
    drive.Hang();
    watch->Reset();
    fake()->emitRecordingCompleted(file, true);
    RunFor(800);
    ExpectNeverHeld("after the save");
    EXPECT_EQ(Status(), RecordingsDoNotAnswer + file);
    EXPECT_EQ(form->LastRecordingFile, file);
    // Seen past the drive: asking the drive itself would hang this test.
    const QString behind = QString::fromStdString(drive.BackingPath()) + file.mid(int(drive.Path().size()));
    EXPECT_FALSE(QFileInfo::exists(behind + QStringLiteral(".dat")));

    // Nothing is lost: its data file is written and the viewer shows it.
    drive.Release();
    ASSERT_EVENTUALLY(QString::fromStdString(form->CurrentFile) == file, 10000);
    EXPECT_TRUE(QFileInfo(file + QStringLiteral(".dat")).isFile());
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// A take asked for while the drive does not answer starts not, and the name
// it reserved meanwhile is closed and removed once the drive is back.
TEST_F(HangingDriveTest, AStartOnTheHungDriveLeavesNoReservationBehind)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    drive.Hang();
    watch->Reset();
    form->StartRecording(false);
    ASSERT_EVENTUALLY(!form->IsRecording, 15000);
    ExpectNeverHeld("start on a hung drive");
    EXPECT_TRUE(Status().startsWith(RecordingsDoNotAnswer)) << Status().toStdString();
    drive.Release();
    const QString backing = QString::fromStdString(drive.BackingPath());
    const auto takes = [&] {
        QStringList found;
        QDirIterator it(backing, {QStringLiteral("*.avi")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    // The reservation is made once the drive answers, then dropped.
    RunFor(500);
    ASSERT_EVENTUALLY(takes().isEmpty(), 10000);
}

// A file command given while the media drive does not answer: the window
// goes on and says so, nothing is done yet, and once the drive answers what
// was asked for (a name typed meanwhile too) is done, companions along.
struct FileCommand {
    const char* name;
    std::function<void(TMainForm& form, const QString& media)> act;
    // Looked at past the drive (the backing folder's Media), once it answers.
    std::function<bool(TMainForm& form, const QString& media)> done;
};

void PrintTo(const FileCommand& command, std::ostream* os)
{
    *os << command.name;
}

bool IsFile(const QString& path, const char* text = nullptr)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && (!text || file.readAll() == text);
}

bool MovedWithNotes(const QString& folder)
{
    return IsFile(folder + QStringLiteral("/picture.jpg")) &&
           IsFile(folder + QStringLiteral("/picture.jpg.txt"), "note");
}

// The picture becomes the last recording, and a button line acts on it.
std::function<void(TMainForm&, const QString&)> ButtonOnTheLastRecording(const char* line)
{
    return [line](TMainForm& f, const QString& media) {
        f.SetLastRecordingFile(media + QStringLiteral("/picture.jpg"));
        f.ExecuteButtonAction(line, 0, false);
    };
}

class HangingDriveFileCommandTest : public HangingDriveTest,
                                    public ::testing::WithParamInterface<FileCommand> {
protected:
    void SetUp() override
    {
        const QString backing = QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media");
        if (drive.Unavailable().empty()) {
            QDir().mkpath(backing + QStringLiteral("/Old"));
            std::ofstream((backing + QStringLiteral("/picture.jpg.txt")).toStdString()) << "note";
            std::ofstream((backing + QStringLiteral("/taken.jpg")).toStdString()) << "taken";
        }
        HangingDriveTest::SetUp();
    }
};

TEST_P(HangingDriveFileCommandTest, LeavesTheWindowFreeAndIsDoneOnceTheDriveAnswers)
{
    const QString backing = QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media");
    ASSERT_EVENTUALLY(StripCount() == 2, 10000);
    form->GetFileStrip()->SelectFile(picture.toStdString());
    // Shown in the viewer: a file that leaves takes the viewer's hold on it along.
    form->OpenMediaFile(picture, false);
    ASSERT_EVENTUALLY(QString::fromStdString(form->CurrentFile) == picture && form->WaitForViewerPicture(), 10000);
    ASSERT_EVENTUALLY(form->JamShellTreeModel->index(media + QStringLiteral("/Old")).isValid(), 10000);

    // A hang that outlasts the test's patience: only a window held for
    // all of it would see it end by itself.
    drive.Hang(8000);
    watch->Reset();
    GetParam().act(*form, media);
    // Held for the whole hang, the window would see it end.
    EXPECT_TRUE(drive.Hung()) << "the window was held until the hang's bound";
    ExpectNeverHeld(GetParam().name);
    ASSERT_EVENTUALLY(Status().startsWith(MediaDoesNotAnswer), 5000) << Status().toStdString();
    ExpectNeverHeld(GetParam().name);
    EXPECT_FALSE(GetParam().done(*form, backing));

    drive.Release();
    ASSERT_EVENTUALLY(GetParam().done(*form, backing), 10000) << Status().toStdString();
    EXPECT_TRUE(IsFile(backing + QStringLiteral("/taken.jpg"), "taken"));
}

// The strip's rename is answered twice: first with a name that is taken,
// which is asked again for once the drive says so.
QStringList RenameAnswers;

INSTANTIATE_TEST_SUITE_P(
    Commands, HangingDriveFileCommandTest,
    ::testing::Values(
        FileCommand{"NewSubFolder",
                    [](TMainForm& f, const QString&) { f.MMenuItem_CreateFolderHere->trigger(); },
                    [](TMainForm&, const QString& m) {
                        return QFileInfo(m + QStringLiteral("/New Folder")).isDir();
                    }},
        FileCommand{"FolderRenamedInTheTree",
                    [](TMainForm& f, const QString& media) {
                        f.JamShellTreeModel->setReadOnly(false);
                        f.JamShellTreeModel->setData(
                            f.JamShellTreeModel->index(media + QStringLiteral("/Old")),
                            QStringLiteral("Renamed"));
                    },
                    [](TMainForm&, const QString& m) {
                        return QFileInfo(m + QStringLiteral("/Renamed")).isDir() &&
                               !QFileInfo::exists(m + QStringLiteral("/Old"));
                    }},
        FileCommand{"StripRename",
                    [](TMainForm& f, const QString& media) {
                        RenameAnswers = {media + QStringLiteral("/taken.jpg"),
                                         media + QStringLiteral("/renamed.jpg")};
                        f.AskRenameTarget = [](const QString&, const QString&, const QString&) {
                            return RenameAnswers.isEmpty() ? QString() : RenameAnswers.takeFirst();
                        };
                        f.PopupMenuItem_RenameClick();
                    },
                    [](TMainForm&, const QString& m) {
                        return IsFile(m + QStringLiteral("/renamed.jpg")) &&
                               IsFile(m + QStringLiteral("/renamed.jpg.txt"), "note") &&
                               !QFileInfo::exists(m + QStringLiteral("/picture.jpg")) &&
                               RenameAnswers.isEmpty();
                    }},
        FileCommand{
            "MoveToStorage",
            [](TMainForm& f, const QString&) {
                QTest::keyClick(f.ImageEnMView, Qt::Key_S, Qt::ControlModifier);
            },
            [](TMainForm&, const QString& m) { return MovedWithNotes(m + QStringLiteral("/Storage")); }},
        FileCommand{
            "Trash", [](TMainForm& f, const QString&) { QTest::keyClick(f.ImageEnMView, Qt::Key_Delete); },
            [](TMainForm&, const QString& m) { return MovedWithNotes(m + QStringLiteral("/Trash")); }},
        FileCommand{"DropOnAFolder",
                    [](TMainForm& f, const QString& media) {
                        f.JamShellTreeModel->OnDropFiles(
                            Qt::MoveAction, (media + QStringLiteral("/Old")).toStdString(),
                            {(media + QStringLiteral("/picture.jpg")).toStdString()});
                    },
                    [](TMainForm&, const QString& m) { return MovedWithNotes(m + QStringLiteral("/Old")); }},
        // The button actions on the last recording: the steps after the
        // move (here: which file is the last) wait for the drive.
        FileCommand{"ButtonMovesTheLastRecording",
                    ButtonOnTheLastRecording("action=MoveLastVideoRecording | moveto=Printed"),
                    [](TMainForm& f, const QString& m) {
                        return MovedWithNotes(m + QStringLiteral("/Printed")) &&
                               f.LastRecordingFile.endsWith(QStringLiteral("/Media/Printed/picture.jpg"));
                    }},
        FileCommand{"ButtonTrashesTheLastRecording",
                    ButtonOnTheLastRecording("action=TrashLastVideoRecording"),
                    [](TMainForm& f, const QString& m) {
                        return MovedWithNotes(m + QStringLiteral("/Trash")) &&
                               f.LastRecordingFile.endsWith(QStringLiteral("/Media/Trash/picture.jpg"));
                    }},
        FileCommand{"ButtonRecyclesTheLastRecording",
                    ButtonOnTheLastRecording("action=RecycleLastVideoRecording"),
                    [](TMainForm& f, const QString& m) {
                        return !QFileInfo::exists(m + QStringLiteral("/picture.jpg")) &&
                               IsFile(m + QStringLiteral("/picture.jpg.txt"), "note") &&
                               f.LastRecordingFile.isEmpty();
                    }},
        FileCommand{"DataFileOfAPictureLeft",
                    [](TMainForm& f, const QString&) {
                        f.CurrentInfoFile.SetValueInt("mark.start", 5);
                        f.ClearMediaViewer();
                    },
                    [](TMainForm&, const QString& m) {
                        QFile dat(m + QStringLiteral("/picture.jpg.dat"));
                        return dat.open(QIODevice::ReadOnly) && dat.readAll().contains("mark.start");
                    }},
        FileCommand{"EditedPictureSaved", [](TMainForm& f, const QString&) { f.SaveEditedImage(); },
                    [](TMainForm&, const QString& m) {
                        return QDir(m).entryList({QStringLiteral("*.jpg")}, QDir::Files).size() == 3;
                    }},
        FileCommand{"ExploreFolder",
                    [](TMainForm& f, const QString&) { f.MMenuItem_ExploreAtMediaDirectory->trigger(); },
                    [](TMainForm& f, const QString&) {
                        const auto* opener = dynamic_cast<ZqFakeDesktopOpener*>(f.Platform.opener.get());
                        return opener &&
                               opener->files == QStringList{QString::fromStdString(f.CurrentFolder)};
                    }}),
    [](const ::testing::TestParamInfo<FileCommand>& param) { return std::string(param.param.name); });

// Only the picture's notes hang, their write holding the folder in the
// kernel: notes typed and a name typed meanwhile both wait for the drive,
// and the notes go along to the new name.
TEST_F(HangingDriveTest, ARenameWhileItsNotesHangKeepsTheNameAndTheNotes)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    form->GetFileStrip()->SelectFile(picture.toStdString());
    form->OpenMediaFile(picture, false);
    ASSERT_EVENTUALLY(QString::fromStdString(form->CurrentFile) == picture, 10000);

    drive.Hang(20000, ".txt");
    watch->Reset();
    form->RichEditMediaFileNotes->setPlainText(QStringLiteral("typed"));
    QString answer = media + QStringLiteral("/renamed.jpg");
    form->AskRenameTarget = [&](const QString&, const QString&, const QString&) {
        return std::exchange(answer, QString());
    };
    form->PopupMenuItem_RenameClick();
    ASSERT_EVENTUALLY(Status().startsWith(MediaDoesNotAnswer), 5000) << Status().toStdString();
    ExpectNeverHeld("rename with its notes hung");

    drive.Release();
    const QString backing = QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media");
    ASSERT_EVENTUALLY(IsFile(backing + QStringLiteral("/renamed.jpg.txt"), "typed\r\n"), 10000)
        << Status().toStdString();
    EXPECT_TRUE(IsFile(backing + QStringLiteral("/renamed.jpg")));
    EXPECT_FALSE(QFileInfo::exists(backing + QStringLiteral("/picture.jpg.txt")));
    ASSERT_EVENTUALLY(form->CurrentFile == (media + QStringLiteral("/renamed.jpg")).toStdString(), 10000);
    // Saved where they were typed, then carried: none kept, none called lost.
    ASSERT_EVENTUALLY(form->UnsavedNotes.empty(), 10000) << form->UnsavedNotes.summary();
    EXPECT_EQ(orvanta::test::TempDir::read(config.file("OperationsLog.txt")).find("is gone"), std::string::npos);
}

// What the drive says of a finished take or still comes once it answers:
// meanwhile the window goes on.
TEST_F(HangingDriveTest, AFullDiskIsReportedOnceTheDriveSaysWhatWasKept)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    const QString file = recordOnTheDrive();
    ASSERT_TRUE(file.startsWith(media)) << file.toStdString();
    fake()->emitDiskFull();
    drain();

    drive.Hang();
    watch->Reset();
    fake()->emitRecordingCompleted(file, true);
    RunFor(800);
    ExpectNeverHeld("a take ended by a full disk");
    const std::string kept = "The disk is full. The recording was stopped and kept: " + file.toStdString();
    const auto logged = [&] {
        return orvanta::test::TempDir::read(config.file("OperationsLog.txt")).find(kept) != std::string::npos;
    };
    EXPECT_FALSE(logged());

    drive.Release();
    ASSERT_EVENTUALLY(logged(), 10000) << Status().toStdString();
}

TEST_F(HangingDriveTest, AStillSavedOrFailedIsSaidWithoutWaitingForTheDrive)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    const QString backing = QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media");
    std::ofstream((backing + QStringLiteral("/still.jpg")).toStdString()) << std::string(2048, 'x');
    std::ofstream((backing + QStringLiteral("/failed.jpg")).toStdString());
    const QString still = media + QStringLiteral("/still.jpg");

    drive.Hang();
    watch->Reset();
    fake()->emitFrameCaptureCompleted(media + QStringLiteral("/failed.jpg"), false);
    RunFor(300);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("EROR, Failed to save snapshot image: "))) << Status().toStdString();
    fake()->emitFrameCaptureCompleted(still, true);
    RunFor(800);
    ExpectNeverHeld("a still reported");

    drive.Release();
    // The size of the still is said, and the empty file that reserved the
    // failed one's name is gone.
    ASSERT_EVENTUALLY(QString::fromStdString(form->CurrentFile) == still, 10000) << Status().toStdString();
    ASSERT_EVENTUALLY(!QFileInfo::exists(backing + QStringLiteral("/failed.jpg")), 10000);
}

TEST_F(HangingDriveTest, ThePreviewOfTheLastTakeStartsOnceItsDriveAnswers)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    const QString backing = QString::fromStdString(drive.BackingPath()) + QStringLiteral("/Media");
    std::ofstream((backing + QStringLiteral("/take.avi")).toStdString()) << "avi";
    std::ofstream((backing + QStringLiteral("/take.avi.dat")).toStdString()) << "@mark.start=2000\n@mark.end=5500\n";
    const QString take = media + QStringLiteral("/take.avi");
    fake()->clearCalls();

    drive.Hang();
    watch->Reset();
    form->PreviewLastRecording(take);
    RunFor(800);
    ExpectNeverHeld("preview of the last take");
    EXPECT_TRUE(fake()->calls().filter(QStringLiteral("openPlayer")).isEmpty())
        << fake()->calls().join(QLatin1Char('|')).toStdString();

    drive.Release();
    // Between the markers of its data file.
    ASSERT_EVENTUALLY(fake()->calls().contains(QStringLiteral("openPlayerAtTimePositions 20000000 55000000")), 10000)
        << fake()->calls().join(QLatin1Char('|')).toStdString();
}

// The clip's size comes from its drive, which may stop answering once the
// player has opened it.
TEST_F(HangingDriveTest, AnOpenedClipsSizeIsSaidOnceTheDriveAnswers)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    form->VideoGrabberPlayer->setPlayerFileName(picture);
    const QString loaded = QStringLiteral("Ready. Loaded video ") + picture;

    drive.Hang();
    watch->Reset();
    form->VideoGrabberPlayerPlayerOpened();
    RunFor(800);
    ExpectNeverHeld("a clip opened");
    EXPECT_TRUE(Status().startsWith(loaded + QStringLiteral(" (0 frames)"))) << Status().toStdString();

    drive.Release();
    ASSERT_EVENTUALLY(Status().startsWith(loaded + QStringLiteral(" (")) &&
                          Status().endsWith(QStringLiteral("b) (0 frames).")),
                      10000)
        << Status().toStdString();
}

// A still's name is made and reserved on the media drive: asked for while it
// does not answer, the picture is taken once it does.
TEST_F(HangingDriveTest, SnapshotsAreNamedOnceTheDriveAnswers)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    fake()->clearCalls();
    form->PlayerFile = picture;

    drive.Hang();
    watch->Reset();
    form->Button_TakeSnapshotClick();
    form->TakePlayerSnapshot();
    RunFor(800);
    ExpectNeverHeld("snapshots");
    EXPECT_TRUE(fake()->calls().filter(QStringLiteral("captureFrameTo")).isEmpty())
        << fake()->calls().join(QLatin1Char('|')).toStdString();

    drive.Release();
    ASSERT_EVENTUALLY(!fake()->calls().filter(QStringLiteral("captureFrameTo ") + media).isEmpty(), 10000)
        << fake()->calls().join(QLatin1Char('|')).toStdString();
    // The player's still is reserved beside the clip, then written or said to have failed.
    ASSERT_EVENTUALLY(Status().startsWith(QStringLiteral("Saving ") + media) ||
                          Status().startsWith(QStringLiteral("EROR, Failed to save image: ") + media),
                      10000)
        << Status().toStdString();
}

// A tool that reads a list of file names: the list goes to the temporary
// folder, on the hung drive here. The tool starts once the whole list is
// written, never on a list cut short.
class HangingDriveToolTest : public HangingDriveTest {
protected:
    struct ListLauncher : TZqToolLauncher {
        int Launch(const TZqToolCommand& command) override
        {
            QFile list(QString::fromStdString(command.arguments.empty() ? std::string() : command.arguments.back()));
            lists << (list.open(QIODevice::ReadOnly) ? QString::fromUtf8(list.readAll()) : QStringLiteral("(none)"));
            return 33;
        }
        QStringList lists;
    };
    void AdjustSetup(TMainFormSetup& setup) override { setup.toolLauncher = launcher; }
    std::shared_ptr<ListLauncher> launcher = std::make_shared<ListLauncher>();
};

TEST_F(HangingDriveToolTest, AListToolStartsOnceItsListIsWritten)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    form->TempFolder = drive.Path() + "/Temp";

    drive.Hang();
    watch->Reset();
    form->RunCommandLineAsTool(QStringLiteral("lister"), QStringLiteral("%LISTFILENAME%"), 1, picture);
    RunFor(800);
    ExpectNeverHeld("a list tool");
    EXPECT_TRUE(launcher->lists.isEmpty()) << launcher->lists.join(QLatin1Char('|')).toStdString();

    drive.Release();
    ASSERT_EVENTUALLY(launcher->lists.size() == 1, 10000) << Status().toStdString();
    EXPECT_EQ(launcher->lists.front(), picture);
}

// A take on the real engine whose drive stops answering while it records
// and at its stop: the window goes on, and what was written is kept.
class HangingDriveTakeTest : public HangingDriveTest {
protected:
    void Customize(TMainFormSetup& setup) override
    {
        setup.makeCaptureEngine = [](QObject* parent) {
            auto* e = new orvanta::capture::GstCaptureEngine(parent);
            e->setPlayerAudioOutput(false);
            return e;
        };
    }
    void SetUp() override
    {
        HangingDriveTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "jpegenc", "level");
        Select("ComboBox_VideoDevice", orvanta::capture::CaptureDevices::testPatternName());
        Select("ComboBox_VideoFormat", QStringLiteral("320x240 I420 (30 fps)"));
        Select("ComboBox_AudioDevice", orvanta::capture::CaptureDevices::testToneName());
        OptionsForm->ApplyDevices(true);
    }
    void Select(const char* name, const QString& item)
    {
        auto* c = option<QComboBox>(name);
        const int i = c->findText(item);
        ASSERT_GE(i, 0) << name << " lacks " << item.toStdString();
        c->setCurrentIndex(i);
    }
};

TEST_F(HangingDriveTakeTest, TheWindowGoesOnDuringTheTakeAndAtItsStop)
{
    ASSERT_EVENTUALLY(StripCount() == 1, 10000);
    const QString file = startNamed(false);
    ASSERT_EVENTUALLY(form->IsRecording && !form->RecordingStarting, 10000);
    // Some of the take is on the drive before it stops answering.
    RunFor(3000);

    drive.Hang();
    watch->Reset();
    RunFor(2000);
    ExpectNeverHeld("during the take");
    watch->Reset();
    form->Button_RecordToggleClick();
    RunFor(2000);
    ExpectNeverHeld("at the stop");

    // What was written is kept once the drive answers.
    drive.Release();
    ASSERT_EVENTUALLY(!form->AwaitingRecordingCompletion, 20000);
    ASSERT_EVENTUALLY(QString::fromStdString(form->CurrentFile) == file, 10000) << Status().toStdString();
    EXPECT_GT(QFileInfo(file).size(), 100000);
}

} // namespace
