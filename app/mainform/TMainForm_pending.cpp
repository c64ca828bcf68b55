// Entry points of the main window whose work arrives later (secondary
// display, button bars, media browser and viewer, update check).
// Each body here is a placeholder: the work that owns it moves it into its own
// file and deletes it here.
#include "app/mainform/TMainForm.h"

void TMainForm::RebuildToolsMenu() {}
void TMainForm::RunCustomToolFile(const QString&, const QString&, int) {}
void TMainForm::RunCommandLineAsTool(const QString&, const QString&, int, const QString&) {}
