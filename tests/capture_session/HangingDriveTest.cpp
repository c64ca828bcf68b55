// The window on a media drive that stops answering every call: it goes on,
// says so, and catches up once the drive is back.
#include "tests/capture_session/SessionWindowTest.h"

#include "app/mainform/TMainForm.h"
#include "media/ThumbnailView.h"
#include "tests/support/Eventually.h"
#include "tests/support/HangingDrive.h"
#include "tests/support/WindowThreadWatch.h"
#include "platform/capture/CaptureDevices.h"
#include "platform/capture/GstCaptureEngine.h"
#include "tests/capture/CaptureTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include <fstream>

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
    QString Status() const { return form->StatusBarPanel0->text(); }
    // Runs the window for ms with the drive as it is.
    void RunFor(int ms) { QTest::qWait(ms); }
    void ExpectNeverHeld(const char* moment)
    {
        EXPECT_LT(watch->LongestGapMs(), kHeld) << moment;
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
    EXPECT_FALSE(Status().contains(QStringLiteral(" does not answer: "))) << Status().toStdString();
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(form->TopMediaFolder)), media);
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
    const QString file = startNamed(false);
    ASSERT_TRUE(file.startsWith(media)) << file.toStdString();
    fake()->emitRecordingReadyToStart();
    drain();
    std::ofstream(file.toStdString()) << std::string(4096, 'x');
    fake()->emitRecordingStarted(file);
    drain();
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
