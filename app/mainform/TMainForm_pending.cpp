// Entry points of the main window whose work arrives later (capture session,
// secondary display, button bars, media browser and viewer, update check).
// Each body here is a placeholder: the work that owns it moves it into its own
// file and deletes it here.
#include "app/mainform/TMainForm.h"

#include "forms/TOptionsForm.h"

#include <QComboBox>

void TMainForm::SetupOperatorButtons() {}
void TMainForm::DetachFolderChangeNotifier() {}
void TMainForm::UpdateOverlayColours() {}
void TMainForm::SetDefaultGrabberRecordingOptions() {}
void TMainForm::RebuildToolsMenu() {}
void TMainForm::FitThumbnailSize() {}
void TMainForm::UpdatePreviewPanel() {}
void TMainForm::ConnectOrDisconnectToVideoAsNeeded() {}
void TMainForm::DisconnectVideo() {}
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
void TMainForm::TakePlayerSnapshot() {}
void TMainForm::CreateVideoThumbnailFromPlayer(bool) {}
void TMainForm::PlaySnapshotSound() {}
std::string TMainForm::GetStillFileNameTemplate() const
{
    auto* combo =
        OptionsForm ? OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxRecordingFilenameTemplate_Still")) : nullptr;
    return combo ? combo->currentText().toStdString() : std::string();
}
void TMainForm::RequestFilePanelRefresh() {}
void TMainForm::ReloadSelectedFile() {}
void TMainForm::SelectAndOpenFile(const QString& path)
{
    OpenMediaFile(path, false);
}
void TMainForm::OnMediaFileSaved(const QString&) {}
void TMainForm::UpdateOperatorButtons() {}
