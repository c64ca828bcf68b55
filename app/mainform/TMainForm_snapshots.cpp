/*
 * Takes still pictures from the live video, singly or in bursts, and from the clip in the player.
 * A live still goes through TakeVideoSnapshot, which has the name made on the drive's worker, to
 * TakeVideoSnapshotNamed, which starts the capture; VideoGrabberFrameCaptureCompleted then handles
 * the result and counts a burst down. In a timed burst that count restarts the delay timer for the
 * next picture, while in a device burst the grabber goes on by itself. BurstTotal, BurstRemaining,
 * TimerBurst and SnapshotInProgress hold the state, and StopSnapshotBurst resets them together.
 */
#include "app/mainform/TMainForm.h"

#include "app/capture/CaptureNaming.h"
#include "app/capture/CaptureOptionValues.h"
#include "app/options/TOptionsForm.h"
#include "foundation/ZqCommandParse.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureEngine.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

void TMainForm::Button_TakeSnapshotClick()
{
    RememberComboTexts();
    TakeVideoSnapshot(false);
}

// The same button starts and stops a burst. The two -1 arguments mean that count and interval come
// from the options.
void TMainForm::Button_TakeSnapshotBurstClick()
{
    if (BurstRemaining > 0) {
        StopSnapshotBurst();
        return;
    }
    RememberComboTexts();
    TakeVideoSnapshotBurst(-1, -1);
}

void TMainForm::TimerDelayedStillCaptureTimer()
{
    // Returning before stop() leaves the timer as it is, so a repeating timer tries again at its
    // next tick.
    if (!IsReady())
        return;
    // One tick takes one picture. OnBurstImageCaptured starts the timer again once the file is
    // saved, so the interval runs from the end of one picture to the start of the next.
    TimerDelayedStillCapture->stop();
    TakeVideoSnapshot(false);
}

std::function<std::string(unsigned number, bool reserve)> TMainForm::StillNamer() const
{
    // Folders, template and identifier are copied now, on the window's thread, because the
    // returned function runs on a worker that must not read the form's controls.
    return [config = ConfigFolder, current = CurrentFolder, top = TopMediaFolder, folder = NewRecordingsFolder,
            name = ZqPathFromQString(GetStillFileNameTemplate()),
            identifier = ZqPathFromQString(GetFileIdentifier())](unsigned number, bool reserve) {
        return ZQ_BuildFileNameFromTemplate(config, current, top, folder, "jpg", name, identifier,
                                            static_cast<int>(number), true, true, true, reserve);
    };
}

void TMainForm::TakeVideoSnapshot(bool deviceBurstStart)
{
    SnapshotInProgress = true;
    // The name is made (and a single still's reserved) on the media drive's
    // worker: a drive that does not answer holds the picture, not the window.
    struct Naming {
        std::string base, name;
        bool noneFree = false;
    };
    auto naming = std::make_shared<Naming>();
    const bool timerBurst = !deviceBurstStart && TimerBurst;
    // Position within a timed burst, counted from 1: with a total of 3, remaining 3 gives 1 and
    // remaining 1 gives 3.
    const int index = BurstTotal - BurstRemaining + 1;
    // One running number for a whole timed burst; the date fields are
    // evaluated again for every picture.
    const unsigned number = NextRecordingNumber(!timerBurst || index == 1);
    // Only a single still is written under the base name itself. Burst pictures get names derived
    // from it, so reserving the base would hold a name that no picture uses.
    const bool reserve = !deviceBurstStart && !timerBurst;
    // False only for a device burst whose first picture is to wait; single stills and timed
    // pictures are captured at once.
    const bool firstNow = !deviceBurstStart || CaptureOptions().Checked("CheckBoxDoneDelayFirstBurstScreenshot");
    const auto work = [naming, build = StillNamer(), number, reserve, deviceBurstStart, timerBurst, index,
                       firstNow] {
        naming->base = build(number, reserve);
        if (naming->base.empty())
            return;
        naming->name = deviceBurstStart ? CaptureNaming::BurstPictureName(naming->base, 1)
                       : timerBurst     ? CaptureNaming::BurstPictureName(naming->base, index)
                                        : naming->base;
        // A burst picture never replaces an existing file.
        if (firstNow && (deviceBurstStart || timerBurst) && ZQ_PathEntryExists(naming->name)) {
            // When no numbered name is free, the taken name is kept so that the error message can
            // show it.
            const std::string unused = ZQ_FindUnusedNumberedFileName(naming->name);
            naming->noneFree = unused.empty();
            if (!unused.empty())
                naming->name = unused;
        }
    };
    // The second function gets the finished names back from the worker; the shared Naming keeps
    // them alive however long the drive takes.
    OnMediaDrive(NewRecordingsFolderNow(), work, [this, naming, deviceBurstStart, firstNow] {
        TakeVideoSnapshotNamed(naming->base, naming->name, naming->noneFree, deviceBurstStart, firstNow);
    });
}

void TMainForm::TakeVideoSnapshotNamed(const std::string& base, const std::string& name, bool noneFree,
                                       bool deviceBurstStart, bool firstNow)
{
    if (base.empty()) {
        SetStatusText(QStringLiteral("No free file name for the snapshot; check the file name template."));
        ErrorBeep(QStringLiteral("no snapshot name"));
        StopSnapshotBurst();
        return;
    }
    // In a device burst the grabber names its own files, so it is given a folder and a prefix. The
    // ready-made name serves only for a first picture taken at once.
    if (deviceBurstStart) {
        std::string folder, prefix;
        CaptureNaming::DeviceBurstTarget(base, folder, prefix);
        VideoGrabber->setStoragePath(ZqPathToQString(folder));
        VideoGrabber->setBurstType(orvanta::capture::FrameCaptureDestination::JpegFile);
        VideoGrabber->setAutoFilePrefix(ZqPathToQString(prefix));
        VideoGrabber->setBurstMode(true);
        if (!firstNow)
            return;
    } else {
        VideoGrabber->setBurstMode(false);
    }
    // Tested after the burst setup, and StopSnapshotBurst switches the grabber's burst mode off
    // again, so nothing more is captured.
    if (noneFree) {
        SetStatusText(QStringLiteral("EROR, Failed to save snapshot image: ") + ZqPathToQString(name));
        ErrorBeep(QStringLiteral("burst name taken"));
        StopSnapshotBurst();
        return;
    }
    DoConnect();
    VideoGrabber->captureFrameTo(ZqPathToQString(name));
    DoConnect();
    PlaySnapshotSound();
}

// A value of -1 for either argument means the figure from the options. The override is in
// milliseconds for both kinds of burst.
void TMainForm::TakeVideoSnapshotBurst(int count, int intervalOverride)
{
    const bool dontDelay = CaptureOptions().Checked("CheckBoxDoneDelayFirstBurstScreenshot");
    if (count == -1)
        count = CaptureOptions().Number("NumberEditBurstImageCount", 3);
    // Must come before the new values are set: it zeroes the counters, TimerBurst and
    // SnapshotInProgress.
    StopSnapshotBurst();
    SnapshotInProgress = true;
    DoConnect();
    if (CaptureOptions().Index("ComboBoxBurstType", 0) == 0) {
        const int interval = intervalOverride == -1
                                 ? CaptureOptions().Number("NumberEditTimeBurstIntervalMs", 1000)
                                 : intervalOverride;
        BurstTotal = BurstRemaining = count;
        TimerBurst = true;
        RefreshOperatorButtons();
        TimerDelayedStillCapture->setInterval(std::max(0, interval));
        Button_TakeSnapshotBurst->setToolTip(
            QStringLiteral("Automatically capturing images every %1 ms (click Burst button to stop).")
                .arg(interval));
        SetAlertRecordingColour();
        UpdateBurstButton();
        // Either the first picture is taken now, or the timer is started and the first one comes
        // after a full interval.
        if (dontDelay)
            TakeVideoSnapshot(false);
        else
            TimerDelayedStillCapture->start();
        return;
    }
    // The override is converted from milliseconds to frames: at 30 frames a second, 500 ms gives
    // 15, while 20 ms gives 0.6, which is cut to 0 and raised to 1 below.
    int frames = intervalOverride == -1
                     ? CaptureOptions().Number("NumberEditDeviceBurstIntervalFrames", 15)
                     : static_cast<int>(std::trunc(GetCaptureFrameRate() * intervalOverride * 0.001));
    // Every picture is at least one frame after the last.
    frames = std::max(1, frames);
    BurstTotal = BurstRemaining = count;
    TimerBurst = false;
    RefreshOperatorButtons();
    SetAlertRecordingColour();
    UpdateBurstButton();
    VideoGrabber->setBurstCount(count);
    VideoGrabber->setBurstInterval(frames);
    VideoGrabber->setAutoFileNameMinDigits(4);
    TakeVideoSnapshot(true);
}

void TMainForm::VideoGrabberFrameCaptureCompleted(const QString& file, bool success)
{
    if (!success) {
        SetStatusText(QStringLiteral("EROR, Failed to save snapshot image: ") + file +
                      VideoGrabber->frameCaptureFailureNote());
        // The name may have been reserved as an empty file, which would otherwise stay behind
        // after the failed capture.
        DropEmptyReservation(file);
        StopSnapshotBurst();
        ErrorBeep(QStringLiteral("snapshot failed"));
        return;
    }
    if (file.isEmpty())
        return;
    SetLastSnapshotFile(file);
    SaySaved(file);
    // Later pictures of a device burst do not pass through TakeVideoSnapshotNamed, so their sound
    // is played here. The count is not yet reduced at this point, so the last picture is included.
    if (VideoGrabber->burstMode() && BurstRemaining > 0)
        PlaySnapshotSound();
    // Has to run before the test below, since it takes this picture off the count. Only the last
    // picture of a burst, or a single still, goes on to OnMediaFileSaved and the viewer.
    OnBurstImageCaptured();
    if (BurstRemaining > 0)
        return;
    OnMediaFileSaved(file);
    // A running or starting recording keeps the window where it is; the new picture is not opened.
    if (IsRecording || RecordingStarting)
        return;
    GoToFile(file, CaptureOptions().Index("ComboBoxAferSnapshotDo", 1) == 1, false);
    SnapshotInProgress = false;
    ConnectOrDisconnectToVideoAsNeeded();
    if (PageControlMain->currentWidget() == TabSheetMediaFileViewer && RichEditMediaFileNotes->isVisible())
        RichEditMediaFileNotes->setFocus();
}

void TMainForm::OnBurstImageCaptured()
{
    // A single still has nothing to count. Without this test the count would drop below zero and
    // the burst would be stopped for no reason.
    if (BurstRemaining <= 0 && !TimerBurst && !VideoGrabber->burstMode())
        return;
    if (--BurstRemaining <= 0) {
        StopSnapshotBurst();
        return;
    }
    UpdateBurstButton();
    // Only a timed burst needs the next picture asked for; a device burst continues in the
    // grabber.
    if (TimerBurst)
        TimerDelayedStillCapture->start();
}

void TMainForm::UpdateBurstButton()
{
    if (BurstRemaining <= 0) {
        Button_TakeSnapshotBurst->setText(QStringLiteral("Snapshot Burst"));
        Button_TakeSnapshotBurst->setToolTip(
            QStringLiteral("Click to begin burst capturing of %1 still images.")
                .arg(CaptureOptions().Number("NumberEditBurstImageCount", 3)));
        ShowCaptureAlert(QString(), QString(), false, true);
        // The alert label is shared with recording, so it stays visible when one is running or
        // starting.
        LabelCaptureAlerts->setVisible(IsRecording || RecordingStarting);
        return;
    }
    Button_TakeSnapshotBurst->setText(QStringLiteral("Snapshot Burst (%1)").arg(BurstRemaining));
    if (BurstTotal < 2)
        ShowCaptureAlert(QStringLiteral("About to capture snapshot - get ready!\n"), QString(), false, false);
    else
        ShowCaptureAlert(QStringLiteral("About to capture snapshot..\n%1 remaining.").arg(BurstRemaining),
                         QString(), false, false);
    LabelCaptureAlerts->setVisible(true);
    SetAlertRecordingColour();
}

void TMainForm::StopSnapshotBurst()
{
    TimerDelayedStillCapture->stop();
    // The counters are cleared before UpdateBurstButton, which picks its idle text by
    // BurstRemaining. The method may also be called with no burst running, as the start of a new
    // burst does.
    BurstTotal = BurstRemaining = 0;
    TimerBurst = false;
    VideoGrabber->setBurstMode(false);
    UpdateBurstButton();
    RefreshOverlayTexts();
    RefreshOperatorButtons();
    SnapshotInProgress = false;
    ConnectOrDisconnectToVideoAsNeeded();
}

void TMainForm::TakePlayerSnapshot()
{
    if (!VideoGrabberPlayer || PlayerFile.isEmpty())
        return;
    std::string folder, bare, extension;
    ZQ_SplitPath(ZqPathFromQString(PlayerFile), folder, bare, extension);
    // The name is made and reserved beside the clip, on its drive's worker.
    auto name = std::make_shared<std::string>();
    // Everything the worker needs is copied or computed here first. The clip's own folder serves
    // as target, and its bare name, cleaned by SafeIdentifier, as the identifier.
    const auto work = [name, config = ConfigFolder, folder, top = TopMediaFolder,
                       nameTemplate = ZqPathFromQString(GetVideoSnapshotFileNameTemplate()),
                       identifier = CaptureNaming::SafeIdentifier(bare),
                       number = static_cast<int>(NextRecordingNumber(true))] {
        *name = ZQ_BuildFileNameFromTemplate(config, folder, top, folder, "jpg", nameTemplate, identifier, number,
                                             true, true, true, true);
    };
    OnMediaDrive(folder, work, [this, name] { SavePlayerStill(*name); });
}

void TMainForm::SavePlayerStill(const std::string& name)
{
    if (name.empty()) {
        SetStatusText(QStringLiteral("No free file name for the snapshot; check the file name template."));
        ErrorBeep(QStringLiteral("no player still name"));
        return;
    }
    // The player may have gone while the drive was making the name; the file reserved for it is
    // then dropped.
    if (!VideoGrabberPlayer) {
        DropEmptyReservation(ZqPathToQString(name));
        return;
    }
    PlaySnapshotSound();
    const QString still = ZqPathToQString(name);
    // Written on the engine's worker and reported when it is on the disk: a
    // busy disk may take seconds to sync it, which is no failure.
    PlayerStillsWriting.insert(still);
    SetStatusText(QStringLiteral("Saving ") + still + QStringLiteral(".."));
    // A capture that cannot even start is passed to the completion handler as a failure, so the
    // still is dealt with in one place.
    if (!VideoGrabberPlayer->captureFrameTo(still))
        VideoGrabberPlayerFrameCaptureCompleted(still, false);
}

void TMainForm::CreateVideoThumbnailFromPlayer()
{
    if (!VideoGrabberPlayer || PlayerFile.isEmpty())
        return;
    // The suffix is added to the full file name: clip.mp4 gets clip.mp4.jpg, which keeps clips
    // that differ only in extension apart.
    const QString target = PlayerFile + QStringLiteral(".jpg");
    SetStatusText(QStringLiteral("Creating new thumbnail image for video.."));
    SetStatusText(QStringLiteral("'") + target + QStringLiteral("'.."));
    PlaySnapshotSound();
    if (!VideoGrabberPlayer->captureFrameTo(target))
        VideoGrabberPlayerFrameCaptureCompleted(target, false);
}
