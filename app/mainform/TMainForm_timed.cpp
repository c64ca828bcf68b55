/*
 * Runs a timed recording on the main form and writes the data file that goes with a saved take.
 * PrepareTimedPreRoll readies the countdown and its timer; each tick then asks TimedCountdown what
 * is due and acts on the flags it returns, from the start sound to StopRecording. Phases and mark
 * times are form fields, which RecordingInfoValues reads for the data file. That write goes
 * through Drives->Look, and its outcome arrives in RecordingSavedOnDrive.
 */
#include "app/mainform/TMainForm.h"

#include "app/ApplicationInfo.h"
#include "app/capture/CaptureOptionValues.h"
#include "app/capture/RecordingInfoFile.h"
#include "app/capture/TimedCountdown.h"
#include "app/options/TOptionsForm.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureEngine.h"

#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The object is made anew for each call, so what must last from tick to tick has to live in these
// form fields. The list is matched by position: a change of order here needs the same change in
// what TimedCountdown takes.
TimedCountdown CountdownOf(TMainForm& f)
{
    return TimedCountdown({f.CountdownTicks, f.NiceCountdownStart, f.CountdownRatio, f.TimedRealPhase,
                           f.PostBufferPhase, f.TimedStartClock, f.TimedEndClock, f.TimedStopClock,
                           f.MarkStartTime, f.MarkEndTime, f.CountdownText, f.LastShownWholeSeconds});
}

// Called for the pre-roll and again on every tick, so the settings are not frozen when the
// countdown begins.
TimedCountdown::Settings CountdownSettingsOf(const TMainForm& f)
{
    const CaptureOptionValues options = f.CaptureOptions();
    TimedCountdown::Settings s;
    s.preWarningSeconds = options.Number("acNumberEditTimedRecordingPreWarningTime", 0);
    s.niceCountdown = options.Number("acNumberEditNiceCountdown", 10);
    s.preRollIntervalMs = f.PreRollIntervalMs;
    s.durationSeconds = static_cast<unsigned>(options.Number("acNumberEditTimedRecordingDuration", 7));
    s.postBufferMs = options.Number("acNumberEditTimedRecordingPostBuffer", 1000);
    s.displayMode = f.CountdownDisplayMode;
    s.showTimerWhenRemaining = f.ShowTimerWhenRemaining;
    s.frameRate = f.CaptureFrameRate;
    return s;
}

} // namespace

void TMainForm::PrepareTimedPreRoll()
{
    TimedRecording = true;
    CountdownOf(*this).PreparePreRoll(CountdownSettingsOf(*this));
    // The timer is left stopped, since setInterval does not start it. The tick that reports
    // realStart later changes the interval to RecordingTickIntervalMs.
    TimerPreRecordCountdown->stop();
    TimerPreRecordCountdown->setInterval(PreRollIntervalMs);
}

void TMainForm::ClearTimedRecordingValues()
{
    CountdownOf(*this).ClearForNewRecording();
}

void TMainForm::TimerPreRecordCountdownTimer()
{
    PreRecordCountdownTick();
}

void TMainForm::PreRecordCountdownTick()
{
    LastSampleTime = VideoGrabber->lastSampleTime();
    // The flags of the result are tested one after another, not as alternatives, so one tick can
    // act on several of them.
    const TimedCountdown::Tick t = CountdownOf(*this).OnTick(
        CountdownSettingsOf(*this), Platform.clock->nowMs(), LastSampleTime, CurrentAlertText.toStdString());
    if (t.realStart) {
        ClearSubjectGiantTimer();
        if (BeepOnRealRecord)
            ErrorBeep(QStringLiteral("timed recording starts"));
        PlayRecordingSound();
        SetAlertRecordingColour();
        TimerPreRecordCountdown->setInterval(RecordingTickIntervalMs);
        // Stop and start make the next tick come one full new interval from now. A timer that is
        // not running is left that way.
        if (TimerPreRecordCountdown->isActive()) {
            TimerPreRecordCountdown->stop();
            TimerPreRecordCountdown->start();
        }
        if (!CaptureOptions().Checked("CheckBoxHideSubjectVideoDuringRecording")) {
            UpdateTransparentDual();
            UpdateOverlayColours(false);
        }
    }
    if (t.lengthEnded) {
        if (BeepOnRealRecord)
            ErrorBeep(QStringLiteral("timed recording ends"));
        PlayRecordingSound();
    }
    if (t.showAlert)
        ShowCaptureAlert(QString::fromStdString(t.alertText), QString::fromStdString(t.alertSecond), false,
                         false);
    // Comes before StopRecording, so that with both flags set this timer cannot tick again while
    // the recording is being stopped.
    if (t.stopTimer)
        TimerPreRecordCountdown->stop();
    if (t.stopRecording) {
        SetStatusText(QStringLiteral("Stopping timed recording."));
        StopRecording();
    }
}

bool TMainForm::WriteRecordingInfoFile(const QString& file)
{
    // The data file and the take's size are the drive's business, on a
    // worker: the data file is in place before the viewer shows the clip;
    // its syncs wait for the disk, longer than a frame, so they follow on
    // that worker. The window goes on with RecordingSavedOnDrive.
    const std::string media = ZqPathFromQString(file);
    // Gathered before the job is handed over and copied into it, so the worker does not read form
    // fields.
    const RecordingInfoFile::Values values = RecordingInfoValues();
    // Both results are shared by the job and the completion call, which can run after this method
    // has returned.
    auto found = std::make_shared<ZqDriveLook::Path>();
    auto infoFileError = std::make_shared<int>(0);
    const bool answered = Drives->Look(
        media, "saved take",
        [media, values, found, infoFileError] {
            *found = ZqDriveLook::Stat(media);
            // Zero stands for no error here, so a failed write that left errno at 0 is passed on
            // as EIO.
            if (!RecordingInfoFile::Write(media, values, false))
                *infoFileError = errno ? errno : EIO;
            else
                std::thread([media] { RecordingInfoFile::SyncFile(media); }).detach();
        },
        [this, file, found, infoFileError] { RecordingSavedOnDrive(file, *found, *infoFileError); });
    if (!answered)
        SayDriveDoesNotAnswer(QStringLiteral("The recordings drive does not answer: "), file);
    return true;
}

RecordingInfoFile::Values TMainForm::RecordingInfoValues() const
{
    const ApplicationInfo& info = ApplicationInfo::Instance();
    RecordingInfoFile::Values v;
    v.creator = (AppName + QStringLiteral(" ") + info.VersionText).toStdString();
    // A take that has not reached the post-buffer phase still gets its two mark times, but with
    // this flag false.
    v.markersValid = PostBufferPhase;
    v.markStartTime = MarkStartTime;
    v.markEndTime = MarkEndTime;
    v.startBiasMs = GetMarkerStartBiasMs();
    v.endBiasMs = GetMarkerEndBiasMs();
    v.deinterlace = CaptureOptions().Index("ComboBoxDeInterlate", 0) == 1;
    return v;
}

int TMainForm::GetMarkerStartBiasMs() const
{
    return RecordingInfoFile::ParseBiasMs(CaptureOptions().Text("acEditMarkerFrameBiasMs").toStdString());
}

int TMainForm::GetMarkerEndBiasMs() const
{
    return RecordingInfoFile::ParseBiasMs(CaptureOptions().Text("acEditMarkerEndFrameBiasMs").toStdString());
}
