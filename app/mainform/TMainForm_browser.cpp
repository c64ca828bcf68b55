// The media browser: folder tree, thumbnail strip and the file commands that
// carry companion files along. The rules live in media/; this file binds them
// to the window.
#include "app/mainform/TMainForm.h"

#include "app/options/TOptionsForm.h"
#include "app/settings/ZqPathEdit.h"
#include "app/shell/ZqAfterFirstPaint.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailView.h"
#include "media/ZqBrowserRules.h"
#include "media/ZqFolderTreeModel.h"
#include "media/ZqListingWorker.h"
#include "platform/ZqFileOperations.h"
#include "platform/ZqFolderChangeNotifier.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace {

// Q and S are the pair this file uses to cross between the std::string paths kept by the strip and
// the browser rules and the QString paths that Qt takes.
QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

std::string S(const QString& s)
{
    return ZqPathFromQString(s);
}

// Calls a function for chosen events of a widget.
class EventHook : public QObject {
public:
    // The hook is a QObject child of its target, so Qt deletes it together with the watched widget
    // and the creator need not keep the pointer.
    EventHook(QObject* target, std::function<bool(QEvent*)> hook) : QObject(target), m_hook(std::move(hook))
    {
        // The window's destructor removes these by name before its members go.
        setObjectName(QStringLiteral("orvantaWindowEventHook"));
        target->installEventFilter(this);
    }
    // Returning true ends the event here, before the widget sees it; false lets the widget handle
    // it as usual.
    bool eventFilter(QObject*, QEvent* event) override { return m_hook(event); }

private:
    std::function<bool(QEvent*)> m_hook;
};

// The fallback serves only when the options form or the named combo box does not exist. A combo
// box with nothing chosen gives Qt's -1, so callers must cope with that value too.
int optionIndex(const char* name, int fallback)
{
    auto* combo = OptionsForm ? OptionsForm->findChild<QComboBox*>(QLatin1String(name)) : nullptr;
    return combo ? combo->currentIndex() : fallback;
}

// Gives null when there is no options form or no spin box of that name; callers test it before
// use.
QSpinBox* optionNumber(const char* name)
{
    return OptionsForm ? OptionsForm->findChild<QSpinBox*>(QLatin1String(name)) : nullptr;
}

unsigned optionUnsigned(const char* name, unsigned fallback)
{
    const QSpinBox* spin = optionNumber(name);
    return spin ? unsigned(spin->value()) : fallback;
}

// Works on the path text, so the file need not exist: "/media/day/a.jpg" gives "/media/day". A
// relative path is resolved against the process's working directory.
std::string folderOf(const std::string& path)
{
    std::string folder = S(QFileInfo(Q(path)).absolutePath());
    return folder;
}

// Compares cleaned path text and does not resolve symbolic links. The slash added to the top keeps
// "/media2" from counting as inside "/media", while "/media" itself does count. A top of "/"
// already ends in a slash and gets no second one. An empty top contains nothing.
bool isInsideFolder(const std::string& folder, const std::string& top)
{
    const QString f = QDir::cleanPath(Q(folder));
    const QString t = QDir::cleanPath(Q(top));
    return !t.isEmpty() && (f == t || f.startsWith(t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/')));
}

} // namespace

// ---- building --------------------------------------------------------------

void TMainForm::BuildBrowser(QWidget* treePane, QWidget* thumbnailPane)
{
    // The strip has to exist before SetView hands it the thumbnail view below, and before the
    // view's callbacks can ask it for file names.
    FileStrip = std::make_unique<ThumbnailFileStrip>();
    ListingWorker = new ZqListingWorker(this);

    auto* treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    JamShellTreeModel = new ZqFolderTreeModel(this);
    JamShellTree = new QTreeView(treePane);
    JamShellTree->setObjectName(QStringLiteral("JamShellTree"));
    JamShellTree->setModel(JamShellTreeModel);
    JamShellTree->header()->hide();
    JamShellTree->setDragDropMode(QAbstractItemView::DropOnly);
    JamShellTree->setAcceptDrops(true);
    JamShellTree->setDropIndicatorShown(true);
    JamShellTree->setDefaultDropAction(Qt::MoveAction);
    // The tree stays disabled until EnableAndRefreshFolderTree turns it on.
    JamShellTree->setEnabled(false);
    treeLayout->addWidget(JamShellTree);
    // The selection model is created by setModel, so this connection has to follow it. Setting a
    // model again would bring a new selection model, and this connection would not carry over to
    // it.
    connect(JamShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { JamShellTreeChange(); });
    // With no edit triggers, no click or key starts an in-place edit in the tree; an edit has to
    // be started from code.
    JamShellTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only Qt::MoveAction is passed on as a move; any other drop action reaches DropFilesOnFolder
    // with false. Drops before the window is ready are ignored.
    JamShellTreeModel->OnDropFiles = [this](Qt::DropAction action, const std::string& destination,
                                            const std::vector<std::string>& files) {
        if (IsReady())
            DropFilesOnFolder(action == Qt::MoveAction, destination, files);
    };
    JamShellTreeModel->OnRenameFolder = [this](const std::string& from, const std::string& to) {
        RenameFolder(from, to);
    };

    auto* thumbLayout = new QVBoxLayout(thumbnailPane);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    ImageEnMView = new ThumbnailView(thumbnailPane);
    ImageEnMView->setObjectName(QStringLiteral("ImageEnMView"));
    thumbLayout->addWidget(ImageEnMView);
    FileStrip->SetView(ImageEnMView);
    ImageEnMView->OnMouseDown = [this](QMouseEvent* e) { ImageEnMViewMouseDown(e); };
    ImageEnMView->OnMouseMove = [this](QMouseEvent* e) { ImageEnMViewMouseMove(e); };
    ImageEnMView->OnDblClick = [this] { ImageEnMViewDblClick(); };
    // The key handler's result goes back to the view: true means the key was used here, false that
    // it was not.
    ImageEnMView->OnKeyDown = [this](QKeyEvent* e) { return ImageEnMViewKeyDown(e); };
    ImageEnMView->OnImageSelect = [this](int index) { ImageEnMViewImageSelect(index); };
    ImageEnMView->OnStartDrag = [this] { StartDragFromStrip(); };

    JamShellChangeNotifier = new ZqFolderChangeNotifier(this);
    connect(JamShellChangeNotifier, &ZqFolderChangeNotifier::Changed, this,
            &TMainForm::JamShellChangeNotifierChange);

    PopupMenuThumbnail = new QMenu(this);
    PopupMenuThumbnail->setObjectName(QStringLiteral("PopupMenuThumbnail"));
    PopupMenuThumbnail->addAction(QStringLiteral("Open in external program"), this, [this] {
        const std::string file = FileStrip->GetCurrentFileName();
        if (!file.empty())
            OpenFileExternally(Q(file));
    });
    PopupMenuThumbnail->addSeparator();
    PopupMenuThumbnail->addAction(QStringLiteral("Rename.."), this, &TMainForm::PopupMenuItem_RenameClick);
    PopupMenuThumbnail->addSeparator();
    PopupMenuThumbnail->addAction(QStringLiteral("Copy path(s)"), this,
                                  &TMainForm::CopySelectedPathsToClipboard);
    PopupMenuThumbnail->addAction(QStringLiteral("Delete (move to the trash folder)"), this,
                                  &TMainForm::TrashSelectedFiles);

    connect(MMenuItem_SelectNewTopDir, &QAction::triggered, this, &TMainForm::MMenuItem_SelectNewTopDirClick);
    connect(MMenuItem_CreateFolderHere, &QAction::triggered, this,
            &TMainForm::MMenuItem_CreateFolderHereClick);
    connect(MMenuItem_ExploreAtMediaDirectory, &QAction::triggered, this,
            &TMainForm::MMenuItem_ExploreAtMediaDirectoryClick);
    connect(MMenuItem_RefreshThumbnails, &QAction::triggered, this,
            &TMainForm::MMenuItem_RefreshThumbnailsClick);
    // The handlers set both marks themselves.
    connect(MMenuItem_SortAlpha, &QAction::triggered, this, [this] {
        // Qt flips a checkable action's mark before it sends triggered. This line flips it back,
        // so that the flip inside the click handler is the one that counts. Starting checked, the
        // mark goes off, on, then off in the handler, which then checks the other order. Without
        // this line a click would end where it began.
        MMenuItem_SortAlpha->setChecked(!MMenuItem_SortAlpha->isChecked());
        MMenuItem_SortAlphaClick();
    });
    connect(MMenuItem_SortAge, &QAction::triggered, this, [this] {
        MMenuItem_SortAge->setChecked(!MMenuItem_SortAge->isChecked());
        MMenuItem_SortAgeClick();
    });

    // By the time a resize event arrives the panel already has its new width, so the fit can read
    // it directly. The event is passed on, so the panel still lays itself out.
    if (acSplitterPanelLeft)
        new EventHook(acSplitterPanelLeft, [this](QEvent* e) {
            if (e->type() == QEvent::Resize)
                acSplitterPanelLeftResize();
            return false;
        });
    if (JamPathEditTopMediaFolderMain) {
        QWidget* field = JamPathEditTopMediaFolderMain->LineEdit();
        field->setAcceptDrops(true);
        // Only drags that carry URLs are taken over. Dragged text falls through to the line edit,
        // which inserts it as usual.
        new EventHook(field, [this](QEvent* e) {
            if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
                // The enter and move events both derive from QDropEvent, so one cast serves both.
                auto* drag = static_cast<QDropEvent*>(e);
                if (drag->mimeData()->hasUrls()) {
                    drag->acceptProposedAction();
                    return true;
                }
            } else if (e->type() == QEvent::Drop) {
                auto* drop = static_cast<QDropEvent*>(e);
                const QList<QUrl> urls = drop->mimeData()->urls();
                // Only the first URL counts, so dropping several items uses one of them. A first
                // URL that is not a local file is left to the line edit.
                if (!urls.isEmpty() && urls.first().isLocalFile()) {
                    drop->acceptProposedAction();
                    FileDropperTopMediaFolderDrop(urls.first().toLocalFile());
                    return true;
                }
            }
            return false;
        });
    }
}

// ---- accessors --------------------------------------------------------------

int TMainForm::GetSelectedFileNames(std::vector<std::string>& files) const
{
    // Before BuildBrowser has made the strip, the caller's vector is emptied too, so it cannot
    // keep names from an earlier call beside a count of 0.
    if (!FileStrip) {
        files.clear();
        return 0;
    }
    return FileStrip->GetSelectedFileNames(files);
}

// ---- folder and refresh -------------------------------------------------------

void TMainForm::SelectFolder(const std::string& folder)
{
    // Choosing the folder already shown lists it again but skips the second step, the check of the
    // selected or viewed file. CurrentFolder must be set before the reload, because the listing
    // reads the folder from there.
    if (folder.empty())
        return;
    const std::string previous = CurrentFolder;
    CurrentFolder = folder;
    ReloadCurrentFolder();
    if (folder != previous)
        ReloadSelectedFile();
}

void TMainForm::ReloadCurrentFolder()
{
    if (!FileStrip)
        return;
    if (DeferFolderFillUntilPainted) {
        // Once, whatever folder is current by then; the strip has shown
        // nothing yet, so the viewer is left alone.
        if (!FolderFillDeferred) {
            FolderFillDeferred = true;
            ZQ_RunAfterFirstPaint(this, [this] {
                // Cleared before the fill starts: from here on ReloadCurrentFolder lists at once
                // and StartingFolderFillAhead turns false, so refreshes are let through again.
                DeferFolderFillUntilPainted = false;
                if (!Closed && !ExitRequested)
                    ReloadFolderIntoStripInBackground();
            });
        }
        return;
    }
    ReloadFolderIntoStrip(true);
}

void TMainForm::PointStripAtCurrentFolder()
{
    // Sets up the strip for a full listing. The selection is remembered here because
    // FinishFolderFill restores it once the new items are in. The notifier is given the folder
    // before it is activated, so it starts out watching the right one.
    FileStrip->SetVideoPlaceholderImage(VideoPlaceholderImage);
    FileStrip->SetDirectories(CurrentFolder);
    FileStrip->SetPatterns(MediaFilePatterns);
    FileStrip->RememberSelection();
    JamShellChangeNotifier->SetDirectory(Q(CurrentFolder));
    AttachFolderChangeNotifier();
}

void TMainForm::ReloadFolderIntoStrip(bool clearViewerWithoutSelection)
{
    ListFolderIntoStrip(false, clearViewerWithoutSelection);
}

void TMainForm::ReloadFolderIntoStripInBackground()
{
    ListFolderIntoStrip(false, false);
}

void TMainForm::ListFolderIntoStrip(bool refresh, bool clearViewerWithoutSelection)
{
    // Both kinds of listing go through here. The scan is prepared on the window's thread, run by
    // the worker and adopted back on the window's thread. A merged scan finishes at once, a
    // filling one goes through ContinueFolderFill, and FinishListing closes either. A full listing
    // goes ahead even while another is pending, whereas a refresh then only leaves a mark.
    if (!FileStrip || !ListingWorker)
        return;
    // One listing at a time for the folder shown: changes that keep coming
    // must not make every listing stale before it is taken.
    if (refresh && FolderScanPending) {
        // Ten requests during one listing still leave a single mark, from which FinishListing
        // starts one more refresh.
        RefreshAfterFolderScan = true;
        return;
    }
    if (!refresh) {
        // Items of another folder are not offered while this one is listed.
        if (FileStrip->GetDirectories() != CurrentFolder) {
            FileStrip->ClearEntries();
            ImageEnMView->Clear();
        }
        PointStripAtCurrentFolder();
        // A full listing starts from the present state of the folder, so a refresh that was
        // waiting adds nothing. A file waiting to be selected belonged to the listing being
        // replaced and is forgotten as well.
        RefreshAfterFolderScan = false;
        SelectAfterListing.clear();
    }
    ListingIsRefresh = refresh;
    ListingClearsViewer = clearViewerWithoutSelection;
    // Kept for comparison at the end: if another file was opened while the folder was being
    // listed, the viewer is not cleared.
    ViewerFileAtListing = CurrentFile;
    const bool byName = MMenuItem_SortAlpha && MMenuItem_SortAlpha->isChecked();
    // The job and its delivery share ownership of the scan, so it lives until the later of the two
    // is done with it.
    auto scan = std::make_shared<ThumbnailFileStrip::FolderScan>(FileStrip->PrepareFolderScan(byName));
    FolderScanPending = true;
    ImageEnMView->SetListingPending(true);
    // The job touches nothing but the scan it shares; its result is taken
    // here, on the window's thread.
    ListingWorker->Post([this, scan]() -> ZqListingWorker::Delivery {
        ThumbnailFileStrip::RunFolderScan(*scan);
        return [this, scan] {
            if (Closed)
                return;
            if (ListingIsRefresh) {
                // The selection and the viewer's file may have changed while the worker was
                // reading the folder, so a refresh takes both again just before it merges.
                FileStrip->RememberSelection();
                FileStrip->SetCurrentFile(CurrentFile);
            }
            switch (FileStrip->AdoptFolderScan(*scan, ListingIsRefresh)) {
            case ThumbnailFileStrip::Adoption::Stale:
                // A newer listing is on the way and finishes; else none is.
                if (!ListingWorker->Busy() && !FileStrip->IsFilling())
                    FinishListing();
                break;
            case ThumbnailFileStrip::Adoption::Merged:
                // Merged items were not made in the order shown, so FinishRefresh is told to sort.
                // It does so only when the merge changed something.
                SortAfterListing = true;
                FinishRefresh(FileStrip->LastMergeChanged());
                FinishListing();
                break;
            case ThumbnailFileStrip::Adoption::Filling:
                ContinueFolderFill();
                break;
            }
        };
    });
}

void TMainForm::ContinueFolderFill()
{
    // Items per turn of the event loop: a folder of thousands never holds
    // the window for longer than a frame.
    constexpr int kFillStep = 500;
    if (Closed || !FileStrip)
        return;
    // With 1200 items the fill takes 500, 500 and 200 over three turns. The zero timer lets
    // waiting input and painting run between turns, and since it is bound to the window it does
    // not fire once the window is destroyed.
    if (FileStrip->FillMore(kFillStep)) {
        QTimer::singleShot(0, this, [this] { ContinueFolderFill(); });
        return;
    }
    // Overtaken by a newer listing, which finishes instead.
    if (ListingWorker->Busy())
        return;
    // Made in the order shown: sorted again only when the order was changed meanwhile.
    SortAfterListing = !FileStrip->FilledInOrder(MMenuItem_SortAlpha && MMenuItem_SortAlpha->isChecked());
    // A refresh that had to be filled instead of merged counts as changed. A full listing may
    // clear the viewer only when its caller asked for that, the viewer still holds the file it had
    // at the start, and no file is waiting to be selected.
    if (ListingIsRefresh)
        FinishRefresh(true);
    else
        FinishFolderFill(ListingClearsViewer && CurrentFile == ViewerFileAtListing &&
                         SelectAfterListing.empty());
    FinishListing();
}

void TMainForm::FinishListing()
{
    // This has to be cleared before the follow-up refresh below. ListFolderIntoStrip would
    // otherwise take the finished listing for one still running, set the mark again and list
    // nothing.
    FolderScanPending = false;
    ImageEnMView->SetListingPending(false);
    const bool again = std::exchange(RefreshAfterFolderScan, false);
    // The wanted file is forgotten once it is selected, or when no further refresh follows that
    // could bring it. If it is still missing and a refresh follows, the wish survives into that
    // one.
    if (!SelectAfterListing.empty() && (FileStrip->SelectFile(SelectAfterListing) || !again))
        SelectAfterListing.clear();
    if (again)
        ListFolderIntoStrip(true, false);
}

void TMainForm::SelectFileInStrip(const std::string& path)
{
    // The newest request replaces an earlier one, even when the file is found at once and nothing
    // needs to wait.
    SelectAfterListing.clear();
    if (FileStrip->SelectFile(path))
        return;
    // A file the listing on the way (or the refresh about to start) brings.
    if (FolderScanPending || (TimerRefreshFilePanel && TimerRefreshFilePanel->isActive()))
        SelectAfterListing = path;
}

bool TMainForm::WaitForFolderListing(int timeoutMs)
{
    // Events are pumped because the delivery and the fill steps run on this same thread; a plain
    // wait would hold them up. A refresh that is only scheduled on TimerRefreshFilePanel is not
    // waited for.
    return PumpEventsUntil([this] { return !FolderScanPending && !RefreshAfterFolderScan; }, timeoutMs);
}

void TMainForm::FinishFolderScanThread(int waitMs)
{
    // A negative wait means practically without limit: the largest int in milliseconds is about 24
    // days.
    if (ListingWorker)
        ListingWorker->Shutdown(waitMs < 0 ? std::numeric_limits<int>::max() : waitMs);
    // After the shutdown no delivery can be counted on to reach FinishListing, so the marks are
    // reset by hand. WaitForFolderListing would otherwise keep waiting for them.
    FolderScanPending = false;
    RefreshAfterFolderScan = false;
    if (ImageEnMView)
        ImageEnMView->SetListingPending(false);
}

void TMainForm::FinishFolderFill(bool clearViewerWithoutSelection)
{
    // The exchange reads the mark and puts it back to true, so skipping the sort holds for this
    // one listing and later ones sort unless told otherwise.
    if (std::exchange(SortAfterListing, true))
        SortThumbnails(false);
    if (!FileStrip->RestoreSelection()) {
        if (clearViewerWithoutSelection)
            ClearMediaViewer();
        // Indexes may now stand for other files. Forgetting the hovered one makes the next mouse
        // move show the name again, even over the same position.
        HoverThumbnailIndex = -1;
    }
}

void TMainForm::FinishRefresh(bool changed)
{
    // A merge that found nothing new leaves order, selection and viewer untouched.
    if (!changed)
        return;
    if (std::exchange(SortAfterListing, true))
        SortThumbnails(false);
    if (FileStrip->GetCurrentFileChanged())
        ReloadCurrentFileIfChanged();
    // Only a selected item that went away takes the viewer with it: a
    // file opened without a selection (another folder, say) stays open.
    if (!FileStrip->RestoreSelection() && FileStrip->HasRememberedSelection())
        ClearMediaViewer();
    HoverThumbnailIndex = -1;
}

void TMainForm::AttachFolderChangeNotifier()
{
    if (JamShellChangeNotifier)
        JamShellChangeNotifier->SetActive(true);
}

void TMainForm::DetachFolderChangeNotifier()
{
    if (JamShellChangeNotifier)
        JamShellChangeNotifier->SetActive(false);
}

bool TMainForm::StartingFolderFillAhead() const
{
    // True from the first request for a listing until the first paint. Before any request there is
    // nothing on the way to rely on, and after the paint the fill has been started.
    return DeferFolderFillUntilPainted && FolderFillDeferred;
}

void TMainForm::RequestFilePanelRefresh()
{
    // The starting folder's listing, still to come, shows whatever a refresh
    // would; a refresh now would list a big folder twice, once on this thread.
    if (StartingFolderFillAhead())
        return;
    // Starting a running QTimer restarts its interval, so a burst of file changes ends in one
    // refresh after the last of them. While recording, no refresh is scheduled.
    if (!IsRecording && TimerRefreshFilePanel)
        TimerRefreshFilePanel->start();
}

void TMainForm::RefreshFilePanel()
{
    if (!FileStrip || StartingFolderFillAhead())
        return;
    // Unlike RequestFilePanelRefresh this does not wait for the timer or look at IsRecording. It
    // is still folded into a listing that is already pending.
    ListFolderIntoStrip(true, false);
}

void TMainForm::RefreshFilePanelNow()
{
    RefreshFilePanel();
}

void TMainForm::OnMediaFileSaved(const QString&)
{
    RefreshFilePanel();
}

void TMainForm::ReloadCurrentFileIfChanged()
{
    if (CurrentFile.empty())
        return;
    // The name is copied because CurrentFile can change before the drive answers. An answer about
    // a file the viewer no longer holds is dropped.
    const std::string file = CurrentFile;
    LookAtViewerFile(file, "viewer", [this, file](const ViewerFileRead& read) {
        if (CurrentFile != file)
            return;
        if (read.found.exists) {
            OpenMediaFileOnDrive(Q(file), false, read);
            SetStateStatusText(ZqStatusLine::State::ViewerFile,
                               QStringLiteral("Refreshed current file: ") + Q(file));
        } else {
            // The file is gone, so the selected thumbnail's file takes its place, or the viewer is
            // cleared.
            ReloadSelectedFile();
        }
    });
}

void TMainForm::ReloadSelectedFile()
{
    if (!FileStrip)
        return;
    const int index = ImageEnMView->SelectedImage();
    // With a selection the strip names the file, without one the viewer's own file is used. A
    // selected item that has no name means the strip is out of date, hence the refresh requested
    // below.
    const bool selected = index >= 0 && ImageEnMView->GetImageCount() > 0;
    const std::string path = selected ? FileStrip->GetFileNameOfIndex(index) : CurrentFile;
    if (path.empty()) {
        ClearMediaViewer();
        if (selected)
            RequestFilePanelRefresh();
        return;
    }
    // Without a selection the viewer keeps a file that is still there; a
    // selected one is opened when it is there. Either is looked at off
    // this thread.
    LookAtViewerFile(path, selected ? "viewer" : "viewer check", [this, path, selected](const ViewerFileRead& read) {
        // Without a selection nothing is opened; the answer can only close the viewer, and only if
        // it still holds the file that was asked about.
        if (!selected) {
            if (!read.found.exists && CurrentFile == path)
                ClearMediaViewer();
        } else if (read.found.regularFile) {
            OpenMediaFileOnDrive(Q(path), false, read);
        } else {
            ClearMediaViewer();
        }
    });
}

void TMainForm::TimerRefreshFilePanelTimer()
{
    if (!IsReady())
        return;
    // The stop comes after the readiness check, so a repeating timer keeps ticking until the
    // window is ready and the refresh is not lost.
    TimerRefreshFilePanel->stop();
    RefreshFilePanel();
}

void TMainForm::JamShellChangeNotifierChange()
{
    if (IsReady())
        RequestFilePanelRefresh();
}

// ---- sorting and sizing ------------------------------------------------------

void TMainForm::SortThumbnails(bool keepSelection)
{
    if (!FileStrip)
        return;
    // The menu handlers pass true and have the selection carried across the sort. FinishFolderFill
    // and FinishRefresh pass false, because the selection was remembered earlier and they restore
    // it themselves afterwards.
    if (keepSelection)
        FileStrip->RememberSelection();
    const bool byName = MMenuItem_SortAlpha && MMenuItem_SortAlpha->isChecked();
    ImageEnMView->Sort(FileStrip->SortOrder(byName));
    if (keepSelection && !FileStrip->RestoreSelection() && FileStrip->HasRememberedSelection())
        ClearMediaViewer();
}

int TMainForm::CompareThumbnailsByName(int a, int b) const
{
    return FileStrip->CompareByName(a, b);
}

int TMainForm::CompareThumbnailsByAge(int a, int b) const
{
    return FileStrip->CompareByAge(a, b);
}

void TMainForm::MMenuItem_SortAlphaClick()
{
    MMenuItem_SortAlpha->setChecked(!MMenuItem_SortAlpha->isChecked());
    // The two marks are kept opposite, so exactly one order is chosen. Clicking the order already
    // in use therefore switches to the other one.
    MMenuItem_SortAge->setChecked(!MMenuItem_SortAlpha->isChecked());
    SortThumbnails(true);
}

void TMainForm::MMenuItem_SortAgeClick()
{
    MMenuItem_SortAge->setChecked(!MMenuItem_SortAge->isChecked());
    MMenuItem_SortAlpha->setChecked(!MMenuItem_SortAge->isChecked());
    SortThumbnails(true);
}

void TMainForm::FitThumbnailSize()
{
    if (!ImageEnMView || !acSplitterPanelLeft)
        return;
    const ZqBrowserRules::ThumbnailFit fit = ZqBrowserRules::FitThumbnail(
        acSplitterPanelLeft->width(), ImageEnMView->HorizontalBorder(),
        optionIndex("ComboBox_ThumbnailAutosizing", 0), optionUnsigned("acNumberEdit_ThumbnailWidthMin", 30),
        optionUnsigned("acNumberEdit_ThumbnailWidthMax", 400),
        optionUnsigned("acNumberEdit_ThumbnailWidthCurrent", 190));
    // Compared before SetThumbSize below, which would make old and new equal. Growing from 190 to
    // 220 asks for a reload, shrinking does not. Stopping and starting the timer puts the reload
    // off while the splitter is still being dragged.
    if (fit.width > ImageEnMView->ThumbWidth() || fit.height > ImageEnMView->ThumbHeight()) {
        TimerReloadResizedThumbnails->stop();
        TimerReloadResizedThumbnails->start();
    }
    ImageEnMView->SetThumbSize(fit.width, fit.height);
    const int mode = optionIndex("ComboBox_ThumbnailAutosizing", 0);
    if (mode == 0 || mode == 1)
        if (QSpinBox* current = optionNumber("acNumberEdit_ThumbnailWidthCurrent")) {
            // The fitted width is also an input of the next fit. With signals blocked, writing it
            // back does not reach listeners as if the user had typed it.
            const QSignalBlocker block(current);
            current->setValue(fit.width);
        }
    ImageEnMView->SetGridColumns(fit.columns);
}

void TMainForm::ReloadAllThumbnails()
{
    if (ImageEnMView)
        ImageEnMView->ReloadAllImages();
}

void TMainForm::TimerReloadResizedThumbnailsTimer()
{
    if (!IsReady())
        return;
    TimerReloadResizedThumbnails->stop();
    ReloadAllThumbnails();
}

void TMainForm::acSplitterPanelLeftResize()
{
    if (IsReady())
        FitThumbnailSize();
}

// ---- hover, selection, opening ------------------------------------------------

void TMainForm::ShowHoverFileName(const QString& path)
{
    // At least one column is assumed, which keeps the division below from dividing by zero. A view
    // 600 wide with two columns gives 300 for each, under 320, so the name goes to the status
    // line; with one column it does not.
    const int columns = std::max(1, ImageEnMView->GridColumns());
    if (ImageEnMView->width() / columns < 320)
        SetStatusText(QStringLiteral("File ") + path);
}

void TMainForm::ImageEnMViewMouseMove(QMouseEvent* event)
{
    if (!IsReady() || !OptionChecked("CheckBoxMouseOverThumbnailShowPath", true))
        return;
    const int index = ImageEnMView->ImageAtPos(event->position().toPoint());
    // Moving within one thumbnail repeats nothing. Gaps between thumbnails leave the remembered
    // index alone, so coming back to the same one is silent as well.
    if (index != -1 && index != HoverThumbnailIndex) {
        HoverThumbnailIndex = index;
        ShowHoverFileName(Q(FileStrip->GetFileNameOfIndex(index)));
    }
}

void TMainForm::RequestDelayedSelection(int index)
{
    // The newest index wins, but a running timer is not restarted. If 3, 4 and 5 are selected
    // before it fires, only 5 is acted on, at the time set by the first.
    PendingSelectionIndex = index;
    if (!TimerDelayedSelection->isActive())
        TimerDelayedSelection->start();
}

void TMainForm::ImageEnMViewImageSelect(int index)
{
    // A selection reported less than 4 ms after a double-click has finished is ignored, so the
    // double-click's own action is not followed by a second one: 3 ms is dropped, 4 ms is
    // accepted.
    if (Platform.clock->nowMs() - LastDoubleClickClock >= 4)
        RequestDelayedSelection(index);
}

void TMainForm::TimerDelayedSelectionTimer()
{
    if (!IsReady())
        return;
    const int index = PendingSelectionIndex;
    // Taken and reset before anything opens, so a request is acted on once. A later call without a
    // new request fails the range check below, as does an index left over from a longer strip.
    PendingSelectionIndex = -1;
    TimerDelayedSelection->stop();
    if (index < 0 || index >= ImageEnMView->GetImageCount())
        return;
    if (PageControlMain->currentWidget() == TabSheetMediaFileViewer) {
        OpenThumbnail(index, true, false);
        return;
    }
    RunMediaFileAction(index, optionIndex("ComboBoxFileSelectedFromRecordingTab", 2));
}

// The actions of the media-file lists: open in the viewer, open externally,
// switch to the viewer, switch and play.
void TMainForm::RunMediaFileAction(int index, int action)
{
    // Any other number does nothing, including the -1 of a combo box with no choice made.
    switch (action) {
    case 0:
        OpenThumbnail(index, false, false);
        break;
    case 1:
        OpenFileExternally(Q(FileStrip->GetFileNameOfIndex(index)));
        break;
    case 2:
        OpenThumbnail(index, true, false);
        break;
    case 3:
        OpenThumbnail(index, true, true);
        break;
    default:
        break;
    }
}

void TMainForm::ImageEnMViewDblClick()
{
    // A selection still waiting on the timer is dropped, so the same item is not also opened by
    // the single-click action.
    PendingSelectionIndex = -1;
    TimerDelayedSelection->stop();
    const int index = ImageEnMView->SelectedImage();
    if (index >= 0)
        RunMediaFileAction(index, optionIndex("ComboBoxDoubleClickMediaFile", 1));
    // Read after the action has run, so the time a slow action takes does not use up the few
    // milliseconds in which selections are ignored.
    LastDoubleClickClock = Platform.clock->nowMs();
}

void TMainForm::OpenThumbnail(int index, bool showViewer, bool play)
{
    // The notes are saved before any step below can put another file in the viewer.
    SaveNotes();
    const std::string path = FileStrip->GetFileNameOfIndex(index);
    if (showViewer && PageControlMain->currentWidget() != TabSheetMediaFileViewer)
        SelectPage(TabSheetMediaFileViewer);
    if (path.empty()) {
        ClearMediaViewer();
        RequestFilePanelRefresh();
        FileStrip->DeleteIndex(index);
        ClearMediaViewer();
        return;
    }
    LookAtViewerFile(path, "viewer", [this, index, path, play](const ViewerFileRead& read) {
        // A path that is missing, or that names a folder, clears the viewer instead of being
        // opened.
        if (read.found.regularFile)
            OpenMediaFileOnDrive(Q(path), play, read);
        else
            ClearMediaViewer();
        // The strip may have changed while the drive did not answer.
        if (index < ImageEnMView->GetImageCount() && FileStrip->GetFileNameOfIndex(index) == path)
            ImageEnMView->UpdateImage(index);
    });
}

void TMainForm::GoToFile(const QString& file, bool showViewer, bool play)
{
    if (!FileStrip)
        return;
    // The strip comes first, since showing the file may switch the folder; the file is opened
    // afterwards.
    ShowFileInStrip(file);
    OpenFileFromStrip(file, showViewer, play);
}

void TMainForm::ShowFileInStrip(const QString& file)
{
    if (!FileStrip)
        return;
    const std::string path = S(file);
    if (!path.empty() && OptionChecked("CheckBoxAutoChangeToCapturedSubDir", true)) {
        const std::string folder = folderOf(path);
        // The browser follows a file only into folders at or below the top media folder. For a
        // file elsewhere the folder shown stays as it is.
        if (folder != CurrentFolder && isInsideFolder(folder, TopMediaFolder)) {
            // The tree is read again first, so that a folder created a moment ago can be found in
            // it. SelectFolder is called as well because SelectFolderInTree does nothing when the
            // model does not know the folder.
            RefreshFolderTree();
            SelectFolderInTree(Q(folder));
            SelectFolder(folder);
        }
    }
    // This must follow SelectFolder, since starting a full listing clears SelectAfterListing. The
    // new folder's items are usually not in the strip yet, so the path waits there until
    // FinishListing selects it.
    SelectFileInStrip(path);
}

void TMainForm::OpenFileFromStrip(const QString& file, bool showViewer, bool play)
{
    if (showViewer)
        SelectPage(TabSheetMediaFileViewer);
    if (!file.isEmpty())
        OpenMediaFile(file, play);
}

void TMainForm::SelectAndOpenFile(const QString& file)
{
    OpenMediaFile(file, false);
    SelectFileInStrip(S(file));
}

void TMainForm::ImageEnMViewMouseDown(QMouseEvent* event)
{
    if (!IsReady())
        return;
    const QPoint at = event->position().toPoint();
    const int index = ImageEnMView->ImageAtPos(at);
    // A click on an item that is already selected queues it and then runs the timer's handler
    // directly, so it acts without the delay. Just after a double-click the queueing is refused
    // and the handler finds nothing to do.
    if (event->button() == Qt::LeftButton && index >= 0 && ImageEnMView->IsSelected(index)) {
        ImageEnMViewImageSelect(index);
        TimerDelayedSelectionTimer();
    } else if (event->button() == Qt::RightButton && index >= 0 && ImageEnMView->rect().contains(at)) {
        ShowThumbnailContextMenu();
    }
}

bool TMainForm::ImageEnMViewKeyDown(QKeyEvent* event)
{
    if (!IsReady())
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
        // Delete and F2 are handled before the Ctrl test, so they work with or without modifiers.
        TrashSelectedFiles();
        return true;
    case Qt::Key_F2:
        RenameSelectedFile();
        return true;
    default:
        break;
    }
    if (!ctrl)
        return false;
    switch (event->key()) {
    case Qt::Key_A:
        ImageEnMView->SelectAllItems();
        return true;
    case Qt::Key_N:
        CreateSubFolder();
        return true;
    case Qt::Key_W:
        ImageEnMView->DeSelect();
        return true;
    case Qt::Key_R:
        RenameSelectedFile();
        return true;
    case Qt::Key_E:
        ShowThumbnailContextMenu();
        return true;
    case Qt::Key_S:
        MoveSelectedFiles(CurrentFolder + "/Storage");
        return true;
    case Qt::Key_C:
        if (alt)
            CopyCurrentPathToClipboard();
        else
            CopySelectedPathsToClipboard();
        return true;
    default:
        return false;
    }
}

void TMainForm::ShowThumbnailContextMenu()
{
    std::vector<std::string> files;
    // With nothing selected no menu appears. popup returns at once, and the chosen action runs
    // later from the event loop.
    if (FileStrip->GetSelectedFileNames(files) > 0)
        PopupMenuThumbnail->popup(QCursor::pos());
}

void TMainForm::CopyCurrentPathToClipboard()
{
    QGuiApplication::clipboard()->setText(Q(FileStrip->GetCurrentFileName()));
}

void TMainForm::CopySelectedPathsToClipboard()
{
    QGuiApplication::clipboard()->setText(Q(FileStrip->GetSelectedFileNamesText()));
}

void TMainForm::OpenFileExternally(const QString& file)
{
    if (file.isEmpty())
        return;
    // Images and videos each have their own program option. Any other kind gets an empty command.
    const MediaKind kind = ThumbnailFileStrip::GetMediaKind(S(file));
    const QString command = kind == MediaKindImage   ? OptionPath("JamPathEdit_ViewImage")
                            : kind == MediaKindVideo ? OptionPath("JamPathEdit_PlayVideo")
                                                     : QString();
    // The first element is the program and the rest are its arguments. An empty list means there
    // is no program to run, and the desktop's own choice opens the file.
    const std::vector<std::string> args = ZqBrowserRules::ExternalCommand(S(command), S(file));
    if (args.empty()) {
        OpenWithDesktop(file, false);
        return;
    }
    QStringList rest;
    for (std::size_t i = 1; i < args.size(); ++i)
        rest.append(Q(args[i]));
    // The arguments go over as a list without a shell, so spaces in a file name need no quoting.
    // The program is detached and goes on running after this one exits.
    QProcess::startDetached(Q(args[0]), rest);
}

// ---- folder tree and top folder ------------------------------------------------

void TMainForm::RerootFolderTree(const QString& topFolder)
{
    if (!JamShellTree)
        return;
    const QModelIndex root = JamShellTreeModel->setRootPath(topFolder);
    // The hook below is connected once but must follow every later change of top folder, so it
    // reads the current one from this property instead of capturing it.
    JamShellTree->setProperty("orvantaTopFolder", topFolder);
    // The top folder itself is the tree's one top item: its siblings, which
    // the model lists as they load, are hidden.
    const auto hideSiblings = [this] {
        const QModelIndex top =
            JamShellTreeModel->index(JamShellTree->property("orvantaTopFolder").toString());
        const QModelIndex parent = top.parent();
        for (int row = 0; row < JamShellTreeModel->rowCount(parent); ++row)
            JamShellTree->setRowHidden(row, parent, JamShellTreeModel->index(row, 0, parent) != top);
    };
    // Without this mark each change of top folder would add another pair of connections, and the
    // hiding would run several times for every change in the model.
    if (!JamShellTree->property("orvantaSiblingsHooked").toBool()) {
        JamShellTree->setProperty("orvantaSiblingsHooked", true);
        connect(JamShellTreeModel, &QAbstractItemModel::rowsInserted, this, hideSiblings);
        connect(JamShellTreeModel, &QAbstractItemModel::layoutChanged, this, hideSiblings);
    }
    // A view shows the children of its root index but not the root itself. For "/media/cam" the
    // root is therefore "/media", and hiding the other rows leaves "cam" as the visible top item.
    JamShellTree->setRootIndex(root.parent());
    hideSiblings();
    JamShellTree->expand(root);
}

void TMainForm::SelectFolderInTree(const QString& folder)
{
    if (!JamShellTree)
        return;
    const QModelIndex index = JamShellTreeModel->index(folder);
    if (!index.isValid())
        return;
    // Changing the current index also runs JamShellTreeChange, which selects the folder in the
    // strip when the window is ready.
    JamShellTree->setCurrentIndex(index);
    JamShellTree->scrollTo(index);
}

void TMainForm::EnableAndRefreshFolderTree()
{
    if (!JamShellTree)
        return;
    JamShellTree->setEnabled(true);
    RefreshFolderTree();
}

void TMainForm::RefreshFolderTree()
{
    // The model also reads its folders again every few seconds; a selection
    // that vanished leaves the tree on the top folder.
    if (JamShellTreeModel)
        JamShellTreeModel->Refresh();
}

void TMainForm::JamShellTreeChange()
{
    // While folder options are being applied the tree's current item may change from code; that
    // must not switch the folder shown.
    if (!IsReady() || ApplyingFolderOptions)
        return;
    const QModelIndex index = JamShellTree->currentIndex();
    if (index.isValid())
        SelectFolder(S(JamShellTreeModel->filePath(index)));
}

void TMainForm::BrowseTopFolder()
{
    // The dialog starts in the top folder when its drive answers, else in
    // the home folder: the dialog looks at its folder on this thread.
    auto asked = std::make_shared<bool>(false);
    const auto ask = [this, asked](const QString& start) {
        // The dialog can be asked for from the drive's answer or from the fallback below. The
        // shared flag lets only the first of them open it, and it outlives this function because
        // the answer may come later.
        if (std::exchange(*asked, true) || Closed)
            return;
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select the top-level media folder"), start);
        // An empty name means the dialog was cancelled, and the option keeps its value.
        if (folder.isEmpty())
            return;
        SetOptionPath("JamPathEdit_MediaDirectory", folder);
        ApplyOptions();
    };
    const QString top = Q(TopMediaFolder);
    if (!Drives->LookAt(TopMediaFolder, "browse top folder", [ask, top](const ZqDriveLook::Path& found) {
            ask(found.exists ? top : QDir::homePath());
        })) {
        SayDriveDoesNotAnswer(QStringLiteral("The media folder does not answer: "), top);
        ask(QDir::homePath());
    }
}

void TMainForm::FileDropperTopMediaFolderDrop(const QString& name)
{
    // A file dropped names its folder.
    const bool answered =
        Drives->LookAt(S(name), "top folder drop", [this, name](const ZqDriveLook::Path& found) {
            if (Closed)
                return;
            // Dropping "/media/day/a.jpg" sets "/media/day". Anything that is not a regular file,
            // a path that was not found included, is stored just as it was dropped.
            SetOptionPath("JamPathEdit_MediaDirectory",
                          found.regularFile ? QFileInfo(name).absolutePath() : name);
            ApplyOptions();
        });
    // When the drive cannot be asked, only the message is shown and the option is left unchanged.
    if (!answered)
        SayDriveDoesNotAnswer(QStringLiteral("The media folder does not answer: "), name);
}

void TMainForm::MMenuItem_RefreshThumbnailsClick()
{
    // This is a full listing, not the merging refresh that the change notifier leads to, so it may
    // also clear the viewer when no selection can be restored.
    ReloadCurrentFolder();
}

void TMainForm::MMenuItem_CreateFolderHereClick()
{
    CreateSubFolder();
}

void TMainForm::MMenuItem_SelectNewTopDirClick()
{
    BrowseTopFolder();
}

void TMainForm::MMenuItem_ExploreAtMediaDirectoryClick()
{
    ExploreCurrentFolder();
}

void TMainForm::PopupMenuItem_RenameClick()
{
    RenameSelectedFile();
}
