// The options dialog and the applying of options, seen from the main window.
// These bodies are placeholders that keep start-up working until the options
// dialog's own work arrives; they are replaced wholesale.
#include "app/mainform/TMainForm.h"

#include "forms/TOptionsForm.h"

void TMainForm::ShowOptionsDialog()
{
    if (!CheckNotRecording(QStringLiteral("change any options")))
        return;
    if (OptionsForm && OptionsForm->isVisible()) {
        OptionsForm->hide();
        OnOptionsDialogResult(OptionsForm);
        return;
    }
    ClearHotkeys();
    if (OptionsForm)
        OptionsForm->show();
}

void TMainForm::OnOptionsDialogResult(TOptionsForm* dialog)
{
    (void)dialog;
    ApplyOptions();
    ConnectOrDisconnectToVideoAsNeeded();
}

void TMainForm::ApplyOptions()
{
    if (!OptionsApplicable)
        return;
    UpdateAutorun();
    RegisterHotkeys();
}

void TMainForm::SetMediaTopFolder(const std::string& path)
{
    TopMediaFolder = path;
    KeepCurrentFolderInTopFolder();
}

void TMainForm::SetRecordingsFolder(const std::string& path)
{
    NewRecordingsFolder = path;
}

void TMainForm::SetTempFolder(const std::string& path)
{
    TempFolder = path;
}

void TMainForm::KeepCurrentFolderInTopFolder()
{
    if (CurrentFolder.empty() || CurrentFolder.rfind(TopMediaFolder, 0) != 0)
        CurrentFolder = TopMediaFolder;
}

void TMainForm::CreateOperationsLog()
{
}

void TMainForm::CloseOperationsLog()
{
}

void TMainForm::BindOptionsDialogResult()
{
}

void TMainForm::ReapplyUserInterfaceOptions()
{
}
