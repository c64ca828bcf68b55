/*
 * Plays the engine's part against a real session window: a test calls a method or click handler of
 * form, sends the engine's answer through fake(), runs drain() so that the window handles it, then
 * checks labels, flags, files and the engine calls made. A take goes through start, ready, started
 * and completed, and most tests break that order at one point to see how the window ends up.
 * Snapshots and bursts follow the same pattern with one completion event for each picture. Call
 * lists, beeps and sound counts in the fakes add up during a test, so tests clear them or compare
 * with an earlier count.
 */
#include "tests/capture_session/SessionWindowTest.h"
#include "tests/support/Eventually.h"

#include "foundation/TFieldFile.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace {

using orvanta::capture::CaptureState;

// Adds to the base fixture a known camera picture, a shortcut through the normal start sequence,
// and an end that leaves no take waiting for its file.
class SessionEventsTest : public orvanta::test::SessionWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as the lines below already use the fake engine.
        SessionWindowTest::SetUp();
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        fake()->setFrame(frame);
        // Engine calls made during set-up are dropped here, so that a test which searches or
        // counts calls() sees only what it caused itself.
        fake()->clearCalls();
    }
    void TearDown() override
    {
        // The engine reports the file a closing program waits for.
        if (form && form->AwaitingRecordingCompletion)
            fake()->emitRecordingCompleted(current(), true);
        // Comes last because the completion above still needs the window and the fake engine.
        SessionWindowTest::TearDown();
    }
    QString status() const { return form->StatusBarPanel0->text(); }
    // Read anew from the window at each call, so it moves on when another take replaces this one.
    // Tests that need the older name keep the one returned by startRecording().
    QString current() const { return QString::fromStdString(form->CurrentRecordingFile); }
    // What the engine writes while it records.
    static void writeClip(const QString& file)
    {
        // The stream is a temporary, so the 4096 bytes are flushed and the file is closed by the
        // end of this statement, before the next engine event is sent.
        std::ofstream(file.toStdString()) << std::string(4096, 'x');
    }
    // Start, ready and started, as the engine reports them.
    QString startRecording(bool timed = false)
    {
        // startNamed() leaves the take waiting for the engine. Each event is drained before the
        // next is sent, and the clip is written in between so that the file has content by the
        // time the window hears that recording started.
        const QString file = startNamed(timed);
        fake()->emitRecordingReadyToStart();
        drain();
        writeClip(file);
        fake()->emitRecordingStarted(file);
        drain();
        return file;
    }
    // A running total since the fake was made; tests take the difference between two readings.
    int beeps() const { return int(fakes.beeper->reasons.size()); }
};

// Follows one untimed take through every stage and checks what the window shows and which files
// exist at each of them.
TEST_F(SessionEventsTest, NormalRecordingEndsSavedWithThumbnailAndDataFile)
{
    form->ComboBoxQuickIdentifier->setCurrentText(QStringLiteral("Smith"));
    form->Button_RecordToggleClick();
    // The click does not hand back the name, so the test waits for it. An empty result means no
    // take began, and the remaining checks would be pointless.
    const QString file = awaitTakeName();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith(QString::fromStdString(form->NewRecordingsFolder)));
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("Smith_")));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".avi")));
    EXPECT_TRUE(QFileInfo(file + ".jpg").isFile()) << "thumbnail taken before the start";
    EXPECT_TRUE(fake()->calls().contains(QStringLiteral("startRecording ") + file));
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Preparing.."));
    // Neither recording nor snapshot can be clicked while the start is under way; the record
    // button comes back as a stop button once the engine reports the start.
    EXPECT_FALSE(form->Button_RecordToggle->isEnabled());
    EXPECT_FALSE(form->Button_TakeSnapshot->isEnabled());

    fake()->emitRecordingReadyToStart();
    drain();
    // The start has two steps: the click sends startRecording with the file name, and only the
    // engine's ready event leads to resumeRecording.
    EXPECT_TRUE(fake()->calls().contains(QStringLiteral("resumeRecording")));
    EXPECT_EQ(form->LabelCaptureAlerts->text(), QStringLiteral("Initiating capture.. almost there.."));
    writeClip(file);
    fake()->emitRecordingStarted(file);
    drain();
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Stop Recording"));
    EXPECT_TRUE(form->Button_RecordToggle->isEnabled());
    // On a busy machine the take's progress line may already have followed.
    EXPECT_TRUE(status() == QStringLiteral("Recording now.") ||
                status().startsWith(QStringLiteral("Recording.. Captured ")))
        << status().toStdString();
    // The synchronous thumbnail is no snapshot.
    EXPECT_TRUE(form->LastCapturedFile.isEmpty());

    fake()->clearCalls();
    form->Button_RecordToggleClick();
    // The flag drops as soon as the stop is asked for, while the file is still being closed. The
    // saved state follows with the completion event.
    EXPECT_FALSE(form->IsRecording);
    // The recording must be stopped before the preview. Only the first two calls are compared, so
    // others may follow them.
    EXPECT_EQ(fake()->calls().mid(0, 2), (QStringList{"stopRecording", "stopPreview"}));
    EXPECT_EQ(status(), QStringLiteral("Done capturing video, saving output file.."));
    // On the viewer page with "Do nothing" after a recording the new clip is not
    // opened, so the saved line stays in the status bar.
    OptionsForm->findChild<QComboBox*>(QStringLiteral("ComboBoxAferRecordingDo"))->setCurrentIndex(0);
    form->PageControlMain->setCurrentWidget(form->TabSheetMediaFileViewer);
    fake()->emitRecordingCompleted(file, true);
    drain();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Saved: ") + file + " (")) << status().toStdString();
    EXPECT_EQ(form->LastRecordingFile, file);
    EXPECT_EQ(form->LastCapturedFile, file);
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile((file + ".dat").toStdString()));
    EXPECT_EQ(data.GetValue("comment.creator"), "Orvanta 1.03.01");
    EXPECT_EQ(data.GetValue("fileversion"), "1.0");
    EXPECT_EQ(data.GetValue("playback.deinterlace"), "0");
    // Markers belong to timed recordings that ran to their end, so an untimed take must not have
    // the field at all.
    EXPECT_FALSE(data.HasField("mark.start"));
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Start Recording"));
    EXPECT_TRUE(form->PreviewConnected) << "kept connected by the default rule";
}

// A stop that comes while the start is finishing ends the take; what it
// recorded is kept.
TEST_F(SessionEventsTest, StopBeforeReadyKeepsWhatWasRecorded)
{
    // The take is left before its ready event, so the clip is written by hand to give the stop
    // something to keep.
    const QString file = startNamed(false);
    writeClip(file);
    form->StopRecording();
    // The ready event arrives after the stop. It must neither resume the engine nor count as an
    // abort, which would cost the user the clip.
    fake()->emitRecordingReadyToStart();
    drain();
    EXPECT_FALSE(form->RecordingAborted);
    EXPECT_FALSE(fake()->calls().contains(QStringLiteral("resumeRecording")));
    fake()->emitRecordingCompleted(file, true);
    drain();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(form->LastRecordingFile, file);
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Start Recording"));
    EXPECT_FALSE(form->AwaitingRecordingCompletion);
}

TEST_F(SessionEventsTest, FailedRecordingIsReportedDeletedAndForgotten)
{
    // A name is set beforehand so that the empty value checked below proves the failure cleared
    // it, and not that it was empty all along.
    form->SetLastRecordingFile(QStringLiteral("/old.avi"));
    const QString file = startRecording();
    fake()->emitRecordingCompleted(file, false);
    drain();
    // Removed off the window's thread.
    ASSERT_EVENTUALLY(!QFileInfo::exists(file), 5000);
    // The thumbnail was made before the recording began, so a failed take has to remove it as well
    // as the clip.
    ASSERT_EVENTUALLY(!QFileInfo::exists(file + ".jpg"), 5000);
    EXPECT_EQ(status(), QStringLiteral("Error during recording, file not saved: ") + file);
    EXPECT_TRUE(form->LastRecordingFile.isEmpty());
    EXPECT_TRUE(form->LastCapturedFile.isEmpty());
    EXPECT_FALSE(form->IsRecording);
    EXPECT_TRUE(fake()->calls().contains(QStringLiteral("stopRecording")))
        << "an abort always stops the engine";
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Start Recording"));
}

// The meters go while a take records (the default option) and come back
// beside the live picture however the take ends, saved or not.
TEST_F(SessionEventsTest, MetersComeBackHoweverATakeEnds)
{
    // Each entry starts a take and ends it in its own way. All run on the same window, so every
    // ending must also leave it able to start the next take.
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"stopped and saved",
         [this] {
             const QString file = startRecording();
             form->StopRecording();
             fake()->emitRecordingCompleted(file, true);
         }},
        {"failed", [this] { fake()->emitRecordingCompleted(startRecording(), false); }},
        {"stopped before it was ready",
         [this] {
             const QString file = startNamed(false);
             form->StopRecording();
             fake()->emitRecordingReadyToStart();
             drain();
             fake()->emitRecordingCompleted(file, true);
         }},
        {"refused",
         [this] {
             // A refused start gets no completion event here, so the meters have to return without
             // one.
             fake()->refuseRecordingWith(QStringLiteral("No space left on device"));
             startNamed(false);
             fake()->refuseRecordingWith(QString());
         }},
    };
    for (const auto& [how, end] : ends) {
        SCOPED_TRACE(how);
        // (Shown on the Live page, whichever page is up.)
        ASSERT_FALSE(form->PanelMainVuMeters->isHidden());
        // Some endings finish by sending an event without draining it, so the loop drains once for
        // all of them.
        end();
        drain();
        EXPECT_FALSE(form->IsRecording);
        // isHidden() tells whether the panel itself was hidden, while isVisible() would also be
        // false when its page is not the one in front.
        EXPECT_FALSE(form->PanelMainVuMeters->isHidden());
    }
}

// Starting again without a stop replaces the running take. The engine's answer for the old file
// then arrives while the new one records, and must be matched by file name and not applied to the
// current take.
TEST_F(SessionEventsTest, LateCompletionOfAReplacedRecordingOnlySavesThatClip)
{
    const QString first = startRecording();
    const QString second = startRecording();
    ASSERT_NE(first, second);
    fake()->emitRecordingCompleted(first, true);
    drain();
    // The old clip still gets its data file, although it is no longer the current one.
    EXPECT_TRUE(QFileInfo(first + ".dat").isFile());
    EXPECT_TRUE(form->IsRecording);
    EXPECT_FALSE(form->RecordingAborted);
    EXPECT_EQ(current(), second);

    // A failed old clip is dropped, the new recording still runs.
    const QString third = startRecording();
    // The same late answer, now as a failure: the second file goes, while the third keeps
    // recording and is not marked as aborted.
    fake()->emitRecordingCompleted(second, false);
    drain();
    // Removed off the window's thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(second); }, 5000));
    EXPECT_TRUE(form->IsRecording);
    EXPECT_FALSE(form->RecordingAborted);
    EXPECT_EQ(current(), third);
}

TEST_F(SessionEventsTest, CameraThatNeverComesUpEndsTheStartWithThreeBeeps)
{
    // This choice leaves the preview off, so the record click has to bring the camera up itself,
    // and setStartResult(false) below makes that fail.
    setIndex("ComboBoxAutoConnect", 2);
    form->ConnectOrDisconnectToVideoAsNeeded();
    ASSERT_FALSE(form->PreviewConnected);
    EXPECT_EQ(form->PanelVideoCaption->text(), QStringLiteral("enable preview view in options"));
    fake()->setStartResult(false);
    // Both waits are cut to 30 ms so that the start gives up quickly. The 10 seconds allowed below
    // are only an upper bound for a slow machine.
    form->CameraFirstWaitMs = form->CameraSecondWaitMs = 30;
    // A start that never reached the engine must leave the last recording alone, unlike a
    // recording that failed, which clears it.
    form->SetLastRecordingFile(QStringLiteral("/kept.avi"));
    setNumber("acNumberEditCurrentRecNum", 7);
    const int before = beeps();
    fake()->clearCalls();

    form->Button_RecordToggleClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsRecording; }, 10000));
    EXPECT_EQ(beeps() - before, 3);
    EXPECT_FALSE(form->IsRecording);
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Start Recording"));
    EXPECT_EQ(form->LastRecordingFile, QStringLiteral("/kept.avi"));
    // Dropped off the window's thread, as any look at the drive may hang.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !QFileInfo::exists(current()); }, 5000));
    // The engine was never asked to record, so no completion event can be expected to tidy up
    // after this start.
    EXPECT_TRUE(fake()->calls().filter(QStringLiteral("startRecording")).isEmpty());
    EXPECT_EQ(option<QSpinBox>("acNumberEditCurrentRecNum")->value(), 8) << "the number still advances";
}

// The steps fit sizes counted in whole megabytes of 1000 KB. With a limit of 2, 2999 KB counts as
// 2 and goes on recording, while 3000 KB counts as 3 and stops. With a warning size of 1, 900 KB
// counts as 0 and gives no warning, but 2000 KB does.
TEST_F(SessionEventsTest, SizeLimitStopsOnlyAboveTheLimit)
{
    startRecording();
    form->MaxFileSizeMB = 2;
    form->WarningFileSizeMB = 1;
    struct Step {
        std::int64_t kb;
        bool recording;
        const char* status;
    };
    // All steps act on one running take, so the one that stops it has to be last.
    const Step steps[] = {
        {900, true, "Recording.. Captured "},
        {2000, true, "Recording.. WARNING! Captured "},
        {2999, true, "Recording.. WARNING! Captured "},
        {3000, false, "Stopping recording automatically after "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.kb);
        const int before = beeps();
        fake()->setCounters(s.kb, 0, 0);
        // The tick is called directly, so the test does not wait for real seconds to pass.
        form->TimerEverySecondTimer();
        EXPECT_EQ(form->IsRecording, s.recording);
        // The reason for an automatic stop is read from the alert label and not from the status
        // bar, where progress and warnings appear.
        const QString shown = s.recording ? status() : form->LabelCaptureAlerts->text();
        EXPECT_TRUE(shown.startsWith(QLatin1String(s.status))) << shown.toStdString();
        // Each tick in the warning range beeps once; plain progress and the stop itself add no
        // beep.
        EXPECT_EQ(beeps() - before, QString(QLatin1String(s.status)).contains("WARNING") ? 1 : 0);
    }
}

TEST_F(SessionEventsTest, DiskFullAndLostSourceEndTheRecordingSaved)
{
    const QString file = startRecording();
    // A full disk ends the take at once, but the clip counts as the last recording only after its
    // completion event.
    fake()->emitDiskFull();
    drain();
    EXPECT_FALSE(form->IsRecording);
    EXPECT_EQ(form->LabelCaptureAlerts->text(),
              QStringLiteral("Stopping recording because disk is near full."));
    fake()->emitRecordingCompleted(file, true);
    drain();
    EXPECT_EQ(form->LastRecordingFile, file);

    // The engine closes the file by itself when the source is lost.
    const QString second = startRecording();
    // No stop comes first here: the completion alone must clear the recording flag, write the data
    // file and reset the button.
    fake()->emitRecordingCompleted(second, true);
    drain();
    EXPECT_FALSE(form->IsRecording);
    EXPECT_EQ(form->LastRecordingFile, second);
    EXPECT_TRUE(QFileInfo(second + ".dat").isFile());
    EXPECT_EQ(form->Button_RecordToggle->text(), QStringLiteral("Start Recording"));
}

TEST_F(SessionEventsTest, ExitWhileRecordingWaitsForTheFileAndWritesItsDataFile)
{
    const QString file = startRecording();
    // The engine reports the closed file once it is asked to stop; its drive
    // takes data meanwhile.
    fake()->setTakeAnswering(true);
    // Queued before ForceExit(), which does not return until its wait is over. The event fires
    // once that wait runs the event loop.
    QTimer::singleShot(0, form.get(), [this, file] { fake()->emitRecordingCompleted(file, true); });
    form->ForceExit();
    // There is no drain() before this check, so the data file must already be written when
    // ForceExit() returns.
    EXPECT_TRUE(QFileInfo(file + ".dat").isFile());
    EXPECT_EQ(form->LastRecordingFile, file);
}

// The exit's wait for the take runs the event loop: what comes in meanwhile
// (the record button, a timed start, a button line, a later copy, the
// options) starts nothing, and the settings were saved before the wait began.
TEST_F(SessionEventsTest, NothingStartsATakeDuringTheExitsWaitAndTheSettingsAreSavedFirst)
{
    // An unusual number that can be searched for in the settings file as proof that this change
    // was saved.
    setNumber("acNumberEditMaxFileSize", 4321);
    const QString file = startRecording();
    fake()->setTakeAnswering(true);
    const std::string settings = form->GetSettingsFileName();
    bool savedBeforeTheWait = false;
    QTimer::singleShot(0, form.get(), [&] {
        // Read first in the callback, before any of the attempts below could cause a save of their
        // own.
        savedBeforeTheWait = orvanta::test::TempDir::read(settings).find("4321") != std::string::npos;
        form->Button_RecordToggleClick();
        form->StartRecording(true);
        form->ExecuteButtonAction("action=Recording.Start", 0, false);
        form->OneInstanceInstanceStarted({});
        form->ShowOptionsDialog();
        // Sent last because it ends the wait; the attempts above must all fall inside it.
        fake()->emitRecordingCompleted(file, true);
    });
    form->ForceExit();
    EXPECT_TRUE(savedBeforeTheWait);
    // The single call is the one from startRecording() at the top of the test.
    EXPECT_EQ(fake()->calls().filter(QStringLiteral("startRecording")).size(), 1) << fake()->calls().join('\n').toStdString();
    EXPECT_FALSE(form->IsRecording);
    EXPECT_FALSE(form->AwaitingRecordingCompletion);
    EXPECT_EQ(form->LastRecordingFile, file);
    EXPECT_TRUE(fakes.tray->balloons.empty());
    EXPECT_FALSE(OptionsForm->isVisible());
}

TEST_F(SessionEventsTest, IdentifiersAndRunningNumbers)
{
    form->ComboBoxQuickIdentifier->setCurrentText(QStringLiteral("Smith"));
    form->ComboBoxLiveIdentifier->setCurrentText(QStringLiteral("take2"));
    // The parts are joined with an underscore. A part drops out when its panel or its page is
    // hidden, and no stray underscore stays behind: "Smith_take2" becomes "Smith" or "take2".
    EXPECT_EQ(form->GetFileIdentifier(), QStringLiteral("Smith_take2"));
    form->PanelLiveIdentifier->hide();
    EXPECT_EQ(form->GetFileIdentifier(), QStringLiteral("Smith"));
    form->PanelLiveIdentifier->show();
    form->PageControlMain->setTabVisible(form->PageControlMain->indexOf(form->TabSheetProjectOptions), false);
    EXPECT_EQ(form->GetFileIdentifier(), QStringLiteral("take2"));
    // The page is shown again because the names tried below are typed into the quick identifier,
    // which would otherwise be left out.
    form->PageControlMain->setTabVisible(form->PageControlMain->indexOf(form->TabSheetProjectOptions), true);

    setNumber("acNumberEditCurrentRecNum", 1);
    EXPECT_EQ(form->NextRecordingNumber(false), 1u);
    // From 1, the two calls give 1 and then 2, and the box ends at 2: the pair together moves the
    // number on by one.
    EXPECT_EQ(form->NextRecordingNumber(true), 2u);
    EXPECT_EQ(option<QSpinBox>("acNumberEditCurrentRecNum")->value(), 2);

    // A hostile identifier stays a file name inside the recordings folder.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(
        form->NewRecordingsFolder.empty() ? "." : form->NewRecordingsFolder);
    for (const char* hostile : {"../../../escape", "/etc/passwd", "..", ".hidden", "a\\..\\..\\b"}) {
        SCOPED_TRACE(hostile);
        form->ComboBoxQuickIdentifier->setCurrentText(QString::fromUtf8(hostile));
        form->ComboBoxLiveIdentifier->setCurrentText(QString());
        startNamed(false);
        // The path is resolved in the same way as the folder, so links and ".." parts cannot
        // distort the comparison. weakly_canonical() also accepts parts that do not exist.
        const auto file = std::filesystem::weakly_canonical(form->CurrentRecordingFile);
        const auto rel = file.lexically_relative(folder).string();
        // lexically_relative() gives an empty path when the two cannot be related, for example
        // when only one of them is absolute.
        EXPECT_FALSE(rel.empty());
        // rfind() from position 0 tests only the beginning: a relative path that starts with ".."
        // would lie outside the folder.
        EXPECT_NE(rel.rfind("..", 0), 0u) << file;
        EXPECT_NE(file.filename().string().front(), '.');
        form->StopRecording();
    }
}

// The ticks are called by hand with a fake clock and fake sample times, so the phases and both
// markers come out exact.
TEST_F(SessionEventsTest, TimedRecordingCountsDownAndMarksTheRealPart)
{
    setNumber("acNumberEditTimedRecordingPreWarningTime", 0);
    setNumber("acNumberEditTimedRecordingDuration", 2);
    setNumber("acNumberEditTimedRecordingPostBuffer", 500);
    setText("acEditMarkerEndFrameBiasMs", QStringLiteral("200"));
    // An empty bias counts as no shift, so the start marker equals the sample time itself.
    setText("acEditMarkerFrameBiasMs", QString());
    const QString file = startRecording(true);
    form->TimerPreRecordCountdown->stop(); // the test drives the ticks
    // A reference into the fake clock, in milliseconds: changing it here changes the time the
    // window sees.
    auto& clock = fakes.clock->now;
    clock = 100'000;
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        form->PreRecordCountdownTick();
        shown << form->LabelCaptureAlerts->text();
    }
    // Even with a warning time of 0 there is a lead-in; the fourth tick, below, begins the real
    // part.
    EXPECT_EQ(shown, (QStringList{"Starting in 4", "Starting in 3", "Starting in 2"}));
    fake()->setLastSampleTime(10'000'000); // 1 s into the file
    form->PreRecordCountdownTick();
    EXPECT_TRUE(form->TimedRealPhase);
    EXPECT_EQ(form->LabelCaptureAlerts->text(), QStringLiteral("Recording ending in 3"));
    // The 2 seconds of the set duration have passed, so the real part ends. The engine keeps
    // recording for the 500 ms post buffer, and the tick after that stops the take.
    clock += 2'000;
    fake()->setLastSampleTime(30'000'000);
    form->PreRecordCountdownTick();
    EXPECT_EQ(form->LabelCaptureAlerts->text(), QStringLiteral("Recording ended."));
    clock += 500;
    form->PreRecordCountdownTick();
    EXPECT_FALSE(form->IsRecording);
    EXPECT_EQ(
        status(),
        QStringLiteral("Done capturing video, saving output file..")); // after "Stopping timed recording."
    fake()->emitRecordingCompleted(file, true);
    drain();
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile((file + ".dat").toStdString()));
    EXPECT_EQ(data.GetValue("mark.start"), "1000");
    // Sample times are in units of 100 ns and markers in milliseconds: 30'000'000 gives 3000, plus
    // the end bias of 200 makes 3200.
    EXPECT_EQ(data.GetValue("mark.end"), "3200");

    // A timed recording stopped before its end has no markers.
    const QString early = startRecording(true);
    form->StopRecording();
    fake()->emitRecordingCompleted(early, true);
    drain();
    TFieldFile plain;
    ASSERT_TRUE(plain.LoadFromFile((early + ".dat").toStdString()));
    EXPECT_FALSE(plain.HasField("mark.start"));
}

// The window's own timer asks for each picture, and the engine's completion must come before the
// next is expected. The file names differ only by picture index within the burst, so the running
// number rises once, from 10 to 11.
TEST_F(SessionEventsTest, TimerBurstOfThreeSharesOneNumber)
{
    setIndex("ComboBoxBurstType", 0);
    setNumber("NumberEditBurstImageCount", 3);
    setNumber("NumberEditTimeBurstIntervalMs", 5);
    setNumber("acNumberEditCurrentRecNum", 10);
    form->Button_TakeSnapshotBurstClick();
    EXPECT_EQ(form->Button_TakeSnapshotBurst->text(), QStringLiteral("Snapshot Burst (3)"));
    EXPECT_EQ(form->LabelCaptureAlerts->text(), QStringLiteral("About to capture snapshot..\n3 remaining."));
    QStringList names;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        QStringList captures;
        // The assignment inside the condition keeps the list from the look that succeeded, for use
        // after the wait.
        ASSERT_EVENTUALLY(!(captures = fake()->calls().filter(QStringLiteral("captureFrameTo "))).isEmpty(),
                          10000);
        ASSERT_EQ(captures.size(), 1);
        const QString name = captures.first().mid(int(strlen("captureFrameTo ")));
        // The index is padded to four digits, so the first picture ends in "_0001.jpg".
        EXPECT_TRUE(name.endsWith(QStringLiteral("_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))))
            << name.toStdString();
        names << name;
        // Cleared before the completion is sent, because that event may lead to the next capture
        // request, which must not be wiped away.
        fake()->clearCalls();
        fake()->emitFrameCaptureCompleted(name, true);
        drain();
    }
    EXPECT_EQ(option<QSpinBox>("acNumberEditCurrentRecNum")->value(), 11);
    EXPECT_EQ(form->BurstRemaining, 0);
    EXPECT_FALSE(form->SnapshotInProgress);
    EXPECT_EQ(form->Button_TakeSnapshotBurst->text(), QStringLiteral("Snapshot Burst"));
    EXPECT_EQ(form->LastCapturedFile, names.last());
    EXPECT_FALSE(form->TimerDelayedStillCapture->isActive());
}

TEST_F(SessionEventsTest, ClickDuringABurstStopsIt)
{
    setIndex("ComboBoxBurstType", 0);
    // A minute between pictures keeps the timer from firing during the test, so the second click
    // meets a burst that is still waiting.
    setNumber("NumberEditTimeBurstIntervalMs", 60'000);
    form->Button_TakeSnapshotBurstClick();
    // Without a burst under way the second click would start one instead of stopping it, so the
    // test ends here if there is none.
    ASSERT_GT(form->BurstRemaining, 0);
    ASSERT_TRUE(form->TimerDelayedStillCapture->isActive());
    form->Button_TakeSnapshotBurstClick();
    EXPECT_EQ(form->BurstRemaining, 0);
    EXPECT_FALSE(form->TimerDelayedStillCapture->isActive());
    EXPECT_EQ(form->Button_TakeSnapshotBurst->text(), QStringLiteral("Snapshot Burst"));
    EXPECT_FALSE(form->SnapshotInProgress);
}

TEST_F(SessionEventsTest, DeviceBurstUsesAtLeastOneFrameAndStopsAfterItsPictures)
{
    setIndex("ComboBoxBurstType", 1);
    setChecked("CheckBoxDoneDelayFirstBurstScreenshot", false);
    setChecked("acCheckGroupBox_StillCaptureSound", true);
    std::filesystem::create_directories(program.path() / "Etc");
    // The path is joined from adjacent literals, so the macro must expand to a string literal.
    // copy_file() throws if the source is missing or the target exists, which fails the test.
    std::filesystem::copy_file(ORVANTA_TEST_SOURCE_DIR "/resources/program/Etc/Camera.wav",
                               program.path() / "Etc/Camera.wav");
    fake()->setFrameRate(30);
    form->TakeVideoSnapshotBurst(2, 10); // 10 ms at 30 fps is less than a frame
    // The interval is counted in frames: 10 ms at 30 frames a second is 0.3 of a frame, which is
    // raised to 1.
    EXPECT_EQ(fake()->config().burstInterval, 1);
    EXPECT_EQ(fake()->config().autoFileNameMinDigits, 4);
    EXPECT_TRUE(fake()->burstMode());
    // In burst mode the engine takes the pictures by itself, so the window sends no capture
    // request for each one.
    EXPECT_TRUE(fake()->calls().filter(QStringLiteral("captureFrameTo")).isEmpty());
    const QString folder = fake()->config().storagePath;
    const int sounds = fakes.captureSound->plays;
    fake()->emitFrameCaptureCompleted(folder + "a_0001.jpg", true);
    drain();
    EXPECT_EQ(form->BurstRemaining, 1);
    fake()->emitFrameCaptureCompleted(folder + "a_0002.jpg", true);
    drain();
    EXPECT_EQ(form->BurstRemaining, 0);
    // The window has to switch burst mode off when the count reaches 0, as the engine was not told
    // to stop after two pictures.
    EXPECT_FALSE(fake()->burstMode());
    EXPECT_EQ(fakes.captureSound->plays - sounds, 2) << "each device picture plays the snapshot sound";
}

TEST_F(SessionEventsTest, FailedSnapshotIsReportedAndEndsTheBurst)
{
    form->TakeVideoSnapshot(false);
    // The still's name is made on its drive's worker; a busy machine may
    // answer after the look's bound, and the capture follows then.
    QStringList captures;
    ASSERT_EVENTUALLY(!(captures = fake()->calls().filter(QStringLiteral("captureFrameTo "))).isEmpty(),
                      10000);
    ASSERT_EQ(captures.size(), 1);
    const QString name = captures.first().mid(int(strlen("captureFrameTo ")));
    // The file exists before the engine has delivered anything, which is why a failed capture has
    // something to remove.
    EXPECT_TRUE(QFileInfo(name).isFile()) << "the name is reserved";
    const int before = beeps();
    fake()->emitFrameCaptureCompleted(name, false);
    drain();
    EXPECT_EQ(status(), QStringLiteral("EROR, Failed to save snapshot image: ") + name);
    EXPECT_EQ(beeps() - before, 1);
    EXPECT_FALSE(QFileInfo::exists(name)) << "the empty reservation is removed";
    EXPECT_FALSE(form->SnapshotInProgress);
    // A failed picture must not become the last captured file.
    EXPECT_TRUE(form->LastCapturedFile.isEmpty());
}

} // namespace
