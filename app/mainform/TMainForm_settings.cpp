// Settings file and named configurations of the main window.
// These bodies are placeholders that keep start-up and exit working until the
// settings store arrives; they are replaced wholesale.
#include "app/mainform/TMainForm.h"

#include "foundation/ZqAtomicFile.h"

#include <QAction>

#include <cstdio>
#include <filesystem>
#include <system_error>

void TMainForm::SetSettingsFileName(const std::string& fileName)
{
    SettingsStoreFile = fileName;
}

bool TMainForm::SaveSettings()
{
    if (LoadingSettings)
        return false;
    const QRect r = normalGeometry();
    char placement[160];
    std::snprintf(placement, sizeof placement, "0,%d,-1,-1,-1,-1,%d,%d,%d,%d", isMinimized() ? 2 : 1, r.left(),
                  r.top(), r.right() + 1, r.bottom() + 1);
    const std::string text = std::string("[MainForm.rsPropSaver]\r\nFormPlacement=\"") + placement + "\"\r\n\r\n";
    if (!ZQ_WriteFileAtomic(SettingsStoreFile, text)) {
        Platform.messages->show(this, ZqMessageBoxes::Error, AppName,
                                QStringLiteral("ERROR: settings could not be saved."));
        return false;
    }
    return true;
}

bool TMainForm::LoadSettings()
{
    LoadingSettings = true;
    LoadingSettings = false;
    if (ExitRequested || SessionEnding)
        close();
    return true;
}

bool TMainForm::SaveConfigurationFile(const std::string& fileName, bool showStatus)
{
    SetSettingsFileName(fileName);
    const bool ok = SaveSettings();
    if (ok && showStatus)
        SetStatusText(QStringLiteral("Saved curtent options to configuration file: ") + QString::fromStdString(fileName));
    RebuildConfigurationsMenu();
    SetSettingsFileName(GetSettingsFileName());
    return ok;
}

bool TMainForm::LoadConfigurationFile(const std::string& fileName, bool showStatus)
{
    SetSettingsFileName(fileName);
    const bool ok = LoadSettings();
    if (ok) {
        if (showStatus)
            SetStatusText(QStringLiteral("Loaded options from configuration file: ") + QString::fromStdString(fileName));
        ApplyOptions();
    }
    SetSettingsFileName(GetSettingsFileName());
    return ok;
}

void TMainForm::RebuildConfigurationsMenu()
{
}

std::string TMainForm::GetTemporaryOptionsFile() const
{
    return ConfigFolder + "options.tmp";
}

void TMainForm::SaveTemporaryOptions()
{
    SaveConfigurationFile(GetTemporaryOptionsFile(), false);
}

void TMainForm::RevertOptions()
{
    SetStatusText(QStringLiteral("Reverting back to previous settings.."));
    LoadConfigurationFile(GetTemporaryOptionsFile(), false);
    SetStatusText(QStringLiteral("Reverted back to previous settings."));
}

void TMainForm::DeleteTemporaryOptions()
{
    std::error_code ec;
    const std::string file = GetTemporaryOptionsFile();
    if (std::filesystem::is_regular_file(file, ec))
        std::filesystem::remove(file, ec);
}

bool TMainForm::CheckNotRecording(const QString& action)
{
    if (!IsRecording)
        return true;
    ErrorBeep(QStringLiteral("recording"));
    Platform.messages->show(this, ZqMessageBoxes::Warning, AppName,
                            QStringLiteral("There is a recording in progress.\r\n\r\nYou need to stop that recording "
                                           "before you can ") +
                                action + QStringLiteral("."));
    return false;
}

void TMainForm::MMenuItem_ConfigurationsSaveAsClick()
{
}

void TMainForm::MMenuItem_LoadConfigurationClick(QAction* sender)
{
    (void)sender;
}

void TMainForm::MMenuItem_ManageConfigFilesClick()
{
    Platform.opener->openFile(QString::fromStdString(SavedConfigurationsFolder));
}

void TMainForm::MMenuItem_ManageToolFilesClick()
{
    Platform.opener->openFile(QString::fromStdString(ToolsFolder));
}
