#pragma once

#include "app/buttons/TZqButtonVector.h"
#include "app/capture/InterruptedTakesRecovery.h"
#include "app/capture/RecordingInfoFile.h"
#include "app/shell/ZqShellHost.h"
#include "app/shell/ZqStatusLine.h"
#include "app/shell/ZqStatusPanel.h"
#include "foundation/TFieldFile.h"
#include "foundation/qt/TZQtlog_Memo.h"
#include "media/tools/TZqFileToolManager.h"
#include "media/viewer/ZqCompanionFile.h"
#include "media/viewer/ZqUnsavedNotes.h"
#include "platform/ZqDriveLook.h"
#include "platform/ZqPlatformServices.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QThread;

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::capture {
class CaptureEngine;
}

class QAction;
class QBoxLayout;
class QCheckBox;
class QKeyEvent;
class QMouseEvent;
class QTreeView;
class ThumbnailFileStrip;
class ThumbnailView;
class ZqFolderChangeNotifier;
class ZqFolderTreeModel;
class ZqListingWorker;
class ZqNotesSaver;
class ZqProgressWatch;
class ZqPathEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class ZqImageView;
class ZqTrackBar;
class QComboBox;
class QPlainTextEdit;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QWidget;
class TMainForm;
class TOptionsForm;
class TOverlayForm;
class TQuantityForm;
class TKeyboardForm;
class TOptionsController;
class TMainFormOptionsHost;
class TMainFormButtonHost;
class TMainFormCameraDevice;
class TMainFormToolOpenWatch;
class TZqButtonActionRunner;
class TZqCameraControl;
class TFieldFile;
struct TReplayRange;
class CaptureOptionValues;
class QPushButton;
class QVBoxLayout;
namespace orvanta::capture {
class CaptureEngine;
class AudioLevelMeter;
} // namespace orvanta::capture

// The five windows, created in this order by the process entry.
extern TMainForm* MainForm;
extern TOptionsForm* OptionsForm;
extern TOverlayForm* OverlayForm;
extern TQuantityForm* QuantityForm;
extern TKeyboardForm* KeyboardForm;
// Deletes the four windows other than the main one, the last created first.
void DeleteSecondaryForms();

// Horizontal pixels per logical inch of the screen, -1 when there is no screen.
int GetScreenDpi();
// ScaleFontForDpi of MainForm with GetScreenDpi.
void ApplyDpiFont();

// A message box saying that the feature is not implemented yet.
void ShowNotImplementedMessage();

// What the main window is built with. The defaults are the real program; tests
// give their own folders, fakes and command line.
struct TMainFormSetup {
    // Services left empty are the real ones.
    ZqPlatformServices services;
    // Empty: the folder of the running executable.
    std::string programFolder;
    // Empty: chosen by the configuration-folder rule; otherwise used as given
    // (with portable telling whether it is the portable one).
    std::string configFolder;
    bool portable = false;
    // Writes the updater's redirect file (application name, program folder);
    // empty: the update layer's own.
    std::function<void(const std::string&, const std::string&)> writeUpdaterRedirectFile;
    // The program's own arguments, without the program path; unset: the process's.
    std::optional<QStringList> arguments;
    // Dated lines for the operations log as soon as it is open (warnings of
    // the process entry from before the window existed).
    QStringList startupLogLines;
    // Starts the tools' commands; empty: real processes.
    std::shared_ptr<TZqToolLauncher> toolLauncher;
    // Makes the camera engine; empty: the scripted engine when the services are
    // fakes, else the GStreamer engine.
    std::function<orvanta::capture::CaptureEngine*(QObject* parent)> makeCaptureEngine;
};

// The main window. Its methods live in several files by concern:
//   TMainForm.cpp          construction, start-up, close paths, shut-down, guards
//   TMainForm_ui.cpp       frame, menus, pages, status bar, timers
//   TMainForm_shell.cpp    tray, command line, hot keys, autostart, help, sounds
//   TMainForm_settings.cpp settings file and named configurations
//   TMainForm_options.cpp  options dialog and applying options
//   TMainForm_tools.cpp    Tools menu, tool runs, menus filled from file lists
//   TMainForm_viewer*.cpp  the media file viewer: pages, images, file notes
//   TMainForm_player.cpp   the video player with its markers
//   TMainForm_capture.cpp  preview connection and recording session
//   TMainForm_timed.cpp    timed recordings and the recording data file
//   TMainForm_snapshots.cpp snapshots and bursts
//   TMainForm_browser.cpp  folder tree, thumbnail strip
//   TMainForm_fileops.cpp  file operations with companions
//   TMainForm_drives.cpp   calls on drives that may stop answering, off this thread

// Folder members are UTF-8 standard strings ('/' separated) because they feed
// the foundation helpers; texts shown to the user are QString.
class TMainForm : public QMainWindow, private ZqShellHost {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* owner = nullptr);
    TMainForm(TMainFormSetup setup, QWidget* owner = nullptr);
    ~TMainForm() override;

    // ---- start-up and shut-down ----
    void SetupConfigDirectories();
    std::string GetSettingsFileName() const;
    void DoInitialize();
    void FinishStartup();
    void ForceExit();
    void Shutdown();
    void ScaleFontForDpi(int dpi);
    // The desktop session ends (or the process was asked to terminate): skip
    // the tray, save and close.
    void EndSession();
    // Shows the main window when the loop starts, unless start-up put it in the
    // tray (or minimised it, or is ending the program).
    void ShowAtStart();
    // True once a close was accepted; the process entry then ends the program.
    bool IsClosed() const { return Closed; }
    bool HasShutDown() const { return ShutdownDone; }

    // The three guard tests of event handlers.
    bool IsReady() const { return Initialized && !ExitRequested && !SessionEnding; }
    bool IsReadyNotLoading() const { return IsReady() && !LoadingSettings; }
    bool IsReadyNotLoadingShown() const { return IsReadyNotLoading() && FormShownOnce; }
    // An exit or the end of the session has begun (or a signal or a later
    // copy's "-exit" asked for it): nothing may start a take any more.
    bool EndUnderWay() const;

    // ---- shell ----
    void SetStatusText(const QString& text);
    // A message that goes again when its state ends (EndStatusState).
    void SetStateStatusText(ZqStatusLine::State state, const QString& text);
    // For LastingStatusMs, what is said next carries carried (text, or its short form) behind it.
    void SetLastingStatusText(const QString& text, const QString& carried = {});
    static constexpr int DefaultLastingStatusMs = 6000;
    int LastingStatusMs = DefaultLastingStatusMs;
    void EndStatusState(ZqStatusLine::State state);
    void PlayClickSound();
    void ErrorBeep(const QString& reason);
    void ShowBalloonHint(const QString& title, const QString& text, int iconKind, int timeoutSeconds);
    void HideToTray();
    void RestoreFromTray();
    void MinimizeMainWindow();
    bool IsHiddenInTray() const;
    void ReapplyUserInterfaceOptions();
    void ClearHotkeys();
    void RegisterHotkeys();
    void UpdateAutorun();
    void ProcessCommandLine();
    void ProcessCommandLineArgs(const QStringList& args);
    void OneInstanceInstanceStarted(const QStringList& args);
    bool OnHotkey(int code);
    void HotKeyManagerHotKeyPressed(int code);
    void ShowHelp();
    void VisitWebsite();
    void VisitForum();
    void CheckForUpdates();
    void RunUpdater(const QString& options);
    void ShowLastCapturedFile();

    // Options the shell reads when it acts (the state of the dialog's controls
    // at the moment of the call).
    bool OptionStartWithWindows() const;
    bool OptionStartMinimized() const;
    bool OptionMinimizeToTray() const;
    bool OptionCloseToTray() const;
    bool OptionChecked(const char* controlName, bool fallback) const;
    void SetOptionChecked(const char* controlName, bool on);
    int OptionHotkey(const char* controlName) const;
    QString OptionPath(const char* controlName) const;
    void SetOptionPath(const char* controlName, const QString& path);

    // Menu handlers of the shell.
    void MMenuItem_ExitClick();
    void MMenuItem_ViewOptionsClick();
    void MMenuItem_ViewRecordingClick();
    void MMenuItem_ViewClick();
    void AOItemsFlagClick();
    void MMenuItem_ContentsClick();
    void MMenuItem_VisitWebsiteClick();
    void MMenuItem_ForumClick();
    void MMenuItem_CheckForUpdatesClick();
    void PopMenuItem_RestorefromtrayClick();
    void PageControlMainChange();
    void TabSheetChangeCheckShow();

    // ---- settings and named configurations ----
    void SetSettingsFileName(const std::string& fileName);
    bool SaveSettings();
    bool LoadSettings();
    bool SaveConfigurationFile(const std::string& fileName, bool showStatus);
    bool LoadConfigurationFile(const std::string& fileName, bool showStatus);
    void RebuildConfigurationsMenu();
    std::string GetTemporaryOptionsFile() const;
    void SaveTemporaryOptions();
    void RevertOptions();
    void DeleteTemporaryOptions();
    bool CheckNotRecording(const QString& action);
    void MMenuItem_ConfigurationsSaveAsClick();
    void MMenuItem_LoadConfigurationClick(QAction* sender);
    void MMenuItem_ManageConfigFilesClick();
    void MMenuItem_ManageToolFilesClick();
    // Opens the folder with the desktop's file manager; where that cannot be
    // done (no such folder, no file manager for folders) a message box names
    // the folder and says why, and false comes back.
    bool OpenFolderInFileManager(const std::string& folder);
    // The same for a folder or a file, and the message alone for paths that
    // something else failed to open with the desktop.
    bool OpenWithDesktop(const QString& path, bool folder);
    bool OpenAddressWithDesktop(const QString& address);
    void ReportDesktopOpenFailures(const QStringList& paths, bool folders);
    // An opener that the desktop started ends with a failure later: told
    // to the operator from the event loop.
    void WatchDesktopOpener();

    // ---- options dialog and applying options ----
    void ShowOptionsDialog();
    void OnOptionsDialogResult(TOptionsForm* dialog);
    void ApplyOptions();
    void SetMediaTopFolder(const std::string& path);
    void SetRecordingsFolder(const std::string& path);
    void SetTempFolder(const std::string& path);
    void KeepCurrentFolderInTopFolder();
    void CreateOperationsLog();
    // Ends the operations log at shut-down (end-of-program marker, file closed).
    void CloseOperationsLog();
    // Sets OptionsForm's result callback to OnOptionsDialogResult.
    void BindOptionsDialogResult();
    // The logic behind the settings and options methods (TMainForm_options.cpp);
    // null while the options dialog does not exist.
    TOptionsController* OptionsLogic();
    // The top-folder field of the main window once its edit has ended.
    void TopFolderFieldEdited(const QString& path);

    // ---- tools ----
    using TMenuItemClick = void (TMainForm::*)(QAction*);
    // The Tag of a generated menu item (its position in the list it came from).
    static constexpr const char* kMenuItemTagProperty = "Tag";
    static constexpr int kToolImageIndex = 13;
    static constexpr int kConfigurationImageIndex = 35;
    void RebuildToolsMenu();
    void FillMenuFromConfigEntries(const std::vector<ConfigEntry*>& entries, QMenu* menu,
                                   TMenuItemClick handler, int imageIndex);
    void FillToolsMenu(TZqFileToolManager& manager, QMenu* menu, TMenuItemClick handler,
                       int defaultImageIndex);
    void MMenuItem_RunToolClick();
    void UpdateToolsMenuEnabled();
    bool IsToolEnabled(int toolIndex) const;
    void MMenuItem_ToolClick(QAction* sender);
    void MMenuItem_RescanToolsClick();
    void RunToolOnSelectedFiles(int toolIndex);
    // Button action "runtool": item itemIndex of a tool file (a bare name is
    // taken from the Tools folder) on file, or on the selection when file is empty.
    // False, with a status text and an error beep, when the tool file or the
    // item is missing.
    bool RunCustomToolFile(const QString& toolFileName, const QString& file, int itemIndex);
    // Runs one tool with the variables of file's data file and "%QUANTITY%".
    void RunToolItemOnFile(const TZqFileTool& tool, const QString& file, int itemIndex,
                           const std::string& toolFileText);
    // Button action "runapp": a program and its argument template run as a tool.
    void RunCommandLineAsTool(const QString& program, const QString& arguments, int windowState,
                              const QString& file);
    int InternalToolHook(const std::string& operation, const std::string& program,
                         const std::string& arguments);
    // The tools of the Tools menu.
    TZqFileToolManager ToolManager;

    // ---- looks at the drives off the window's thread (TMainForm_drives.cpp) ----
    // The recordings and media drives are looked at on workers: one that does
    // not answer within DriveLookBoundMs is said in the status bar, and what
    // waited for it follows once it answers.
    std::unique_ptr<ZqDriveLook> Drives;
    static constexpr int DriveLookBoundMs = 300;
    void SayDriveDoesNotAnswer(const QString& text, const QString& path);
    // Makes a folder the options name (media, recordings) where it is
    // missing; one on a drive that does not answer is made once it does,
    // and the folder tree and strip then catch up.
    void EnsureOptionFolder(const std::string& folder, const QString& notAnswering);
    // Runs work (calls on the media drive at path) on a worker, then done on
    // this thread: at once when the drive answers within the bound, else
    // once it answers, "The media folder does not answer: <path>" said
    // meanwhile. Jobs on one drive run in the order asked and none is dropped
    // for a later one. True when done has already run. waitMs, when not
    // negative, replaces the bound (0: a job known to wait is not waited for).
    bool OnMediaDrive(const std::string& path, std::function<void()> work, std::function<void()> done,
                      int waitMs = -1);
    unsigned MediaDriveJobs = 0;
    // Jobs whose drive has not answered yet, by number: their paths.
    std::map<unsigned, std::string> MediaJobsWaiting;
    // At the end: what still waits for its drive goes to the operations log.
    void LogMediaJobsNotDone();
    // The window's part of a saved take once its drive has answered.
    void RecordingSavedOnDrive(const QString& file, const ZqDriveLook::Path& found, int infoFileError);
    // Asks file's drive on a worker whether file is there, and read (run on
    // that worker too) what goes with it; then runs once it answers, when
    // file is there. A later look of the same purpose replaces one that waits.
    // "Saved: " and the file's size, which its drive says on a worker.
    void SaySaved(const QString& file);
    // Says before, file's size and after; with only before and after while its drive does not answer.
    void SayWithSize(const QString& file, const QString& before, const QString& after,
                     std::function<void(const QString&)> say);
    // Removes file off the window's thread when it is the empty file that reserved its name.
    static void DropEmptyReservation(const QString& file);
    void OnRecordingsDrive(const QString& file, const std::string& purpose, std::function<void()> read,
                           std::function<void()> then);

    // ---- media file viewer and file notes (TMainForm_viewer.cpp) ----
    // Makes path the viewed file; a video starts playing with play. The file
    // is looked at off this thread first (see Drives).
    void OpenMediaFile(const QString& path, bool play);
    // What the viewer reads of a file and its companions before it shows it,
    // read on a worker.
    struct ViewerFileRead {
        ZqDriveLook::Path found;
        // Something at all is at the name (a dangling link too).
        bool anythingThere = false;
        TFieldFile data;
        ZqCompanionFile::Read notesRead = ZqCompanionFile::Read::Missing;
        std::string notes;
        QString size;
        QString info;
        bool hasThumbnail = false;
        bool placeholderThere = false;
        static ViewerFileRead Of(const std::string& file, const std::string& placeholder);
    };
    // Reads file for the viewer off this thread, then runs then here (see Drives).
    bool LookAtViewerFile(const std::string& file, const std::string& purpose,
                          std::function<void(const ViewerFileRead&)> then);
    void OpenMediaFileOnDrive(const QString& path, bool play, const ViewerFileRead& read);
    void LoadImageFile(const QString& path, const ViewerFileRead& read);
    void LoadVideoFile(const QString& path, bool play, const ViewerFileRead& read);
    // Makes the viewed clip's thumbnail from the player once it has opened it.
    void CaptureVideoThumbnailDelayed();
    QString GetFileInfoText(const QString& path) const;
    void ShowFileInfoText();
    void BlankViewer();
    void ClearMediaViewer();
    void ClearViewerAndRefresh();
    void SetImageChanged(bool changed);
    void CropImageToSelection();
    void SaveEditedImage();
    // Writes the edited notes beside the viewed file; false when that failed
    // (reported, the notes stay edited and are kept in UnsavedNotes until a
    // save succeeds, whichever file is viewed meanwhile).
    bool SaveNotes();
    void LoadNotes(const QString& path);
    // Shows notes read for path (empty: none), or the text typed for them and not saved yet.
    void ShowNotes(const QString& path, ZqCompanionFile::Read read, const std::string& text);
    ZqUnsavedNotes UnsavedNotes;
    // Writes the notes off the window's thread: a drive that does not answer
    // costs a save at most NotesSaveWaitMs from when the write began, then
    // the notes are kept.
    std::unique_ptr<ZqNotesSaver> NotesSaver;
    static constexpr int DefaultNotesSaveWaitMs = 400;
    int NotesSaveWaitMs = DefaultNotesSaveWaitMs;
    static constexpr int ShutdownNotesWaitMs = 1000;
    // Notes past their wait are being saved while their drive shows progress
    // (NotesDriveProgress); it does not answer once that stood still for
    // NotesDriveSilentMs. Watched every NotesDriveWatchMs while a write is out.
    static constexpr int DefaultNotesDriveSilentMs = 3000;
    int NotesDriveSilentMs = DefaultNotesDriveSilentMs;
    static constexpr int NotesDriveWatchMs = 250;
    std::function<std::optional<std::uint64_t>(const std::string& path)> NotesDriveProgress;
    void WatchNotesDrives();
    // The status bar, a beep (once per file) and the log say that the notes
    // of target could not be saved, and why.
    void ReportUnsavedNotes(const std::string& target, const std::string& why);
    // Starts saving the kept notes of files other than the viewed one, unless
    // the last such try is still out; what it did is applied on its return.
    void RetryUnsavedNotes();
    void UnsavedNotesRetried(const ZqUnsavedNotes::Retried& retried);
    // The notes caption (and, with toStatus, the status bar) says which notes are kept unsaved.
    void ShowUnsavedNotes(bool toStatus);
    // At the end: what still could not be saved goes to the operations log.
    void LogUnsavedNotes();
    // Saves the viewed file's data file when modified; false when it could not be written.
    bool SaveCurrentInfoFile();
    // The image view's and player's fit from the resizing option's item.
    void ApplyViewerPictureFit(int resizingIndex);
    void ButtonSaveImageChangesClick();
    void MenuItem_CropImageClick();
    void RichEditMediaFileNotesChange();

    // ---- video player with markers (TMainForm_player.cpp) ----
    void PlaySelection();
    void StopPlayback();
    void RewindToMarker();
    void ForwardToMarker();
    void SeekPlayerFrame(int frame);
    void ResetPlayer();
    void LoadMarksFromDat();
    void OnPlayerFileOpened();
    int SelectedFrameCount() const;
    bool HasFrameSelection() const;
    bool IsPositionInSelection() const;
    void UpdateSelectionDisplay();
    void UpdateDurationLabel();
    void SyncTrackbarToPlayer();
    void LoadDeinterlaceFlag();
    void ApplyPlaybackDeinterlace();
    // Plays a recording (empty: the last one) in the live video component,
    // between its stored markers.
    void PreviewLastRecording(const QString& path);
    void PlayLastRecording(const QString& file, const TFieldFile& stored);
    void OnPlayerEnded();
    // End of the live component's playing.
    void VideoGrabberPlayerEndOfStream();
    double PlayerFps() const;
    int MsToFrame(int ms) const;
    int FrameToMs(int frame) const;
    int UiFrameToPlayerFrame(int n) const;
    int PlayerFrameToUiFrame(int n) const;
    // The marker fields as player frames, and the de-interlacing check box,
    // as the Tools menu hands them to tools.
    int PlayerStartMarkerFrame() const;
    int PlayerEndMarkerFrame() const;
    bool PlaybackDeinterlaceChecked() const;
    void ButtonMoviePlayClick();
    void ButtonMovieStopClick();
    void ButtonRewindClick();
    void ButtonFFClick();
    void ButtonStartFrameClick();
    void ButtonEndFrameClick();
    void SpinEditStartFrameChange();
    void SpinEditEndFrameChange();
    void VideoGrabberPlayerPlayerOpened();
    void VideoGrabberPlayerPlayerUpdateTrackbarPosition(qint64 frame);
    void TrackBarVideoPlayerChange();
    void VideoGrabberPlayerPlayerEndOfStream();
    void VideoProcessingPlaybackOptionsChange();
    void ButtonVideoPlayerSnapshotClick();
    void VideoGrabberPlayerFrameCaptureCompleted(const QString& file, bool ok);
    void PageControlMainResize();

    // ---- button bars and their actions (TMainForm_buttons.cpp) ----
    // The operator bar's panels and the camera panel, below the live picture.
    void BuildOperatorButtonPanels(QBoxLayout* layout);
    void SetupOperatorButtons();
    void RebuildOperatorButtons();
    void ClearOperatorButtons();
    void LayoutOperatorButtons();
    void UpdateOperatorButtons();
    // Both bars: the subject window's, then the operator's.
    void RefreshOperatorButtons();
    void PanelOperatorButtonsResize();
    void CheckButtonVisibilityCallback(const TFieldFile& line, bool& visible, bool& enabled);
    void CheckOperatorButtonVisibility(const TFieldFile& line, bool& visible, bool& enabled);
    int TriggerButtonActionCallback(const std::string& line, unsigned code, bool flag);
    bool ExecuteButtonAction(const std::string& line, unsigned code, bool flag);
    void RebuildSubjectButtonBar();
    void SetSubjectButtonsEnabled(bool on);

    // ---- camera control (TMainForm_camera.cpp) ----
    bool IsOrbitCamera() const;
    bool CameraPanTilt(int dx, int dy, bool relative);
    bool CameraZoom(int zoom, bool relative);
    void ShowCameraControlDialog();
    void ButtonCamControl_ShowControls();
    void ButtonCamControl_PanLeftClick();
    void ButtonCamControl_PanRightClick();
    void ButtonCamControl_TiltUpClick();
    void ButtonCamControl_TiltDownClick();
    void ButtonCamControl_GoOriginClick();
    void ButtonCamControl_ZoomInClick();
    void ButtonCamControl_ZoomOutClick();
    void ButtonCamControl_Zoom100Click();

    // ---- entry points of later work (stubs until it arrives) ----
    // Media library: the trash folder (empty: the desktop's trash) and moving
    // a file with its companions (an empty folder: to the trash).
    std::string GetTrashFolder() const;
    // Off this thread: then runs here once the drive has done it, with whether it was.
    void MoveOrDeleteFileWithCompanions(const QString& file, const QString& folder,
                                        std::function<void(bool)> then);
    void WriteUpdaterRedirectFile(const std::string& appName, const std::string& programFolder);
    void DetachFolderChangeNotifier();
    void FitThumbnailSize();
    void GoToFile(const QString& file, bool showViewer, bool play);
    // GoToFile's two halves: the folder and the item, then the viewer.
    void ShowFileInStrip(const QString& file);
    void OpenFileFromStrip(const QString& file, bool showViewer, bool play);
    void TimerRefreshFilePanelTimer();
    void TimerDelayedSelectionTimer();
    void TimerReloadResizedThumbnailsTimer();

    // ---- media browser and file operations (TMainForm_browser.cpp) ----
    ThumbnailFileStrip* GetFileStrip() const { return FileStrip.get(); }
    // The selected thumbnails' paths in the strip's order; returns their count.
    int GetSelectedFileNames(std::vector<std::string>& files) const;
    void SelectFolder(const std::string& folder);
    void ReloadCurrentFolder();
    // Set by the program's start: the first folder is listed after the
    // window's first paint, so a big folder does not hold the window back.
    bool DeferFolderFillUntilPainted = false;
    void RequestFilePanelRefresh();
    void RefreshFilePanel();
    void RefreshFilePanelNow();
    void OnMediaFileSaved(const QString& file);
    void ReloadCurrentFileIfChanged();
    void ReloadSelectedFile();
    void SortThumbnails(bool keepSelection);
    int CompareThumbnailsByName(int a, int b) const;
    int CompareThumbnailsByAge(int a, int b) const;
    void ReloadAllThumbnails();
    void ShowHoverFileName(const QString& path);
    void RequestDelayedSelection(int index);
    void OpenThumbnail(int index, bool showViewer, bool play);
    void SelectAndOpenFile(const QString& file);
    void ShowThumbnailContextMenu();
    void CreateSubFolder();
    void CopyCurrentPathToClipboard();
    void CopySelectedPathsToClipboard();
    void OpenFileExternally(const QString& file);
    void BrowseTopFolder();
    void RerootFolderTree(const QString& topFolder);
    void SelectFolderInTree(const QString& folder);
    void EnableAndRefreshFolderTree();
    void AttachFolderChangeNotifier();
    void TrashSelectedFiles();
    void MoveSelectedFiles(const std::string& target);
    void RenameSelectedFile();
    // The rename of the files asked for, one after the other: each name is
    // asked for, then tried on the drive; a taken name is asked for again.
    std::deque<std::string> RenameQueue;
    bool RenameWaiting = false;
    std::string RenameLastNewName;
    void RenameNextFile();
    void AskRenameOf(const std::string& path);
    // A folder renamed in the tree (never onto a name that exists).
    void RenameFolder(const std::string& from, const std::string& to);
    // Files dropped on a folder of the tree, copied or moved with their companions.
    void DropFilesOnFolder(bool move, const std::string& destination, const std::vector<std::string>& files);
    // The drag of the strip's selection out of the window, companions along.
    void StartDragFromStrip();
    // The bound of a job on files (OnMediaDrive's waitMs).
    int NotesWaitMs(const std::vector<std::string>& files) const;
    void ExploreCurrentFolder();
    void RefreshFolderTree();
    // Companions follow a copy, move or delete of files in the folder tree;
    // kind is "copy", "move" or "delete" (to the trash).
    void JamShellTreeOperation(const QString& kind, const std::string& destination,
                               const std::vector<std::string>& files);
    void JamShellTreeChange();
    void JamShellChangeNotifierChange();
    void acSplitterPanelLeftResize();
    void ImageEnMViewMouseMove(QMouseEvent* event);
    void ImageEnMViewImageSelect(int index);
    void ImageEnMViewDblClick();
    void RunMediaFileAction(int index, int action);
    void ImageEnMViewMouseDown(QMouseEvent* event);
    bool ImageEnMViewKeyDown(QKeyEvent* event);
    void MMenuItem_SortAlphaClick();
    void MMenuItem_SortAgeClick();
    void MMenuItem_RefreshThumbnailsClick();
    void MMenuItem_CreateFolderHereClick();
    void MMenuItem_SelectNewTopDirClick();
    void MMenuItem_ExploreAtMediaDirectoryClick();
    void PopupMenuItem_RenameClick();
    void FileDropperTopMediaFolderDrop(const QString& name);
    // Asks for a file's new name; empty when cancelled. Unset: the save dialog (tests set it).
    std::function<QString(const QString& folder, const QString& name, const QString& extension)>
        AskRenameTarget;
    // Subject window (secondary display).
    // The subject-window half of ShowCaptureAlert: at SecondaryTimerPosition 1
    // the top label, at 2 the bottom one; with the giant timer on, the label
    // gets text and the giant timer second (shown), else the label gets the
    // whole alert and the giant timer is hidden. resetColour puts the label's
    // option font colour back.
    void MirrorCaptureAlert(const QString& text, const QString& second, const QString& whole,
                            bool resetColour);
    // The subject-window half of SetAlertRecordingColour (red label).
    void MirrorAlertRecordingColour();
    // Empties (hides) the subject window's giant timer when it is visible.
    void ClearSubjectGiantTimer();

    // ---- capture session (TMainForm_capture.cpp) ----
    bool ShouldBeConnected() const;
    void ConnectOrDisconnectToVideoAsNeeded();
    void DoConnect();
    void DoDisConnect();
    void ConnectVideo();
    void DisconnectVideo();
    void StartRecording(bool timed);
    void StopRecording();
    void ToggleRecording();
    void AbortRecordingFromGrabEvent();
    void ResetAfterRecording(bool full);
    double GetCaptureFrameRate() const;
    void UpdateRecordButton();
    void UpdatePreviewPanel(bool connected, bool recording);
    void ShowCaptureAlert(const QString& text, const QString& secondText, bool toStatusBar,
                          bool resetColours);
    void SetAlertRecordingColour();
    void RememberComboTexts();
    void PlaySnapshotSound();
    void PlayRecordingSound();
    QString GetFileIdentifier() const;
    QString GetVideoFileNameTemplate() const;
    QString GetStillFileNameTemplate() const;
    QString GetVideoSnapshotFileNameTemplate() const;
    unsigned NextRecordingNumber(bool increment);
    void OnRecordingSaved(const QString& file);
    // What the options ask to show of a saved recording, after the save.
    void ShowSavedRecording(const QString& file);
    // Repairs and reports the takes a crash interrupted (once, at start-up),
    // on a worker, with its progress in the status bar.
    void RecoverInterruptedRecordings();
    // Waits (bounded, in the event loop) until that repair has reported.
    bool WaitForTakeRecovery(int timeoutMs);
    std::unique_ptr<InterruptedTakesRecovery> TakeRecovery;
    // Where the notes of the takes being recorded are kept.
    std::string RecordingJournalFolder() const { return ConfigFolder + "RecordingJournal/"; }
    void SetLastRecordingFile(const QString& file);
    void SetLastSnapshotFile(const QString& file);
    void SetDefaultGrabberRecordingOptions();
    void Button_RecordToggleClick();
    void TimerEverySecondTimer();
    void TimerPreRecordCountdownTimer();
    void OnLiveVideoTabShown();
    // Events of VideoGrabber.
    void VideoGrabberPreviewStarted();
    void VideoGrabberPreviewStartFailed(const QString& why);
    void VideoGrabberTakeWaitsForDrive(const QString& file, qint64 heldMs);
    void VideoGrabberRecordingReadyToStart();
    void VideoGrabberRecordingStarted(const QString& file);
    void VideoGrabberRecordingCompleted(const QString& file, bool success);
    void VideoGrabberDiskFull();
    void VideoGrabberRawVideoSample(int64_t sampleTime);
    void VideoGrabberReencodingStarted(const QString& source, const QString& destination);
    void VideoGrabberReencodingProgress(int percent);
    void VideoGrabberReencodingCompleted(const QString& source, const QString& destination, bool success);

    // ---- timed recordings and the data file (TMainForm_timed.cpp) ----
    void PreRecordCountdownTick();
    // Hands the data file of a take just saved (its name + ".dat") to the
    // drive's worker, which also looks at the take's size; always true.
    bool WriteRecordingInfoFile(const QString& file);
    // What the data file of a take just saved is to hold.
    RecordingInfoFile::Values RecordingInfoValues() const;
    int GetMarkerStartBiasMs() const;
    int GetMarkerEndBiasMs() const;

    // ---- snapshots and bursts (TMainForm_snapshots.cpp) ----
    void TakeVideoSnapshot(bool deviceBurstStart);
    void TakeVideoSnapshotBurst(int count, int intervalOverride);
    void StopSnapshotBurst();
    void OnBurstImageCaptured();
    void UpdateBurstButton();
    void TakePlayerSnapshot();
    // Stills from the player still being written, each at the empty file
    // that reserved its name.
    QSet<QString> PlayerStillsWriting;
    // Written on the engine's worker; said once on the disk.
    void CreateVideoThumbnailFromPlayer();
    void Button_TakeSnapshotClick();
    void Button_TakeSnapshotBurstClick();
    void TimerDelayedStillCaptureTimer();
    void VideoGrabberFrameCaptureCompleted(const QString& file, bool success);

    // ---- secondary display and subject window (TMainForm_secondary.cpp) ----
    // Binds the subject window, the picker and the secondary-display controls.
    void SetupSecondaryDisplay();
    // At shut-down: replay ended, subject window hidden, pointer restored.
    void ShutdownSecondaryDisplay();
    void CheckBoxShowSecondaryDisplayClick();
    void ComboBoxSecondaryPositionChange();
    void TabSheetSecondaryVideoShow();
    void VideoGrabberKeyPress(int videoWindow, int key);
    void VideoGrabberSecondaryPlayerPlayerEndOfStream(bool ok);
    void ComboBoxTextOverlayChange();
    void ToggleSecondaryDisplay();
    bool IsSecondaryDisplayShown() const;
    bool SecondaryDisplayChecked() const;
    bool IsSecondaryDisplayActive() const;
    void AvoidSecondaryOnMainMonitor();
    void FillMonitorList();
    // A monitor came or went: the list follows, and a subject window whose
    // monitor went away hides and comes back with it.
    void MonitorsChanged();
    void UpdateSecondaryDisplay();
    void PlaceSecondaryDisplay();
    void ApplySecondaryAspect();
    void AvoidFullScreenOnMainMonitor();
    void ShowSubjectWindow(bool show);
    // False when there is no monitor to place it on (none chosen, or gone).
    bool PlaceSubjectWindow();
    void PlaceSubjectVideoWindow();
    void ReparentVideoWindows();
    void UpdateMainFormForSecondary();
    void ShowMouseCursor(bool show);
    void UpdateOverlayColours(bool hideVideo);
    void HideSubjectVideo();
    void UpdateTransparentDual();
    void ForceDualDisplayOnTop();
    void RefreshOverlayTexts();
    void ApplyOverlayFonts();
    void UpdateSecondaryTimerPosition();
    void CopyDualDisplaySettingsToSecondaryPlayer();
    void PreviewLastRecordingOnSecondary(const QString& file);
    void ReplayOnSecondary(const QString& recording, const TReplayRange& range);
    void EndSecondaryPreview(bool reshow);
    // Options hooks: background picture, texts and layout, button size.
    void ApplySubjectBackground();
    void RefreshSubjectWindow();
    void SetSubjectButtonSize(int width, int height, int margin);
    // The monitor chosen for the secondary display is the main window's.
    bool SubjectMonitorIsMainMonitor() const;
    // The subject window really lies on the main window's monitor (whatever
    // was chosen), so Esc must give the operator their monitor back.
    bool SubjectWindowIsOnMainMonitor() const;
    // The monitor the operator or the settings chose, connected or not; -1 for none.
    int WantedSubjectMonitor() const;
    // Without a choice (a first start), a monitor other than the main window's.
    void ChooseSubjectMonitorIfNone();
    bool SubjectWindowCoversMainWindow() const;
    // The subject window just shown takes the keyboard only over the operator's window.
    void GiveSubjectWindowTheKeyboard();
    void MainWindowFirstActivated();
    bool SubjectKeyboardAwaitsMainWindow = false;
    // The replay player, created on first use (by SecondaryPlayerFactory when set).
    orvanta::capture::CaptureEngine* SecondaryPlayer();
    std::function<orvanta::capture::CaptureEngine*(QObject* parent)> SecondaryPlayerFactory;
    orvanta::capture::CaptureEngine* VideoGrabberSecondaryPlayer = nullptr;
    QWidget* PanelVideoGrabberSecondaryPlayer = nullptr;
    // The main window was hidden because the subject window shares its monitor.
    bool MainHiddenForSecondary = false;
    bool MouseCursorShown = true;
    // The monitor last chosen for the subject, kept while that monitor is
    // away so that it is chosen again when it comes back; -1 for none.
    int SubjectMonitorWanted = -1;

    // ---- folders, names and files ----
    std::string ProgramFolder; // with a trailing '/'
    std::string ConfigFolder;  // with a trailing '/'
    std::string SavedConfigurationsFolder;
    std::string ToolsFolder;
    std::string ButtonImagesFolder;
    std::string BackgroundsFolder;
    std::string AppNameString;
    QString AppName;
    bool PortableMode = false;
    bool InitializeDone = false;
    bool Initialized = false;
    std::string CurrentFolder;
    std::string MediaFilePatterns;
    bool LoadingSettings = false;
    bool ExitRequested = false;
    bool SessionEnding = false;
    bool FormShownOnce = false;
    std::string TopMediaFolder;
    std::string TempFolder;
    std::string NewRecordingsFolder;
    std::string CurrentRecordingFile;
    std::string VideoPlaceholderImage;

    // ---- capture state ----
    bool PreviewConnected = false;
    bool IsRecording = false;
    bool RecordingStarting = false;
    bool TimedRecording = false;
    bool RecordingStopping = false;
    bool SnapshotInProgress = false;
    bool OperatorPreviewActive = false;
    bool RecordingAborted = false;
    bool ThumbnailPending = false;
    bool AbortInProgress = false;
    int SecondTickCounter = 0;
    QString CurrentAlertText;
    std::string CountdownText;
    int LastShownWholeSeconds = 0;
    // Files this session named (recordings and their pre-allocations): the
    // completion handler deletes nothing else.
    QStringList SessionRecordingFiles;
    // A stop was requested and the engine has not reported the file yet.
    bool AwaitingRecordingCompletion = false;
    // The take that flag waits for.
    std::string AwaitedRecordingFile;
    // Changed by each start, stop and abort (see RecordingSession).
    unsigned RecordingStartId = 0;
    // The disk filled up during the current recording and stopped it.
    bool StoppedByFullDisk = false;
    // How long a recording start waits for the camera, in two steps.
    int CameraFirstWaitMs = 500;
    int CameraSecondWaitMs = 1000;
    // How long a start waits for a recordings drive that shows no progress;
    // one that works (RecordingsDriveProgress moves) is waited for longer.
    int DriveWaitMs = 4000;
    std::function<std::optional<std::uint64_t>(const std::string& path)> RecordingsDriveProgress;
    // The options dialog's capture settings.
    CaptureOptionValues CaptureOptions() const;
    // Processes events until done() or the time-out; false on time-out.
    bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs);
    bool ApplyingFolderOptions = false;
    bool FolderFillDeferred = false;
    void PointStripAtCurrentFolder();
    // Every listing of the strip's folder runs on ListingWorker and reaches
    // the strip in turns of its own: a few changes merged at once, anything
    // bigger filled in steps. A newer listing makes an older one's result stale.
    void ReloadFolderIntoStrip(bool clearViewerWithoutSelection);
    void ReloadFolderIntoStripInBackground();
    void ListFolderIntoStrip(bool refresh, bool clearViewerWithoutSelection);
    void ContinueFolderFill();
    void FinishFolderFill(bool clearViewerWithoutSelection);
    void FinishRefresh(bool changed);
    void FinishListing();
    // Selects path in the strip, or once the listing on the way is in.
    void SelectFileInStrip(const std::string& path);
    // Waits (bounded) until the strip shows its folder's listing; false on time-out.
    bool WaitForFolderListing(int timeoutMs = 10000);
    // Waits (bounded) until the viewer's picture is read; false on time-out.
    bool WaitForViewerPicture(int timeoutMs = 10000);
    ZqListingWorker* ListingWorker = nullptr;
    // A listing was asked for and its items are not all in the strip yet.
    bool FolderScanPending = false;
    // A refresh asked for meanwhile: the folder is listed again after.
    bool RefreshAfterFolderScan = false;
    // How the listing on the way is taken.
    bool ListingIsRefresh = false;
    bool ListingClearsViewer = false;
    bool SortAfterListing = true;
    // The viewer's file when the listing was asked for: a file opened since
    // is not cleared by it.
    std::string ViewerFileAtListing;
    std::string SelectAfterListing;
    // Ends the listing worker: waits for a listing at most waitMs when not
    // negative (one still running then is let go, its result unused).
    void FinishFolderScanThread(int waitMs = -1);
    int ShutdownListingWaitMs = 2000;
    // The starting folder is yet to be listed (after the first paint).
    bool StartingFolderFillAhead() const;

    // ---- viewer state ----
    std::string CurrentFile;
    TFieldFile CurrentInfoFile;
    int HoverThumbnailIndex = -1;
    QString PlayerFile;
    QString ImageInfoText;
    bool ImageChanged = false;
    QString LastRecordingFile;
    QString LastCapturedFile;
    bool SecondaryFullScreen = false;
    bool OptionsApplicable = false;
    bool NotesDirty = false;
    int PendingSelectionIndex = -1;
    qint64 LastDoubleClickClock = 0;

    // ---- further state ----
    int BurstTotal = 0;
    int BurstRemaining = 0;
    bool TimerBurst = false;
    int CurrentPlayerFrame = -1;
    int PlayerFrameCount = 0;
    double PlayerDuration = 0;
    double PlayerFrameRate = 1.0;
    bool PlayRangeActive = false;
    bool PlayerOpening = false;
    int MaxFileSizeMB = 0;
    int WarningFileSizeMB = 0;
    int DroppedFrames = 0;
    int DeliveredFrames = 0;
    int64_t LastSampleTime = 0;
    int64_t MarkStartTime = 0;
    int64_t MarkEndTime = 0;
    double CaptureFrameRate = 0;
    bool TimedRealPhase = false;
    int CountdownTicks = 0;
    int NiceCountdownStart = 0;
    double CountdownRatio = 0;
    int PreRollIntervalMs = 250;
    int RecordingTickIntervalMs = 250;
    int CountdownDisplayMode = 0;
    int ShowTimerWhenRemaining = 0;
    bool BeepOnRealRecord = false;
    int64_t TimedStartClock = 0;
    int64_t TimedEndClock = 0;
    int64_t TimedStopClock = 0;
    bool PostBufferPhase = false;
    int SecondaryTimerPosition = 0;
    bool LoadingMarks = false;
    // The player reported its clip opened (cleared by every open and reset).
    bool PlayerIsOpen = false;
    // The live component plays the last recording.
    bool LastRecordingPreviewActive = false;
    // Whether Ctrl is held; tests replace it.
    std::function<bool()> CtrlKeyHeld;
    int Quantity = 0;
    QString LastManuallySetVideoDevice;
    QString LastManuallySetVideoFormat;
    QString LastManuallySetAudioDevice;
    QString LastManuallySetAudioFormat;
    std::string InitialDefaultConfigFile;

    // ---- components ----
    QMenu* MMenuFile = nullptr;
    QMenu* MMenuView = nullptr;
    QMenu* MMenuItem_RunTool = nullptr;
    QMenu* MMenuItem_Configurations = nullptr;
    QMenu* MMenuHelp = nullptr;
    QAction* MMenuItem_SelectNewTopDir = nullptr;
    QAction* MMenuItem_CreateFolderHere = nullptr;
    QAction* MMenuItem_ExploreAtMediaDirectory = nullptr;
    QAction* MMenuItem_RefreshThumbnails = nullptr;
    QAction* MMenuItem_Exit = nullptr;
    QAction* MMenuItem_ViewOptions = nullptr;
    QAction* MMenuItem_ViewRecording = nullptr;
    QAction* MMenuItem_SortAlpha = nullptr;
    QAction* MMenuItem_SortAge = nullptr;
    QAction* AOItemsFlag = nullptr;
    QAction* MMenuItem_RescanTools = nullptr;
    QAction* MMenuItem_ManageToolFiles = nullptr;
    QAction* MMenuItem_ConfigurationsSaveAs = nullptr;
    QAction* MMenuItem_ManageConfigFiles = nullptr;
    QAction* MMenuItem_Contents = nullptr;
    QAction* MMenuItem_VisitWebsite = nullptr;
    QAction* MMenuItem_Forum = nullptr;
    QAction* MMenuItem_CheckForUpdates = nullptr;
    QMenu* PopupMenuTray = nullptr;
    QAction* PopMenuItem_Restorefromtray = nullptr;
    QTabWidget* PageControlMain = nullptr;
    QWidget* TabSheetMediaFileViewer = nullptr;
    QTabWidget* PageControlMediaFile = nullptr;
    QWidget* TabSheetMFile_Image = nullptr;
    QWidget* TabSheetMFile_Video = nullptr;
    QWidget* TabSheetLiveVideo = nullptr;
    QWidget* TabSheetSecondaryVideo = nullptr;
    QWidget* TabSheetProjectOptions = nullptr;
    QWidget* TabSheetSecondaryPlayer = nullptr;
    ZqStatusPanel* StatusBarPanel0 = nullptr;
    ZqStatusLine StatusLine{[this](const QString& text) {
        if (StatusBarPanel0)
            StatusBarPanel0->setText(text);
    }};
    // Controls that hold the operator's identifier and overlay texts, the
    // secondary-display choice and the file notes: they exist from the start so
    // that their stored values survive a save.
    QWidget* PanelLiveIdentifier = nullptr;
    QComboBox* ComboBoxLiveIdentifier = nullptr;
    QComboBox* ComboBoxQuickIdentifier = nullptr;
    QComboBox* ComboBoxPromptIdentifier = nullptr;
    QComboBox* ComboBoxTextOverlayProject = nullptr;
    QCheckBox* CheckBoxShowSecondaryDisplay = nullptr;
    QComboBox* ComboBoxSecondaryMonitorId = nullptr;
    QWidget* PanelMediaFileNotes = nullptr;
    QLabel* LabelMediaFileNotes = nullptr;
    QPlainTextEdit* RichEditMediaFileNotes = nullptr;
    std::unique_ptr<ThumbnailFileStrip> FileStrip;
    ThumbnailView* ImageEnMView = nullptr;
    QTreeView* JamShellTree = nullptr;
    ZqFolderTreeModel* JamShellTreeModel = nullptr;
    ZqFolderChangeNotifier* JamShellChangeNotifier = nullptr;
    ZqPathEdit* JamPathEditTopMediaFolderMain = nullptr;
    QMenu* PopupMenuThumbnail = nullptr;
    QWidget* acSplitterPanelLeft = nullptr;
    // The operator bar (outer panel, row panel) and the camera panel.
    QWidget* PanelOperatorButtons = nullptr;
    QWidget* PanelOperatorButtonsInner = nullptr;
    QWidget* PanelCameraControls = nullptr;
    // The viewer's pages.
    ZqImageView* ImageEnView_File = nullptr;
    QMenu* PopupMenuImage = nullptr;
    QAction* MenuItem_CropImage = nullptr;
    QPushButton* ButtonImageVideLoadPlay = nullptr;
    QLabel* LabelImageViewerInfo = nullptr;
    QPushButton* ButtonSaveImageChanges = nullptr;
    // Where the keyboard was before it reached ButtonSaveImageChanges.
    QPointer<QWidget> FocusBeforeSaveImage;
    QWidget* PanelVideoPlayerButtons = nullptr;
    ZqTrackBar* TrackBarVideoPlayer = nullptr;
    QToolButton* ButtonMoviePlay = nullptr;
    QToolButton* ButtonMovieStop = nullptr;
    QToolButton* ButtonRewind = nullptr;
    QToolButton* ButtonFF = nullptr;
    QPushButton* ButtonVideoPlayerSnapshot = nullptr;
    QLabel* LabelVideoFileInfo = nullptr;
    QWidget* PanelPlaybackProcessing = nullptr;
    QCheckBox* CheckBoxDeInterlacePlayback = nullptr;
    QWidget* PanelStartEndMarkers = nullptr;
    QSpinBox* SpinEditStartFrame = nullptr;
    QSpinBox* SpinEditEndFrame = nullptr;
    QPushButton* ButtonStartFrame = nullptr;
    QPushButton* ButtonEndFrame = nullptr;
    QTimer* TimerEverySecond = nullptr;
    QTimer* TimerPreRecordCountdown = nullptr;
    QTimer* TimerDelayedStillCapture = nullptr;
    QTimer* TimerRefreshFilePanel = nullptr;
    QTimer* TimerDelayedSelection = nullptr;
    QTimer* TimerReloadResizedThumbnails = nullptr;
    // The camera and the viewer's player (both owned by the main window).
    orvanta::capture::CaptureEngine* VideoGrabber = nullptr;
    orvanta::capture::CaptureEngine* VideoGrabberPlayer = nullptr;
    // The Live Camera Video page.
    QWidget* PanelVideo = nullptr;
    QLabel* PanelVideoCaption = nullptr;
    QLabel* LabelCaptureAlerts = nullptr;
    QLabel* LabelLiveVideoHeader = nullptr;
    QWidget* PanelMainVuMeters = nullptr;
    orvanta::capture::AudioLevelMeter* PanelVuLeft = nullptr;
    orvanta::capture::AudioLevelMeter* PanelVuRight = nullptr;
    QPushButton* Button_RecordToggle = nullptr;
    QPushButton* Button_TakeSnapshot = nullptr;
    QPushButton* Button_TakeSnapshotBurst = nullptr;

    // The operations log, shown on the options dialog's log page.
    TZQtlog_Memo OperationsLog;

    // The desktop services (tray icon, hot keys, autostart, sounds, ...).
    ZqPlatformServices Platform;
    TZqButtonVector OperatorButtons;
    // The file the settings store reads and writes (normally the settings file).
    std::string SettingsStoreFile;

Q_SIGNALS:
    // The player was closed: whoever waits for it stops waiting.
    void PlayerClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildUi();
    void BuildViewerPages();
    void BuildPlayerPanel(QWidget* page);
    bool CtrlHeld() const;
    // The player opens a clip on its own threads; what was asked of the clip
    // before that waits here and runs when it has opened, unless the viewer
    // moved on meanwhile.
    struct TPlayerWaiters {
        QString thumbnailOf;
        QString playOf;
        // Set when the play command was decided and its range opened: the
        // position to play from.
        bool playDecided = false;
        int playPosition = 0;
        // A thumbnail being written from the player, reported by no message.
        QString thumbnailWriting;
    } PlayerWaiters;
    // Runs what waited for the player, after it opened file.
    void RunPlayerWaiters(const QString& file);
    // Opens file in the viewer's player, closed to the limits and markers of
    // the clip it had; false (reported) when it cannot be opened.
    bool OpenPlayerOnFile(const QString& file);
    std::string NotesFailureReported;
    std::unique_ptr<ZqProgressWatch> NotesDriveWatch;
    QTimer* TimerNotesDriveWatch = nullptr;
    void BuildMenus();
    void BuildTimers();
    void BuildLiveVideoPage(QVBoxLayout* layout);
    void SavePlayerStill(const std::string& name);
    // The folder new takes and stills go to today, for finding its drive.
    std::string NewRecordingsFolderNow() const;
    // Makes a still's name from the options as they are now; on any thread.
    std::function<std::string(unsigned number, bool reserve)> StillNamer() const;
    void TakeVideoSnapshotNamed(const std::string& base, const std::string& name, bool noneFree,
                                bool deviceBurstStart, bool firstNow);
    void PrepareTimedPreRoll();
    void ClearTimedRecordingValues();
    void CreateCaptureEngine();
    bool FormCloseQuery();
    void FormShow();
    void FormKeyDown(QKeyEvent* event);
    void LoadClickSound();
    void SelectPage(QWidget* page);
    void BuildBrowser(QWidget* treePane, QWidget* thumbnailPane);

    // Tool runs (TMainForm_tools.cpp).
    struct ToolMarkers {
        long start = 0;
        long end = 0;
        bool deinterlace = false;
    };
    // The launcher of every tool run; it notes what the desktop failed to open.
    std::shared_ptr<TZqToolLauncher> ToolLauncher();
    std::shared_ptr<TMainFormToolOpenWatch> ToolOpenWatch;
    // Counts tool runs: only the end of the latest one ends its status text.
    int ToolRunNumber = 0;
    // A list tool starts once its list is written: the temporary folder's
    // drive may not answer.
    void StartToolRun(const TZqFileTool& tool, const std::vector<std::string>& files, const Tstrstrmap& variables);
    // Starts run (true: it ran) and says how it went.
    using ToolStart = std::function<bool(TZqFileToolManager&, const TZqToolOverrideHook&, const TZqToolErrorReporter&)>;
    void RunTool(int run, const ToolStart& start);
    ToolMarkers MenuToolMarkers();

    // ZqShellHost
    QString shellAppName() const override;
    void shellRestoreFromTray() override;
    void shellHideToTray() override;
    void shellForceExit() override;
    bool shellExitRequested() const override;
    void shellShowBalloon(const QString& title, const QString& text, int icon, int timeoutSeconds) override;
    void shellErrorBeep(const QString& reason) override;
    bool shellIsHiddenInTray() const override;
    bool shellIsMinimized() const override;
    int shellHotkey(int slot) const override;
    bool shellShowFormOnImageCapture() const override;
    bool shellShowFormOnVideoCapture() const override;
    bool shellIsRecording() const override;
    bool shellIsVisible() const override;
    void shellTakeSnapshot() override;
    void shellTakeBurst() override;
    void shellSelectLivePage() override;
    void shellProcessPendingEvents() override;
    void shellShowCaptureAlert(const QString& text) override;
    void shellRecordToggle() override;
    void shellMinimizeMainWindow() override;
    void shellStopRecording() override;
    void shellShowLastCapturedFile() override;

    friend class TMainFormOptionsHost;
    friend class TMainFormButtonHost;
    friend class TMainFormRecordingHost;
    std::shared_ptr<TMainFormButtonHost> ButtonHost;
    std::shared_ptr<TZqButtonActionRunner> ButtonActions;
    std::shared_ptr<TMainFormCameraDevice> CameraDevice;
    std::shared_ptr<TZqCameraControl> CameraCommands;
    std::shared_ptr<TMainFormOptionsHost> OptionsHost;
    std::shared_ptr<TOptionsController> OptionsController;

    TMainFormSetup Setup;
    bool Closed = false;
    bool ClosingNow = false;
    bool ShutdownDone = false;
    // The close logged the notes it could not save before it waited for the take.
    bool UnsavedNotesLogged = false;
    bool StartHiddenInTray = false;
    bool StartMinimizedToTaskbar = false;
};
