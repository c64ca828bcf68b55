#pragma once

#include <QString>
#include <QStringList>

// What the shell's rules need of the main window. The main window implements
// it; tests use a recording fake.
class ZqShellHost {
public:
    // Slots of the five global hot keys, in the order they are matched.
    enum HotkeySlot {
        HotkeySnapshot,
        HotkeyBurst,
        HotkeyRecording,
        HotkeyVisibility,
        HotkeyLastFile,
        HotkeyCount
    };

    virtual ~ZqShellHost() = default;
    virtual QString shellAppName() const = 0;
    virtual void shellRestoreFromTray() = 0;
    virtual void shellHideToTray() = 0;
    virtual void shellForceExit() = 0;
    virtual bool shellExitRequested() const = 0;
    virtual void shellShowBalloon(const QString& title, const QString& text, int icon,
                                  int timeoutSeconds) = 0;
    virtual void shellErrorBeep(const QString& reason) = 0;
    virtual bool shellIsHiddenInTray() const = 0;
    virtual bool shellIsMinimized() const = 0;
    virtual int shellHotkey(int slot) const = 0;
    virtual bool shellShowFormOnImageCapture() const = 0;
    virtual bool shellShowFormOnVideoCapture() const = 0;
    virtual bool shellIsRecording() const = 0;
    virtual bool shellIsVisible() const = 0;
    virtual void shellTakeSnapshot() = 0;
    virtual void shellTakeBurst() = 0;
    virtual void shellSelectLivePage() = 0;
    virtual void shellProcessPendingEvents() = 0;
    virtual void shellShowCaptureAlert(const QString& text) = 0;
    virtual void shellRecordToggle() = 0;
    virtual void shellMinimizeMainWindow() = 0;
    virtual void shellStopRecording() = 0;
    virtual void shellShowLastCapturedFile() = 0;
};
