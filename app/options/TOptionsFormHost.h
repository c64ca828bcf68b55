#pragma once

#include <QString>

namespace orvanta::capture {
class CaptureEngine;
}

// What the options dialog needs of the main window: its guard flags and the
// main-window side of applying user-interface options. The main window
// implements it; tests give a fake. Every action defaults to doing nothing.
class TOptionsFormHost {
public:
    enum class ManualChoice { VideoDevice, VideoFormat, AudioDevice, AudioFormat };

    virtual ~TOptionsFormHost() = default;

    virtual bool HostInitialized() const { return true; }
    virtual bool HostExitRequested() const { return false; }
    virtual bool HostSessionEnding() const { return false; }
    virtual bool HostLoadingSettings() const { return false; }
    virtual bool HostOptionsApplicable() const { return true; }
    // The View menu's advanced-options item: the tree layout when checked.
    virtual bool HostAdvancedOptionsChecked() const { return true; }
    virtual bool HostSecondaryDisplayChecked() const { return false; }

    // The device and format last chosen by hand.
    virtual QString LastManuallySet(ManualChoice) const { return QString(); }
    virtual void SetLastManuallySet(ManualChoice, const QString&) {}

    // Main-window and subject-window side of applying the user-interface
    // options: panels, tabs, menus, preview aspect, viewer fit, background.
    virtual void AdjustMainWindowToOptions() {}
    // The subject window's background picture and how it is placed.
    virtual void ApplySubjectBackground() {}
    // The subject window's texts, label layout and repaint.
    virtual void RefreshSubjectWindow() {}
    virtual void RebuildSubjectButtonBar() {}
    virtual void SetSubjectButtonsEnabled(bool) {}
    virtual void RebuildOperatorButtons() {}
    virtual void UpdateSecondaryDisplay() {}
    virtual void RefreshOverlayTexts() {}
    virtual void ApplyOverlayFonts() {}
    virtual void ApplySecondaryAspect() {}
    virtual void UpdateMainFormForSecondary() {}
    virtual void RealignViewer() {}
    virtual void ConnectOrDisconnectToVideoAsNeeded() {}
    virtual void SaveTemporaryOptions() {}
    // The background picture after resolving; empty when there is none.
    virtual QString ResolveBackgroundImage(const QString& path) const { return path; }
    virtual void ShowNotImplemented() {}
    // A link of the dialog's texts, for the desktop's browser.
    virtual void OpenAddress(const QString&) {}
    // The camera whose settings the capture pages set; null: none.
    virtual orvanta::capture::CaptureEngine* HostCaptureEngine() const { return nullptr; }
    // Disconnects the camera (stopping a running recording) before a device change.
    virtual void DisconnectVideo() {}
    virtual double HostCaptureFrameRate() const { return 29.97; }
};
