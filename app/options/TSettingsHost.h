#pragma once

#include "foundation/ConfigEntry.h"

#include <QString>

#include <vector>

// What the settings and options logic needs of the main window: its flags,
// folders and the actions that belong to other parts of it. The main window
// implements it; tests give a fake. Actions default to doing nothing.
class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;

    // Flags and state of the main window.
    virtual bool IsInitialized() const { return true; }
    virtual bool IsExitRequested() const { return false; }
    virtual bool IsSessionEnding() const { return false; }
    virtual bool IsRecording() const { return false; }
    virtual QString CurrentFolder() const { return QString(); }
    virtual void SetCurrentFolder(const QString&) {}
    virtual void SetRecordingLimits(int /*maxFileSizeMB*/, int /*warningFileSizeMB*/) {}
    virtual void SetCountdownOptions(int /*displayMode*/, int /*showTimerWhenRemaining*/, bool /*beepOnRealRecord*/) {}

    // User feedback.
    virtual void SetStatusText(const QString&) {}
    virtual void ErrorBeep() {}
    virtual void ShowErrorBox(const QString&) {}
    virtual void ShowWarningBox(const QString&) {}
    // The save dialog for a configuration; empty when the user cancelled.
    virtual QString AskConfigurationFileName(const QString& /*title*/, const QString& /*filter*/,
                                             const QString& /*defaultExtension*/, const QString& /*folder*/)
    {
        return QString();
    }
    virtual void OpenFolder(const QString&) {}

    // Loading and saving the main window's own state.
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
    virtual void RerootFolderTree(const QString& /*topFolder*/) {}
    virtual void ReloadCurrentFolder() {}
    virtual void SelectFolderInTree(const QString&) {}
    virtual void EnableAndRefreshFolderTree() {}
    virtual void SetApplyingFolderOptions(bool) {}
    virtual void SetSubjectButtonSize(int /*width*/, int /*height*/, int /*margin*/) {}
    virtual void UpdateSecondaryTimerPosition() {}
    virtual void UpdateRecordButton() {}
    virtual void UpdateAutorun() {}
};
