#include "app/mainform/TMainForm.h"

#include "app/capture/CaptureNaming.h"
#include "app/capture/CaptureOptionValues.h"
#include "app/options/TOptionsForm.h"
#include "foundation/ZqCommandParse.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureEngine.h"

#include <QFile>
#include <QFileInfo>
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
    if (!IsReady())
        return;
    TimerDelayedStillCapture->stop();
    TakeVideoSnapshot(false);
}

std::string TMainForm::BuildStillFileName(unsigned number, bool reserve)
{
    return ZQ_BuildFileNameFromTemplate(ConfigFolder, CurrentFolder, TopMediaFolder, NewRecordingsFolder,
                                        "jpg", ZqPathFromQString(GetStillFileNameTemplate()),
                                        ZqPathFromQString(GetFileIdentifier()), static_cast<int>(number),
                                        true, true, true, reserve);
}

void TMainForm::TakeVideoSnapshot(bool deviceBurstStart)
{
    SnapshotInProgress = true;
    std::string name;
    if (deviceBurstStart) {
        name = BuildStillFileName(NextRecordingNumber(true), false);
        std::string folder, prefix;
        CaptureNaming::DeviceBurstTarget(name, folder, prefix);
        VideoGrabber->setStoragePath(ZqPathToQString(folder));
        VideoGrabber->setBurstType(orvanta::capture::FrameCaptureDestination::JpegFile);
        VideoGrabber->setAutoFilePrefix(ZqPathToQString(prefix));
        VideoGrabber->setBurstMode(true);
        if (!CaptureOptions().Checked("CheckBoxDoneDelayFirstBurstScreenshot"))
            return;
        name = CaptureNaming::BurstPictureName(name, 1);
    } else {
        VideoGrabber->setBurstMode(false);
        if (TimerBurst) {
            const int index = BurstTotal - BurstRemaining + 1;
            // One running number for the whole burst; the date fields are
            // evaluated again for every picture.
            const unsigned number = NextRecordingNumber(index == 1);
            name = CaptureNaming::BurstPictureName(BuildStillFileName(number, false), index);
        } else {
            name = BuildStillFileName(NextRecordingNumber(true), true);
        }
    }
    if (name.empty()) {
        SetStatusText(QStringLiteral("No free file name for the snapshot; check the file name template."));
        ErrorBeep(QStringLiteral("no snapshot name"));
        StopSnapshotBurst();
        return;
    }
    // A burst picture never replaces an existing file.
    if ((deviceBurstStart || TimerBurst) && ZQ_PathEntryExists(name)) {
        const std::string unused = ZQ_FindUnusedNumberedFileName(name);
        if (unused.empty()) {
            SetStatusText(QStringLiteral("EROR, Failed to save snapshot image: ") + ZqPathToQString(name));
            ErrorBeep(QStringLiteral("burst name taken"));
            StopSnapshotBurst();
            return;
        }
        name = unused;
    }
    DoConnect();
    VideoGrabber->captureFrameTo(ZqPathToQString(name));
    DoConnect();
    PlaySnapshotSound();
}

void TMainForm::TakeVideoSnapshotBurst(int count, int intervalOverride)
{
    const bool dontDelay = CaptureOptions().Checked("CheckBoxDoneDelayFirstBurstScreenshot");
    if (count == -1)
        count = CaptureOptions().Number("NumberEditBurstImageCount", 3);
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
        if (dontDelay)
            TakeVideoSnapshot(false);
        else
            TimerDelayedStillCapture->start();
        return;
    }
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
        // Drop the empty file that reserved the name.
        if (!file.isEmpty() && QFileInfo(file).isFile() && QFileInfo(file).size() == 0)
            QFile::remove(file);
        StopSnapshotBurst();
        ErrorBeep(QStringLiteral("snapshot failed"));
        return;
    }
    if (file.isEmpty())
        return;
    SetLastSnapshotFile(file);
    const std::string path = ZqPathFromQString(file);
    SetStatusText(
        QStringLiteral("Saved: ") + file +
        ZqPathToQString(ZQ_FileSizeToText(static_cast<double>(ZQ_GetFileSize(path.c_str())), true)));
    if (VideoGrabber->burstMode() && BurstRemaining > 0)
        PlaySnapshotSound();
    OnBurstImageCaptured();
    if (BurstRemaining > 0)
        return;
    OnMediaFileSaved(file);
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
    if (BurstRemaining <= 0 && !TimerBurst && !VideoGrabber->burstMode())
        return;
    if (--BurstRemaining <= 0) {
        StopSnapshotBurst();
        return;
    }
    UpdateBurstButton();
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
    const std::string name = ZQ_BuildFileNameFromTemplate(
        ConfigFolder, folder, TopMediaFolder, folder, "jpg",
        ZqPathFromQString(GetVideoSnapshotFileNameTemplate()), CaptureNaming::SafeIdentifier(bare),
        static_cast<int>(NextRecordingNumber(true)), true, true, true, true);
    if (name.empty()) {
        SetStatusText(QStringLiteral("No free file name for the snapshot; check the file name template."));
        ErrorBeep(QStringLiteral("no player still name"));
        return;
    }
    PlaySnapshotSound();
    const QString still = ZqPathToQString(name);
    // Written on the engine's worker and reported when it is on the disk: a
    // busy disk may take seconds to sync it, which is no failure.
    PlayerStillsWriting.insert(still);
    SetStatusText(QStringLiteral("Saving ") + still + QStringLiteral(".."));
    if (!VideoGrabberPlayer->captureFrameTo(still))
        VideoGrabberPlayerFrameCaptureCompleted(still, false);
}

void TMainForm::CreateVideoThumbnailFromPlayer(bool synchronous)
{
    if (!VideoGrabberPlayer || PlayerFile.isEmpty())
        return;
    const QString target = PlayerFile + QStringLiteral(".jpg");
    SetStatusText(QStringLiteral("Creating new thumbnail image for video.."));
    SetStatusText(QStringLiteral("'") + target + QStringLiteral("'.."));
    PlaySnapshotSound();
    if (synchronous)
        VideoGrabberPlayer->captureFrameSync(target);
    else
        VideoGrabberPlayer->captureFrameTo(target);
}
