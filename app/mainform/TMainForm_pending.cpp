// Entry points of the main window whose work arrives later (secondary
// display, button bars, media browser and viewer, update check).
// Each body here is a placeholder: the work that owns it moves it into its own
// file and deletes it here.
#include "app/mainform/TMainForm.h"

void TMainForm::DetachFolderChangeNotifier() {}
void TMainForm::RebuildToolsMenu() {}
void TMainForm::FitThumbnailSize() {}
void TMainForm::GoToFile(const QString&, bool, bool) {}
void TMainForm::TimerRefreshFilePanelTimer() {}
void TMainForm::TimerDelayedSelectionTimer() {}
void TMainForm::TimerReloadResizedThumbnailsTimer()
{
}
std::string TMainForm::GetTrashFolder() const
{
    return std::string();
}
bool TMainForm::MoveOrDeleteFileWithCompanions(const QString&, const QString&)
{
    return false;
}
void TMainForm::RunCustomToolFile(const QString&, const QString&, int) {}
void TMainForm::RunCommandLineAsTool(const QString&, const QString&, int, const QString&) {}
void TMainForm::RequestFilePanelRefresh() {}
void TMainForm::RefreshFilePanel() {}
void TMainForm::OnMediaFileSaved(const QString&) {}
void TMainForm::ReloadSelectedFile() {}
void TMainForm::SelectAndOpenFile(const QString& path)
{
    OpenMediaFile(path, false);
}
