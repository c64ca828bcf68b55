// Entry points of the main window whose work arrives later (capture session,
// secondary display, button bars, media browser and viewer, update check).
// Each body here is a placeholder: the work that owns it moves it into its own
// file and deletes it here.
#include "app/mainform/TMainForm.h"

void TMainForm::SetupOperatorButtons() {}
void TMainForm::DetachFolderChangeNotifier() {}
void TMainForm::UpdateOverlayColours() {}
void TMainForm::SetDefaultGrabberRecordingOptions() {}
void TMainForm::SetImageChanged(bool changed)
{
    ImageChanged = changed;
}
void TMainForm::FitThumbnailSize() {}
void TMainForm::ClearViewerAndRefresh() {}
void TMainForm::ClearMediaViewer() {}
void TMainForm::UpdatePreviewPanel() {}
void TMainForm::ConnectOrDisconnectToVideoAsNeeded() {}
void TMainForm::DisconnectVideo() {}
void TMainForm::SaveNotes() {}
void TMainForm::ToggleSecondaryDisplay() {}
bool TMainForm::IsSecondaryDisplayShown() const
{
    return false;
}
void TMainForm::Button_RecordToggleClick() {}
void TMainForm::StopRecording() {}
void TMainForm::ShowCaptureAlert(const QString&, const QString&, bool, bool) {}
void TMainForm::Button_TakeSnapshotClick() {}
void TMainForm::Button_TakeSnapshotBurstClick() {}
void TMainForm::GoToFile(const QString&, bool, bool) {}
void TMainForm::TimerEverySecondTimer() {}
void TMainForm::TimerPreRecordCountdownTimer() {}
void TMainForm::TimerDelayedStillCaptureTimer() {}
void TMainForm::TimerRefreshFilePanelTimer() {}
void TMainForm::TimerDelayedSelectionTimer() {}
void TMainForm::TimerReloadResizedThumbnailsTimer() {}
long TMainForm::UiFrameToPlayerFrame(long frame) const
{
    return frame;
}
