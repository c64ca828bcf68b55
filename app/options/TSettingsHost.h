#pragma once

#include "foundation/ConfigEntry.h"

#include <QString>

#include <string>
#include <vector>

// The main window's members that the settings and options logic reads and
// writes. Folders are '/'-separated UTF-8 texts; the configuration folder
// ends with '/'.
struct TSettingsState {
    const bool& Initialized;
    const bool& ExitRequested;
    const bool& SessionEnding;
    const bool& IsRecording;
    bool& LoadingSettings;
    bool& OptionsApplicable;
    bool& ApplyingFolderOptions;
    const std::string& ConfigFolder;
    const std::string& SavedConfigurationsFolder;
    const std::string& ToolsFolder;
    // The file the settings store reads and writes.
    std::string& SettingsStoreFile;
    std::string& CurrentFolder;
    std::string& TopMediaFolder;
    std::string& NewRecordingsFolder;
    std::string& TempFolder;
    int& MaxFileSizeMB;
    int& WarningFileSizeMB;
    int& CountdownDisplayMode;
    int& ShowTimerWhenRemaining;
    bool& BeepOnRealRecord;
};

// What the settings and options logic needs of the main window: its flags,
// folders and the actions that belong to other parts of it. The main window
// implements it; tests give a fake. Actions default to doing nothing.
class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;

    // ConfigFolder + the application name + ".ini".
    virtual std::string SettingsFileName() const = 0;

    // User feedback.
    virtual void SetStatusText(const QString&) {}
    virtual QString StatusText() const { return QString(); }
    virtual void ErrorBeep() {}
    virtual void ShowErrorBox(const QString&) {}
    virtual void ShowWarningBox(const QString&) {}
    // A dated line in the operations log.
    virtual void LogLine(const QString&) {}
    // The save dialog for a configuration; empty when the user cancelled.
    virtual QString AskConfigurationFileName(const QString& /*title*/, const QString& /*filter*/,
                                             const QString& /*defaultExtension*/, const QString& /*folder*/)
    {
        return QString();
    }
    virtual void OpenFolder(const QString&) {}

    // Loading and saving the main window's own state. SaveCurrentInfoFile
    // reports its own failure, with the reason.
    virtual bool SaveCurrentInfoFile() { return true; }
    virtual void FillMonitorList() {}
    virtual void AvoidSecondaryOnMainMonitor() {}
    virtual void KeepFormsOnMonitor() {}
    virtual void ApplyOverlayFonts() {}
    virtual void ShowAdvancedOptionsItemAndReapply() {}
    virtual void CloseMainWindow() {}
    virtual void FillConfigurationsMenu(const std::vector<ConfigEntry*>&) {}

    // Applying options.
    virtual void ClearHotkeys() {}
    virtual void RegisterHotkeys() {}
    virtual void ShowHelp() {}
    virtual void ConnectOrDisconnectToVideoAsNeeded() {}
    virtual void FitThumbnailSize() {}
    virtual void ShowTopFolder(const QString& /*topFolder*/) {}
    // Makes a folder the options name where it is missing (a failure goes to
    // the error reporter). The window does it off its thread: a drive that
    // does not answer is said, and the folder made once it answers.
    enum class OptionFolder { Media, Recordings };
    virtual void EnsureFolder(const std::string& folder, OptionFolder which);
    virtual void RerootFolderTree(const QString& /*topFolder*/) {}
    virtual void ReloadCurrentFolder() {}
    virtual void SelectFolderInTree(const QString&) {}
    virtual void EnableAndRefreshFolderTree() {}
    virtual void SetSubjectButtonSize(int /*width*/, int /*height*/, int /*margin*/) {}
    virtual void UpdateSecondaryTimerPosition() {}
    virtual void UpdateRecordButton() {}
    virtual void UpdateAutorun() {}
};
