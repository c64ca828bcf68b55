// The file commands of the media browser that carry companion files along:
// new folder, rename (strip and tree), move, trash, drop on a folder. Their
// calls on the media drive run on workers (OnMediaDrive): a drive that stops
// answering never holds the window, and what the operator asked for is done
// once it answers.
#include "app/mainform/TMainForm.h"

#include "foundation/ZqFileIo.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailView.h"
#include "media/ZqBrowserRules.h"
#include "media/ZqFolderTreeModel.h"
#include "media/viewer/ZqNotesSaver.h"
#include "platform/ZqFileOperations.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

std::string S(const QString& s)
{
    return ZqPathFromQString(s);
}

std::vector<std::string> NotesOf(const std::vector<std::string>& files)
{
    std::vector<std::string> notes;
    for (const std::string& file : files)
        notes.push_back(file + ".txt");
    return notes;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The rename dialog asks for the name only: a file dialog would look at
// the folder on this thread, and wait with it on a drive that does not
// answer. A name without an extension gets the file's; a relative name is
// taken in the file's folder. The caller refuses names that exist.
QString AskRenameTargetWithDialog(QWidget* parent, const QString& folder, const QString& name,
                                  const QString& extension)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SaveDialogRename"));
    dialog.setWindowTitle(QStringLiteral("Rename file:"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(folder, &dialog));
    auto* edit = new QLineEdit(name, &dialog);
    edit->setObjectName(QStringLiteral("RenameName"));
    edit->setMinimumWidth(360);
    // The name without its extension is selected, ready to be typed over.
    const int stem = extension.isEmpty() ? int(name.size()) : int(name.size() - extension.size() - 1);
    edit->setSelection(0, stem > 0 ? stem : int(name.size()));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QString chosen = edit->text().trimmed();
    if (chosen.isEmpty())
        return {};
    if (!extension.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + extension;
    return QDir::isAbsolutePath(chosen) ? QDir::cleanPath(chosen) : QDir(folder).filePath(chosen);
}

} // namespace

void TMainForm::CreateSubFolder()
{
    if (CurrentFolder.empty())
        return;
    const std::string parent = CurrentFolder;
    auto tried = std::make_shared<std::string>();
    auto made = std::make_shared<std::string>();
    OnMediaDrive(
        parent, [parent, tried, made] { *made = ZqBrowserRules::MakeNewSubFolder(parent, *tried); },
        [this, tried, made] {
            if (made->empty()) {
                ErrorBeep(QStringLiteral("folder"));
                SetStatusText(QStringLiteral("Could not create the folder ") + Q(*tried));
                return;
            }
            // Its name open for editing once the tree lists it.
            JamShellTreeModel->setReadOnly(false);
            const QModelIndex index = JamShellTreeModel->index(Q(*made));
            if (!index.isValid()) {
                JamShellTreeModel->Refresh();
                return;
            }
            JamShellTree->scrollTo(index);
            JamShellTree->edit(index);
        });
}

void TMainForm::RenameFolder(const std::string& from, const std::string& to)
{
    auto error = std::make_shared<int>(0);
    OnMediaDrive(
        FolderOf(from),
        [from, to, error] {
            if (!ZqRenameNoReplace(from, to))
                *error = errno ? errno : EIO;
        },
        [this, from, to, error] {
            JamShellTreeModel->Refresh();
            if (*error) {
                ErrorBeep(QStringLiteral("rename"));
                SetStatusText(QStringLiteral("Could not rename the folder ") + Q(from) +
                              QStringLiteral(" to ") + Q(to) + QStringLiteral(": ") +
                              QString::fromLocal8Bit(std::strerror(*error)));
                return;
            }
            // The strip follows its folder to the new name.
            if (CurrentFolder == from || CurrentFolder.starts_with(from + "/")) {
                const std::string folder = to + CurrentFolder.substr(from.size());
                SelectFolderInTree(Q(folder));
                SelectFolder(folder);
            }
        });
}

void TMainForm::DropFilesOnFolder(bool move, const std::string& destination,
                                  const std::vector<std::string>& files)
{
    // The viewer lets go of a file that leaves (its notes and data file saved).
    if (move && !CurrentFile.empty() && std::find(files.begin(), files.end(), CurrentFile) != files.end())
        ClearMediaViewer();
    DetachFolderChangeNotifier();
    auto done = std::make_shared<int>(0);
    OnMediaDrive(
        files.empty() ? destination : FolderOf(files.front()),
        [move, destination, files, done, notesDone = NotesSaver->writesDone()] {
            // Notes still being written go along once they are in place.
            notesDone(NotesOf(files));
            *done = ZqBrowserRules::DropFiles(move, destination, files);
        },
        [this, move, destination, done] {
            AttachFolderChangeNotifier();
            SetStatusText((move ? QStringLiteral("Moved ") : QStringLiteral("Copied ")) +
                          QString::number(*done) + QStringLiteral(" file(s) to ") + Q(destination) +
                          QStringLiteral("."));
            RefreshFilePanel();
        },
        NotesWaitMs(files));
}

void TMainForm::StartDragFromStrip()
{
    if (!IsReady())
        return;
    std::vector<std::string> files;
    FileStrip->GetSelectedFileNames(files);
    if (files.empty())
        return;
    if (!OptionChecked("CheckBoxCopyMoveExtraFilesOnDragDrop", true)) {
        FileStrip->StartDragOfFiles(files);
        return;
    }
    // A drag lives only while the button is held: one whose companions are
    // not known in time is not started, and the drive's silence is said.
    auto carried = std::make_shared<std::vector<std::string>>();
    if (Drives->Look(
            FolderOf(files.front()), "drag",
            [files, carried] { *carried = ThumbnailFileStrip::WithCompanions(files); }, [] {}))
        FileStrip->StartDragOfFiles(*carried);
    else
        SayDriveDoesNotAnswer(QStringLiteral("The media folder does not answer: "),
                              Q(FolderOf(files.front())));
}

int TMainForm::NotesWaitMs(const std::vector<std::string>& files) const
{
    // Notes of these files still being written hold the job (and, in the
    // kernel, their folder): it is certain to wait, so it is not waited for.
    return NotesSaver->writing(NotesOf(files)) ? 0 : -1;
}

// ---- file operations with companions ----------------------------------------------

std::string TMainForm::GetTrashFolder() const
{
    return ZqBrowserRules::TrashFolder(OptionChecked("CheckBoxUseSystemRecycleBinForDeleting", false),
                                       S(OptionPath("JamPathEditTrashFolder")), CurrentFolder, TopMediaFolder,
                                       ConfigFolder);
}

void TMainForm::MoveOrDeleteFileWithCompanions(const QString& file, const QString& folder,
                                               std::function<void(bool)> then)
{
    if (!FileStrip) {
        then(false);
        return;
    }
    const std::string path = S(file);
    // The viewer lets go of a file that leaves (its notes and data file saved).
    if (!CurrentFile.empty() && path == CurrentFile)
        ClearMediaViewer();
    DetachFolderChangeNotifier();
    auto done = std::make_shared<bool>(false);
    OnMediaDrive(
        FolderOf(path),
        [path, target = S(folder), done, notesDone = NotesSaver->writesDone()] {
            notesDone(NotesOf({path}));
            *done = ThumbnailFileStrip::MoveOrDeleteFileWithCompanions(path, target);
        },
        [this, done, then = std::move(then)] {
            AttachFolderChangeNotifier();
            RequestFilePanelRefresh();
            then(*done);
        },
        NotesWaitMs({path}));
}

void TMainForm::TrashSelectedFiles()
{
    DetachFolderChangeNotifier();
    MoveSelectedFiles(GetTrashFolder());
}

void TMainForm::MoveSelectedFiles(const std::string& target)
{
    SaveNotes();
    std::vector<std::string> files;
    FileStrip->GetSelectedFileNames(files);
    // The open file leaves the folder: the viewer lets go of it (notes and
    // data file saved) but the selection that is about to move stays.
    if (!CurrentFile.empty() && std::find(files.begin(), files.end(), CurrentFile) != files.end()) {
        BlankViewer();
        LoadNotes(QString());
    }
    DetachFolderChangeNotifier();
    auto moved = std::make_shared<int>(0);
    const auto report = [this, target, moved] {
        RefreshFilePanel();
        AttachFolderChangeNotifier();
        if (target.empty())
            SetStatusText(QStringLiteral("Deleted ") + QString::number(*moved) + QStringLiteral(" file(s)."));
        else if (*moved > 0)
            SetStatusText(QStringLiteral("Moved ") + QString::number(*moved) +
                          QStringLiteral(" file(s) to ") + Q(target) + QStringLiteral("."));
        else
            SetStatusText(QStringLiteral("No files were deleted or moved."));
        RefreshFolderTree();
    };
    if (files.empty()) {
        report();
        return;
    }
    OnMediaDrive(
        FolderOf(files.front()),
        [files, target, moved, notesDone = NotesSaver->writesDone()] {
            notesDone(NotesOf(files));
            *moved = ThumbnailFileStrip::MoveOrDeleteFiles(files, target, true);
        },
        report, NotesWaitMs(files));
}

void TMainForm::RenameSelectedFile()
{
    SaveNotes();
    std::vector<std::string> files;
    FileStrip->GetSelectedFileNames(files);
    ImageEnMView->DeSelect();
    // Files asked for while an earlier rename waits for its drive follow it.
    const bool running = !RenameQueue.empty() || RenameWaiting;
    RenameQueue.insert(RenameQueue.end(), files.begin(), files.end());
    if (!running)
        RenameNextFile();
}

void TMainForm::RenameNextFile()
{
    if (RenameQueue.empty()) {
        RefreshFilePanel();
        if (!RenameLastNewName.empty())
            SelectAndOpenFile(Q(std::exchange(RenameLastNewName, std::string())));
        return;
    }
    const std::string path = RenameQueue.front();
    RenameQueue.pop_front();
    AskRenameOf(path);
}

void TMainForm::AskRenameOf(const std::string& path)
{
    const QFileInfo info(Q(path));
    const QString folder = Q(FolderOf(path));
    const QString extension = info.suffix();
    FileStrip->SelectFile(path);
    if (CurrentFile != path)
        OpenMediaFile(Q(path), false);
    std::string target;
    for (;;) {
        const QString chosen = AskRenameTarget
                                   ? AskRenameTarget(folder, info.fileName(), extension)
                                   : AskRenameTargetWithDialog(this, folder, info.fileName(), extension);
        if (chosen.isEmpty() || Closed) {
            RenameNextFile();
            return;
        }
        target = S(chosen);
        if (target != path)
            break;
        ErrorBeep(QStringLiteral("exists"));
    }
    // The viewer lets go of the file (notes and data file saved) and follows
    // it to the new name. Whether the name is taken is the drive's to say.
    ClearMediaViewer();
    DetachFolderChangeNotifier();
    struct Outcome {
        bool taken = false;
        bool renamed = false;
        std::string used;
    };
    auto outcome = std::make_shared<Outcome>();
    RenameWaiting = true;
    OnMediaDrive(
        FolderOf(path),
        [path, target, outcome, notesDone = NotesSaver->writesDone()] {
            notesDone(NotesOf({path}));
            outcome->taken = ZQ_FileExists(target);
            if (!outcome->taken)
                outcome->renamed = ZqBrowserRules::RenameWithCompanions(path, target, outcome->used);
        },
        [this, path, outcome] {
            RenameWaiting = false;
            AttachFolderChangeNotifier();
            if (outcome->taken) {
                // Asked again for the same file.
                ErrorBeep(QStringLiteral("exists"));
                AskRenameOf(path);
                return;
            }
            if (outcome->renamed) {
                RenameLastNewName = outcome->used;
                OpenMediaFile(Q(outcome->used), false);
            }
            RenameNextFile();
        },
        NotesWaitMs({path}));
}

void TMainForm::ExploreCurrentFolder()
{
    if (!CurrentFolder.empty())
        OpenWithDesktop(Q(CurrentFolder), true);
}

void TMainForm::JamShellTreeOperation(const QString& kind, const std::string& destination,
                                      const std::vector<std::string>& files)
{
    if (!IsReady() || files.empty())
        return;
    OnMediaDrive(
        FolderOf(files.front()),
        [kind = S(kind), destination, files] { ZqBrowserRules::CarryCompanions(kind, destination, files); },
        [] {});
}
