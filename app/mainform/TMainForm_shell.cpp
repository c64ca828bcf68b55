/*
 * Joins the main window to the desktop around it: tray, status line, menus, hot keys, autostart,
 * command line and second copies. Option values are read straight from the controls of OptionsForm
 * by object name, with a fallback while that form does not exist. The shell methods near the end
 * are the window's side of ZqShellHost and mostly forward to methods above them. Hiding to the
 * tray and restoring from it share the tray icon and the flags StartHiddenInTray and
 * StartMinimizedToTaskbar, which carry the wish for a window that has not been shown yet.
 */
#include "app/mainform/TMainForm.h"

#include "app/ApplicationInfo.h"
#include "app/settings/ZqWindowsShortCut.h"
#include "app/shell/ZqShellRules.h"
#include "forms/TOptionsForm.h"
#include "foundation/ZqTemplates.h"
#include "update/Zqutils_kvu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>

namespace {

// The program name is put between the two parts when the balloon is shown, which is why the first
// ends and the second begins with a space.
const QString kTrayExplanation1 = QStringLiteral("The ");
const QString kTrayExplanation2 = QStringLiteral(
    " program is now minimized down\r\n here to your system tray.\r\n\r\nDouble-click to restore main form "
    "or exit.\r\n You can change this behavior from the Options.");

} // namespace

// ---- options read by the shell ----

bool TMainForm::OptionChecked(const char* controlName, bool fallback) const
{
    if (!OptionsForm)
        return fallback;
    // The lookup goes by object name and takes check boxes and radio buttons alike. A control that
    // is renamed in the form is no longer found, and the caller silently gets the fallback.
    if (auto* box = OptionsForm->findChild<QAbstractButton*>(QLatin1String(controlName)))
        return box->isChecked();
    return fallback;
}

void TMainForm::SetOptionChecked(const char* controlName, bool on)
{
    if (!OptionsForm)
        return;
    if (auto* box = OptionsForm->findChild<QAbstractButton*>(QLatin1String(controlName)))
        box->setChecked(on);
}

// Returns a Windows shortcut code, with 0 for no hot key, a missing form or a missing control.
int TMainForm::OptionHotkey(const char* controlName) const
{
    if (!OptionsForm)
        return 0;
    QObject* edit = OptionsForm->findChild<QObject*>(QLatin1String(controlName));
    if (!edit)
        return 0;
    // A control that has its own HotKey property is taken at its word; only without one is the Qt
    // key sequence converted.
    const QVariant code = edit->property("HotKey");
    if (code.isValid())
        return code.toInt();
    // Only the first chord of a sequence counts. The empty test has to come first, because an
    // empty sequence has no element 0.
    if (auto* keys = qobject_cast<QKeySequenceEdit*>(edit))
        return keys->keySequence().isEmpty() ? 0 : ZQ_QtKeyToWindowsShortCut(keys->keySequence()[0]);
    return 0;
}

QString TMainForm::OptionPath(const char* controlName) const
{
    if (!OptionsForm)
        return QString();
    QObject* edit = OptionsForm->findChild<QObject*>(QLatin1String(controlName));
    if (!edit)
        return QString();
    // Qt property names are case-sensitive, so both spellings are tried before falling back to the
    // text of a plain line edit.
    for (const char* property : {"Path", "path"}) {
        const QVariant path = edit->property(property);
        if (path.isValid())
            return path.toString();
    }
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        return line->text();
    return QString();
}

void TMainForm::SetOptionPath(const char* controlName, const QString& path)
{
    if (!OptionsForm)
        return;
    QObject* edit = OptionsForm->findChild<QObject*>(QLatin1String(controlName));
    if (!edit)
        return;
    // Same search order as in OptionPath, so a value written here is read back from the same
    // place. The property is tested first because setProperty on an undeclared name would quietly
    // create a dynamic property and leave the control unchanged.
    for (const char* property : {"Path", "path"}) {
        if (edit->property(property).isValid()) {
            edit->setProperty(property, path);
            return;
        }
    }
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setText(path);
}

bool TMainForm::OptionStartWithWindows() const
{
    return OptionChecked("CheckBoxStartWithWindows", false);
}

bool TMainForm::OptionStartMinimized() const
{
    return OptionChecked("CheckBoxStartMinimized", false);
}

bool TMainForm::OptionMinimizeToTray() const
{
    return OptionChecked("CheckBoxMinimizeToTray", false);
}

bool TMainForm::OptionCloseToTray() const
{
    return OptionChecked("CheckBoxCloseToTray", false);
}

// ---- feedback ----

void TMainForm::SetStatusText(const QString& text)
{
    StatusLine.Say(text);
}

void TMainForm::SetLastingStatusText(const QString& text, const QString& carried)
{
    StatusLine.SayLasting(text, LastingStatusMs, carried);
    // The refresh comes one millisecond after the text's time is up, so that it finds the text
    // expired. A coarse timer may fire a little early and would then still see the old text, hence
    // the precise one.
    QTimer::singleShot(LastingStatusMs + 1, Qt::PreciseTimer, this, [this] { StatusLine.Refresh(); });
}

void TMainForm::SetStateStatusText(ZqStatusLine::State state, const QString& text)
{
    StatusLine.SayWhile(state, text);
}

void TMainForm::EndStatusState(ZqStatusLine::State state)
{
    StatusLine.End(state);
}

void TMainForm::PlayClickSound()
{
    Platform.clickSound->play();
}

void TMainForm::ErrorBeep(const QString& reason)
{
    Platform.beeper->beep(reason);
}

void TMainForm::ShowBalloonHint(const QString& title, const QString& text, int iconKind, int timeoutSeconds)
{
    // In the status bar the icon and the timeout are dropped and line breaks become spaces: title
    // "A" with text "b\r\nc" reads "A: b c".
    if (!Platform.tray->isAvailable()) {
        // No notification area: the status bar carries the message instead.
        SetStatusText(title + QStringLiteral(": ") +
                      QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return;
    }
    Platform.tray->showBalloon(title, text, static_cast<ZqTrayIcon::BalloonIcon>(iconKind), timeoutSeconds);
}

void TMainForm::LoadClickSound()
{
    const QString file =
        QString::fromStdString(ZQ_ResolveFolderPath("ButtonClick.wav", std::string(), ProgramFolder + "Etc",
                                                    ConfigFolder, ProgramFolder, TopMediaFolder, false));
    // The sound is loaded again only when the search yields another path, so repeated calls are
    // cheap.
    if (file != Platform.clickSound->loadedFile())
        Platform.clickSound->load(file);
}

// ---- tray ----

bool TMainForm::IsHiddenInTray() const
{
    // Tests the window, not the tray icon, so a window that has not been shown yet counts as
    // hidden too.
    return !isVisible();
}

void TMainForm::HideToTray()
{
    // A window that has closed for good stays closed (an argument after "-exit").
    if (Closed)
        return;
    if (!Platform.tray->isAvailable()) {
        // Without a notification area the window could not be found again.
        if (isVisible())
            showMinimized();
        else
            StartMinimizedToTaskbar = true;
        return;
    }
    Platform.tray->setVisible(true);
    // A window not yet shown cannot be hidden, so the flag records that it is to start in the
    // tray.
    if (!isVisible())
        StartHiddenInTray = true;
    hide();
    // The explanation appears once: the option is cleared right after the balloon. With no options
    // form the fallback is false and no balloon is shown.
    if (OptionChecked("CheckBoxFirstTrayMinimize", false)) {
        ShowBalloonHint(AppName, kTrayExplanation1 + AppName + kTrayExplanation2,
                        ZqTrayIcon::BalloonInformation, 20);
        SetOptionChecked("CheckBoxFirstTrayMinimize", false);
    }
    ConnectOrDisconnectToVideoAsNeeded();
}

void TMainForm::RestoreFromTray()
{
    if (Closed)
        return;
    Platform.tray->setVisible(false);
    // Clearing both start flags cancels a start in the tray or on the taskbar that was still
    // pending.
    StartHiddenInTray = false;
    StartMinimizedToTaskbar = false;
    // Only the minimized bit is cleared, so a window that was maximized before comes back
    // maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    ConnectOrDisconnectToVideoAsNeeded();
}

// With the tray option on, HideToTray decides everything, including the case without a
// notification area, where a visible window is minimized after all.
void TMainForm::MinimizeMainWindow()
{
    if (OptionMinimizeToTray()) {
        HideToTray();
        return;
    }
    showMinimized();
    if (Platform.tray->isVisible()) {
        Platform.tray->setVisible(false);
        StartHiddenInTray = false;
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        MainWindowFirstActivated();
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        OptionMinimizeToTray() && Platform.tray->isAvailable() && !ExitRequested) {
        // Hiding inside the state change confuses some window managers.
        QTimer::singleShot(0, this, [this] {
            // The state is tested again because the user may have restored the window before the
            // timer fired. The minimized bit is cleared before hiding, so the change it causes
            // does not match the condition above and schedules no second hide.
            if (windowState() & Qt::WindowMinimized) {
                setWindowState(windowState() & ~Qt::WindowMinimized);
                HideToTray();
            }
        });
    }
}

// ---- menus ----

void TMainForm::MMenuItem_ExitClick()
{
    ForceExit();
}

void TMainForm::MMenuItem_ViewOptionsClick()
{
    ShowOptionsDialog();
}

void TMainForm::MMenuItem_ViewRecordingClick()
{
    ToggleSecondaryDisplay();
}

// Sets the two check marks from what is really on screen, since both windows can be opened or
// closed by other ways than this menu.
void TMainForm::MMenuItem_ViewClick()
{
    if (ExitRequested || SessionEnding)
        return;
    MMenuItem_ViewRecording->setChecked(IsSecondaryDisplayShown());
    MMenuItem_ViewOptions->setChecked(OptionsForm && OptionsForm->isVisible());
}

// The mark is flipped first, so that the interface options are applied again with the new state
// already in place.
void TMainForm::AOItemsFlagClick()
{
    AOItemsFlag->setChecked(!AOItemsFlag->isChecked());
    ReapplyUserInterfaceOptions();
}

void TMainForm::MMenuItem_ContentsClick()
{
    ShowHelp();
}

void TMainForm::MMenuItem_VisitWebsiteClick()
{
    VisitWebsite();
}

void TMainForm::MMenuItem_ForumClick()
{
    VisitForum();
}

void TMainForm::MMenuItem_CheckForUpdatesClick()
{
    CheckForUpdates();
}

void TMainForm::PopMenuItem_RestorefromtrayClick()
{
    RestoreFromTray();
}

// Page changes that happen while the window is being taken down are ignored, so they do not touch
// the video connection.
void TMainForm::PageControlMainChange()
{
    if (ExitRequested || SessionEnding)
        return;
    TabSheetChangeCheckShow();
}

void TMainForm::TabSheetChangeCheckShow()
{
    if (IsReadyNotLoadingShown())
        ConnectOrDisconnectToVideoAsNeeded();
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // F1 arrives through the window's shortcuts (BuildUi); the rest is Qt's.
    QMainWindow::keyPressEvent(event);
}

void TMainForm::FormKeyDown(QKeyEvent* event)
{
    (void)event;
    if (IsReady())
        ToggleSecondaryDisplay();
}

void TMainForm::ShowHelp()
{
    // The help is an HTML page beside the program, for the desktop's browser.
    OpenWithDesktop(QString::fromStdString(ProgramFolder) + AppName + QStringLiteral(".html"), false);
}

void TMainForm::VisitWebsite()
{
    OpenAddressWithDesktop(ApplicationInfo::Instance().WebPage);
}

void TMainForm::VisitForum()
{
    OpenAddressWithDesktop(ApplicationInfo::Instance().ForumPage);
}

void TMainForm::CheckForUpdates()
{
    RunUpdater(QStringLiteral("-show -dontofferkvupdaterpage"));
}

void TMainForm::RunUpdater(const QString& options)
{
    ZQ_LaunchUpdateCheck(AppNameString, this, ProgramFolder, std::string(), options.toStdString(), "a",
                         false);
}

void TMainForm::WriteUpdaterRedirectFile(const std::string& appName, const std::string& programFolder)
{
    ZQ_WriteUpdaterRedirectFile(appName, programFolder);
}

// With nothing captured yet there is no file to go to, so the viewer page is simply selected.
void TMainForm::ShowLastCapturedFile()
{
    if (!LastCapturedFile.isEmpty())
        GoToFile(LastCapturedFile, true, true);
    else
        SelectPage(TabSheetMediaFileViewer);
}

// ---- command line and second copies ----

void TMainForm::ProcessCommandLine()
{
    QStringList args;
    if (Setup.arguments)
        args = *Setup.arguments;
    else
        args = QCoreApplication::arguments().mid(1);
    ProcessCommandLineArgs(args);
}

void TMainForm::ProcessCommandLineArgs(const QStringList& args)
{
    ZQ_ProcessCommandLineArgs(*this, args);
}

void TMainForm::OneInstanceInstanceStarted(const QStringList& args)
{
    // A closing program neither comes to the front nor acts on what a later
    // copy sends ("-exit" already set the end going where it arrived).
    if (EndUnderWay())
        return;
    // A minimized window is still visible to Qt, so it is restored here and then raised below. A
    // window hidden in the tray fails the visible test and stays hidden unless the arguments bring
    // it back.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isVisible()) {
        raise();
        activateWindow();
    }
    ZQ_InstanceStarted(*this, args);
}

// ---- hot keys and autostart ----

void TMainForm::ClearHotkeys()
{
    Platform.hotkeys->clear();
}

void TMainForm::RegisterHotkeys()
{
    // Clearing first lets this run again after an options change without leaving old keys
    // registered. Slots with code 0 have no key and are skipped.
    ClearHotkeys();
    for (int slot = 0; slot < ZqShellHost::HotkeyCount; ++slot) {
        const int code = shellHotkey(slot);
        if (code != 0)
            Platform.hotkeys->add(code);
    }
}

void TMainForm::HotKeyManagerHotKeyPressed(int code)
{
    OnHotkey(code);
}

// False tells the caller that the key was not acted on, as for any key that arrives while the
// program is ending.
bool TMainForm::OnHotkey(int code)
{
    if (EndUnderWay())
        return false;
    return ZQ_OnHotkey(*this, code);
}

void TMainForm::UpdateAutorun()
{
    const QString program = QString::fromStdString(ProgramFolder) + QStringLiteral("orvanta");
    // Called for both states of the option, so that switching it off reaches the autostart entry
    // as well.
    Platform.autostart->apply(OptionStartWithWindows(), program);
}

// ---- ZqShellHost ----

QString TMainForm::shellAppName() const
{
    return AppName;
}

void TMainForm::shellRestoreFromTray()
{
    RestoreFromTray();
}

void TMainForm::shellHideToTray()
{
    HideToTray();
}

void TMainForm::shellForceExit()
{
    ForceExit();
}

// Wider than the ExitRequested flag alone: a window that has closed for good also counts as
// exiting.
bool TMainForm::shellExitRequested() const
{
    return ExitRequested || Closed;
}

void TMainForm::shellShowBalloon(const QString& title, const QString& text, int icon, int timeoutSeconds)
{
    ShowBalloonHint(title, text, icon, timeoutSeconds);
}

void TMainForm::shellErrorBeep(const QString& reason)
{
    ErrorBeep(reason);
}

bool TMainForm::shellIsHiddenInTray() const
{
    return IsHiddenInTray();
}

bool TMainForm::shellIsMinimized() const
{
    return isMinimized();
}

int TMainForm::shellHotkey(int slot) const
{
    // The position in this list is the slot number, and each text must equal the control's object
    // name letter for letter, odd spelling included. A slot outside the range gives 0, the same as
    // no key.
    static const char* const names[ZqShellHost::HotkeyCount] = {
        "HotKey_ImageSnapshot", "HotKey_ImageBurst", "HotKey_TogleVideoRecording",
        "HotKey_ToggleFormVisibility", "HotKey_PlayLastFile"};
    return slot >= 0 && slot < ZqShellHost::HotkeyCount ? OptionHotkey(names[slot]) : 0;
}

// The fallback is true here and in the video counterpart, unlike the tray options, so without an
// options form the window is shown.
bool TMainForm::shellShowFormOnImageCapture() const
{
    return OptionChecked("CheckBoxShowFormOnGlobalHotkey_ImageCap", true);
}

bool TMainForm::shellShowFormOnVideoCapture() const
{
    return OptionChecked("CheckBoxShowFormOnGlobalHotkey_VideoCap", true);
}

bool TMainForm::shellIsRecording() const
{
    return IsRecording;
}

bool TMainForm::shellIsVisible() const
{
    return isVisible();
}

void TMainForm::shellTakeSnapshot()
{
    Button_TakeSnapshotClick();
}

void TMainForm::shellTakeBurst()
{
    Button_TakeSnapshotBurstClick();
}

void TMainForm::shellSelectLivePage()
{
    SelectPage(TabSheetLiveVideo);
}

// Other handlers can run inside this call, even one that ends the program, so a caller has to
// check the window's state again afterwards.
void TMainForm::shellProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TMainForm::shellShowCaptureAlert(const QString& text)
{
    ShowCaptureAlert(text, QString(), true, true);
}

void TMainForm::shellRecordToggle()
{
    Button_RecordToggleClick();
}

void TMainForm::shellMinimizeMainWindow()
{
    MinimizeMainWindow();
}

void TMainForm::shellStopRecording()
{
    StopRecording();
}

void TMainForm::shellShowLastCapturedFile()
{
    ShowLastCapturedFile();
}

// Does nothing before the main window exists or after the pointer to it has been cleared.
void ShowNotImplementedMessage()
{
    if (MainForm)
        MainForm->Platform.messages->show(MainForm, ZqMessageBoxes::Information, MainForm->AppName,
                                          QStringLiteral("This feature is not implemented yet."));
}
