/*
 * Turns command-line arguments, a second launch and global hot keys into calls on a ZqShellHost,
 * keeping no state of its own. A second launch with arguments goes through the same handling as a
 * command line, while one without them restores the window and shows a warning. A hot key is first
 * matched to a slot, then acted on according to the host's options, recording state and
 * visibility.
 */
#include "app/shell/ZqShellRules.h"

void ZQ_ProcessCommandLineArgs(ZqShellHost& host, const QStringList& args)
{
    // Every argument is handled, also those after "-exit".
    for (const QString& arg : args) {
        // Lowering the case lets "-SHOW" match. The error balloon quotes the lowered text too.
        const QString lower = arg.toLower();
        if (lower == QLatin1String("-show")) {
            host.shellRestoreFromTray();
        } else if (lower == QLatin1String("-hide")) {
            host.shellHideToTray();
        } else if (lower == QLatin1String("-exit")) {
            host.shellForceExit();
        } else {
            host.shellShowBalloon(
                host.shellAppName() + QStringLiteral(" Error"),
                QStringLiteral("Commandline Error: Didn't understand commandline argument: ") + lower,
                ZQ_BalloonError, 15);
            host.shellErrorBeep(QStringLiteral("commandlineerror"));
        }
    }
}

void ZQ_InstanceStarted(ZqShellHost& host, const QStringList& args)
{
    if (!args.isEmpty()) {
        ZQ_ProcessCommandLineArgs(host, args);
        return;
    }
    // The hint has to be chosen before the restore below, which changes the tray and minimized
    // state it is based on.
    QString extra;
    if (host.shellIsHiddenInTray())
        extra = QStringLiteral(
            "When running it may be in the system tray.\r\n (change this in the options).\r\n");
    else if (host.shellIsMinimized())
        extra = QStringLiteral(
            "When running it may be in minimized to taskbar.\r\n (change this in the options).\r\n");
    host.shellRestoreFromTray();
    const QString name = host.shellAppName();
    host.shellShowBalloon(
        name + QStringLiteral(" Warning"),
        QStringLiteral("Only one copy of ") + name +
            QStringLiteral(" can be run at a time, and you have launched a second copy.\r\n") + extra +
            QStringLiteral("\r\n Second instance is exiting now."),
        ZQ_BalloonWarning, 15);
    host.shellErrorBeep(QStringLiteral("singleinstanceerror"));
}

bool ZQ_OnHotkey(ZqShellHost& host, int code)
{
    // A hot key that is not set has the number 0, so without this check a code of 0 would match
    // the first unset slot.
    if (code == 0)
        return false;
    int slot = -1;
    for (int i = 0; i < ZqShellHost::HotkeyCount; ++i)
        if (host.shellHotkey(i) == code) {
            slot = i;
            break;
        }
    switch (slot) {
    case ZqShellHost::HotkeySnapshot:
    case ZqShellHost::HotkeyBurst:
        if (host.shellShowFormOnImageCapture())
            host.shellRestoreFromTray();
        if (slot == ZqShellHost::HotkeySnapshot)
            host.shellTakeSnapshot();
        else
            host.shellTakeBurst();
        return true;
    case ZqShellHost::HotkeyRecording:
        // The toggle comes last in both directions. Before a start, the live page and the restored
        // window get a chance to appear; before a stop, the alert does. With the show-form option
        // off, a hidden window stays hidden and keeps its page.
        if (!host.shellIsRecording()) {
            if (host.shellShowFormOnVideoCapture()) {
                host.shellSelectLivePage();
                host.shellRestoreFromTray();
                host.shellProcessPendingEvents();
            } else if (host.shellIsVisible()) {
                host.shellSelectLivePage();
            }
        } else if (host.shellIsVisible()) {
            host.shellShowCaptureAlert(QStringLiteral("Stopping video capture.."));
            host.shellProcessPendingEvents();
        }
        host.shellRecordToggle();
        return true;
    case ZqShellHost::HotkeyVisibility:
        if (!host.shellIsVisible())
            host.shellRestoreFromTray();
        else
            host.shellMinimizeMainWindow();
        return true;
    case ZqShellHost::HotkeyLastFile:
        // The stop is requested without asking whether a recording runs, and before the last file
        // is shown.
        host.shellStopRecording();
        if (!host.shellIsVisible())
            host.shellRestoreFromTray();
        host.shellShowLastCapturedFile();
        return true;
    default:
        return false;
    }
}
