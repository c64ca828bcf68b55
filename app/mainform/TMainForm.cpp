#include "app/mainform/TMainForm.h"

#include "media/ZqListingWorker.h"
#include "media/ThumbnailFileStrip.h"
#include "media/viewer/ZqCompanionFile.h"
#include "media/viewer/ZqNotesSaver.h"

#include "app/ApplicationInfo.h"
#include "app/mainform/ZqStartupFolders.h"
#include "app/options/TOptionsController.h"
#include "forms/TKeyboardForm.h"
#include "forms/TOptionsForm.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "foundation/Zqutils_win.h"
#include "platform/ZqOpenerWatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

TMainForm* MainForm = nullptr;
TOptionsForm* OptionsForm = nullptr;
TOverlayForm* OverlayForm = nullptr;
TQuantityForm* QuantityForm = nullptr;
TKeyboardForm* KeyboardForm = nullptr;

void DeleteSecondaryForms()
{
    delete KeyboardForm;
    KeyboardForm = nullptr;
    delete QuantityForm;
    QuantityForm = nullptr;
    delete OverlayForm;
    OverlayForm = nullptr;
    delete OptionsForm;
    OptionsForm = nullptr;
}

TMainForm::TMainForm(QWidget* owner) : TMainForm(TMainFormSetup{}, owner)
{
}

TMainForm::TMainForm(TMainFormSetup setup, QWidget* owner) : QMainWindow(owner), Setup(std::move(setup))
{
    setObjectName(QStringLiteral("MainForm"));
    Platform = std::move(Setup.services);
    Platform.completeWithReal();
    Drives = std::make_unique<ZqDriveLook>(this, DriveLookBoundMs);
    CreateCaptureEngine();
    BuildUi();
    NotesSaver = std::make_unique<ZqNotesSaver>(
        UnsavedNotes, this, [this](const ZqUnsavedNotes::Retried& retried) { UnsavedNotesRetried(retried); },
        [](const std::string& file, const std::string& text, std::string& why) {
            if (ZqCompanionFile::SaveNotes(file, text))
                return true;
            why = std::strerror(errno);
            return false;
        });

    PortableMode = ExitRequested = SessionEnding = LoadingSettings = false;
    InitializeDone = Initialized = FormShownOnce = OptionsApplicable = NotesDirty = false;
    LastDoubleClickClock = 0;

    connect(Platform.tray.get(), &ZqTrayIcon::doubleClicked, this, &TMainForm::RestoreFromTray);
    connect(Platform.hotkeys.get(), &ZqGlobalHotkeys::pressed, this, &TMainForm::HotKeyManagerHotKeyPressed);
    WatchDesktopOpener();

    SetupConfigDirectories();
}

TMainForm::~TMainForm()
{
    Shutdown();
    // Child widgets outlive the members: their signals must not reach this
    // half-destroyed window (a field losing focus, a tree losing its selection).
    qDeleteAll(findChildren<QObject*>(QStringLiteral("orvantaWindowEventHook")));
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    Platform.hotkeys->clear();
    Platform.tray->setVisible(false);
    ZqSetOpenerFailureHandler(nullptr);
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::SetupConfigDirectories()
{
    AppName = ApplicationInfo::Instance().Name;
    if (AppName.isEmpty())
        AppName = QStringLiteral("Orvanta");
    AppNameString = AppName.toStdString();

    std::string program = Setup.programFolder;
    if (program.empty()) {
        ZQ_SetCurrentDirToProgramFolder();
        program = ZqStartupFolders::ExecutableFolder();
    } else {
        QDir::setCurrent(QString::fromStdString(program));
    }

    bool portable = Setup.portable;
    std::string config = Setup.configFolder;
    if (config.empty())
        config = ZqStartupFolders::ChooseConfigFolder(program, AppNameString, portable);

    const ZqStartupFolders f = ZqStartupFolders::Settle(program, config, portable, AppNameString);
    ProgramFolder = f.ProgramFolder;
    VideoPlaceholderImage = f.VideoPlaceholderImage;
    ConfigFolder = f.ConfigFolder;
    PortableMode = f.PortableMode;
    SavedConfigurationsFolder = f.SavedConfigurationsFolder;
    InitialDefaultConfigFile = f.InitialDefaultConfigFile;
    ToolsFolder = f.ToolsFolder;
    ButtonImagesFolder = f.ButtonImagesFolder;
    BackgroundsFolder = f.BackgroundsFolder;

    SetSettingsFileName(GetSettingsFileName());

    if (!PortableMode) {
        if (Setup.writeUpdaterRedirectFile)
            Setup.writeUpdaterRedirectFile(AppNameString, ProgramFolder);
        else
            WriteUpdaterRedirectFile(AppNameString, ProgramFolder);
    }
}

std::string TMainForm::GetSettingsFileName() const
{
    return ConfigFolder + AppNameString + ".ini";
}

void TMainForm::DoInitialize()
{
    if (InitializeDone)
        return;
    SetupOperatorButtons();
    InitializeDone = true;

    // Qt has no shared system icon list; the Tools menu takes its icons from the
    // icon theme instead.

    PreviewConnected = IsRecording = SnapshotInProgress = RecordingStopping = RecordingStarting = false;
    TimedRecording = PlayerOpening = OperatorPreviewActive = RecordingAborted = LoadingMarks = false;
    Quantity = 0;
    SecondaryFullScreen = true;
    MaxFileSizeMB = WarningFileSizeMB = 0;
    PreRollIntervalMs = RecordingTickIntervalMs = 250;

    PageControlMediaFile->tabBar()->hide();

    ApplyingFolderOptions = false;
    PendingSelectionIndex = HoverThumbnailIndex = -1;
    BurstRemaining = BurstTotal = 0;
    TimerBurst = false;
    SecondaryTimerPosition = 0;

    SetImageChanged(false);
    CreateOperationsLog();
    SetupSecondaryDisplay();
    UpdateOverlayColours(true);
    SetDefaultGrabberRecordingOptions();
    LoadSettings();
    BindOptionsDialogResult();

    if (OptionPath("JamPathEdit_SoundFile").isEmpty())
        SetOptionPath("JamPathEdit_SoundFile", QStringLiteral("Camera.wav"));

    MediaFilePatterns = "*.jpg|*.png|*.bmp|*.gif|*.tif|*.tiff|*.avi|*.mpg|*.mpeg|*.wmv|*.asf|*.mp3|*.wav";

    RebuildConfigurationsMenu();
    RebuildToolsMenu();
    LoadClickSound();

    Platform.tray->setToolTip(AppName);

    if (OptionStartMinimized()) {
        if (OptionMinimizeToTray())
            HideToTray();
        else
            StartMinimizedToTaskbar = true;
    }

    Initialized = true;
    ProcessCommandLine();
}

void TMainForm::FinishStartup()
{
    AOItemsFlag->setVisible(true);
    ReapplyUserInterfaceOptions();
    FitThumbnailSize();
    ClearViewerAndRefresh();
    UpdatePreviewPanel(PreviewConnected || IsRecording, IsRecording);
    OptionsApplicable = true;
    ApplyOptions();
    RecoverInterruptedRecordings();
    ConnectOrDisconnectToVideoAsNeeded();
    // A display left switched on in the settings comes back on.
    if (IsSecondaryDisplayShown())
        CheckBoxShowSecondaryDisplayClick();
}

void TMainForm::ShowAtStart()
{
    if (Closed || ExitRequested || StartHiddenInTray)
        return;
    if (StartMinimizedToTaskbar)
        showMinimized();
    else
        show();
}

void TMainForm::FormShow()
{
    if (FormShownOnce)
        return;
    FormShownOnce = true;
    ClearMediaViewer();
    ConnectOrDisconnectToVideoAsNeeded();
    // A camera connected during start-up met a panel that could not be set up
    // yet, and a running camera is not connected again.
    UpdatePreviewPanel(PreviewConnected || IsRecording, IsRecording);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    StartHiddenInTray = false;
    FormShow();
}

void TMainForm::ForceExit()
{
    SaveNotes();
    ExitRequested = true;
    close();
}

void TMainForm::EndSession()
{
    ExitRequested = true;
    SessionEnding = true;
    // A load that is under way closes the window itself when it ends.
    if (!Closed && !LoadingSettings)
        close();
}

bool TMainForm::FormCloseQuery()
{
    SaveNotes();
    if (OptionCloseToTray() && !ExitRequested && !SessionEnding) {
        HideToTray();
        return false;
    }
    // An exit during a configuration load or revert waits until the settings
    // store names the settings file again; the load then closes the window.
    if (OptionsLogic() && OptionsLogic()->DeferCloseIfBusy()) {
        ExitRequested = true;
        return false;
    }
    // From here on nothing may go to the tray or start new work.
    ExitRequested = true;
    for (QTimer* timer : {TimerEverySecond, TimerPreRecordCountdown, TimerDelayedStillCapture,
                          TimerRefreshFilePanel, TimerDelayedSelection, TimerReloadResizedThumbnails})
        timer->stop();
    // What the end keeps goes first: the wait for the take below may be cut
    // off. An edit in the options dialog that was never applied is not kept.
    if (OptionsLogic())
        OptionsLogic()->CancelOptionsDialogAtEnd();
    SaveSettings();
    LogUnsavedNotes();
    LogMediaJobsNotDone();
    UnsavedNotesLogged = true;
    DisconnectVideo();
    Shutdown();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (Closed) {
        event->accept();
        return;
    }
    if (ClosingNow) {
        event->ignore();
        return;
    }
    ClosingNow = true;
    const bool mayClose = FormCloseQuery();
    ClosingNow = false;
    if (!mayClose) {
        event->ignore();
        return;
    }
    event->accept();
    Closed = true;
    Platform.tray->setVisible(false);
    QCoreApplication::exit(0);
}

void TMainForm::Shutdown()
{
    if (ShutdownDone)
        return;
    ShutdownDone = true;
    // A repair still running at the end finishes on its own; nothing of it
    // reaches the window any more.
    TakeRecovery.reset();
    for (QTimer* timer : {TimerEverySecond, TimerPreRecordCountdown, TimerDelayedStillCapture,
                          TimerRefreshFilePanel, TimerDelayedSelection})
        timer->stop();
    // The take is closed before anything waits on a folder: a listing hung on
    // a network folder must not keep it open. Meanwhile the listing's result
    // is no longer taken; then it is waited for, with a bound.
    if (ListingWorker)
        ListingWorker->Stop();
    DetachFolderChangeNotifier();
    if (OptionsForm && OptionsForm->isVisible())
        OptionsForm->close();
    ShutdownSecondaryDisplay();
    DisconnectVideo();
    // Listings the closing take's events ask for are not started: the
    // worker was stopped above.
    FinishFolderScanThread(ShutdownListingWaitMs);
    DeleteTemporaryOptions();
    if (!UnsavedNotesLogged) {
        LogUnsavedNotes();
        LogMediaJobsNotDone();
    }
    CloseOperationsLog();
}

int GetScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchX()) : -1;
}

void ApplyDpiFont()
{
    if (MainForm)
        MainForm->ScaleFontForDpi(GetScreenDpi());
}

void TMainForm::ScaleFontForDpi(int dpi)
{
    QFont f = font();
    f.setFamily(QStringLiteral("Microsoft Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    if (dpi != 96 && dpi > 40) {
        const int size = f.pointSize() > 0 ? f.pointSize() : 8;
        const int scaled = static_cast<int>(std::trunc(size * (96.0 / dpi) + 0.7));
        if (scaled > 0)
            f.setPointSize(scaled);
    }
    setFont(f);
}
