#include "app/mainform/TMainForm.h"

#include "platform/capture/FakeCaptureEngine.h"
#include "platform/capture/GstCaptureEngine.h"

using orvanta::capture::CaptureEngine;

void TMainForm::CreateCaptureEngine()
{
    if (Setup.makeCaptureEngine)
        VideoGrabber = Setup.makeCaptureEngine(this);
    else if (Platform.scriptedCapture)
        VideoGrabber = new orvanta::capture::FakeCaptureEngine(this);
    else
        VideoGrabber = new orvanta::capture::GstCaptureEngine(this);
}

bool TMainForm::ShouldBeConnected() const
{
    return false;
}

void TMainForm::ConnectOrDisconnectToVideoAsNeeded() {}
void TMainForm::DoConnect() {}
void TMainForm::DoDisConnect() {}
void TMainForm::ConnectVideo()
{
    DoConnect();
}
void TMainForm::DisconnectVideo()
{
    DoDisConnect();
}
void TMainForm::StartRecording(bool) {}
void TMainForm::StopRecording() {}
void TMainForm::ToggleRecording() {}
void TMainForm::AbortRecordingFromGrabEvent() {}
void TMainForm::ResetAfterRecording(bool) {}
void TMainForm::CaptureRecordingThumbnail(const QString&, bool, bool) {}
double TMainForm::GetCaptureFrameRate() const
{
    return 29.97;
}
void TMainForm::UpdateRecordButton() {}
void TMainForm::UpdatePreviewPanel(bool, bool) {}
void TMainForm::ShowCaptureAlert(const QString&, const QString&, bool, bool) {}
void TMainForm::SetAlertRecordingColour() {}
void TMainForm::RememberComboTexts() {}
void TMainForm::PlaySnapshotSound() {}
void TMainForm::PlayRecordingSound() {}
QString TMainForm::GetFileIdentifier() const
{
    return QString();
}
QString TMainForm::GetVideoFileNameTemplate() const
{
    return QString();
}
QString TMainForm::GetStillFileNameTemplate() const
{
    return QString();
}
QString TMainForm::GetVideoSnapshotFileNameTemplate() const
{
    return QString();
}
unsigned TMainForm::NextRecordingNumber(bool)
{
    return 1;
}
void TMainForm::OnRecordingSaved(const QString&) {}
void TMainForm::SetLastRecordingFile(const QString& file)
{
    LastRecordingFile = file;
    LastCapturedFile = file;
}
void TMainForm::SetLastSnapshotFile(const QString& file)
{
    LastCapturedFile = file;
}
void TMainForm::SetDefaultGrabberRecordingOptions() {}
void TMainForm::Button_RecordToggleClick() {}
void TMainForm::TimerEverySecondTimer() {}
void TMainForm::TimerPreRecordCountdownTimer() {}
void TMainForm::OnLiveVideoTabShown() {}
void TMainForm::VideoGrabberPreviewStarted() {}
void TMainForm::VideoGrabberRecordingReadyToStart() {}
void TMainForm::VideoGrabberRecordingStarted(const QString&) {}
void TMainForm::VideoGrabberRecordingCompleted(const QString&, bool) {}
void TMainForm::VideoGrabberDiskFull() {}
void TMainForm::VideoGrabberRawVideoSample(int64_t) {}
void TMainForm::VideoGrabberReencodingStarted(const QString&, const QString&) {}
void TMainForm::VideoGrabberReencodingProgress(int) {}
void TMainForm::VideoGrabberReencodingCompleted(const QString&, const QString&, bool) {}
