// The media file viewer: opening and clearing it, the image page with
// cropping and saving, and the file notes.
#include "app/mainform/TMainForm.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailFileStrip.h"
#include "media/viewer/ZqCompanionFile.h"
#include "media/viewer/ZqEditableImage.h"
#include "media/viewer/ZqFileInfoText.h"
#include "media/viewer/ZqImageView.h"
#include "media/viewer/ZqNotesSaver.h"
#include "media/viewer/ZqPictureWriter.h"
#include "platform/capture/CaptureEngine.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCursor>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string S(const QString& s)
{
    return ZqPathFromQString(s);
}

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

// " (1.50kb)"
QString SizeText(const QString& path)
{
    return Q(ZQ_FileSizeToText(double(ZQ_GetFileSize(S(path).c_str())), true));
}

} // namespace

bool TMainForm::CtrlHeld() const
{
    if (CtrlKeyHeld)
        return CtrlKeyHeld();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

TMainForm::ViewerFileRead TMainForm::ViewerFileRead::Of(const std::string& file, const std::string& placeholder)
{
    ViewerFileRead read;
    read.found = ZqDriveLook::Stat(file);
    struct stat st {};
    read.anythingThere = read.found.exists || ::lstat(file.c_str(), &st) == 0;
    if (!read.found.regularFile)
        return read;
    ZqCompanionFile::LoadData(read.data, file + ".dat");
    read.notesRead = ZqCompanionFile::LoadNotes(file + ".txt", read.notes);
    read.size = SizeText(Q(file));
    read.info = Q(ZqFileInfoText::Build(file));
    read.hasThumbnail = ZqCompanionFile::IsPlainFile(file + ".jpg");
    read.placeholderThere = !placeholder.empty() && ZQ_FileExists(placeholder);
    return read;
}

bool TMainForm::LookAtViewerFile(const std::string& file, const std::string& purpose,
                                 std::function<void(const ViewerFileRead&)> then)
{
    auto read = std::make_shared<ViewerFileRead>();
    const bool answered = Drives->Look(
        file, purpose, [read, file, placeholder = VideoPlaceholderImage] { *read = ViewerFileRead::Of(file, placeholder); },
        [this, read, then = std::move(then)] {
            if (!Closed && !ExitRequested)
                then(*read);
        });
    if (!answered)
        SayDriveDoesNotAnswer(QStringLiteral("The media folder does not answer: "), Q(file));
    return answered;
}

void TMainForm::OpenMediaFile(const QString& path, bool play)
{
    if (path.isEmpty()) {
        ClearMediaViewer();
        return;
    }
    LookAtViewerFile(S(path), "viewer", [this, path, play](const ViewerFileRead& read) {
        OpenMediaFileOnDrive(path, play, read);
    });
}

void TMainForm::OpenMediaFileOnDrive(const QString& path, bool play, const ViewerFileRead& read)
{
    const std::string file = S(path);
    if (!read.found.regularFile) {
        SetStatusText(QString());
        ReloadSelectedFile();
        // Something is there that cannot be opened (a pipe, a device, a link
        // to nowhere): say so instead of showing nothing.
        if (read.anythingThere)
            SetStatusText(QStringLiteral("ERROR: could not open ") + path +
                          QStringLiteral(": not a regular file."));
        return;
    }
    SaveNotes();
    ImageEnView_File->ClearSelection();
    // Markers changed here since the read are newer than the file's.
    const bool ownIsNewer = CurrentInfoFile.IsModified() && CurrentInfoFile.GetFileName() == file + ".dat";
    CurrentFile = file;
    SaveCurrentInfoFile();
    if (!ownIsNewer) {
        CurrentInfoFile = read.data;
        CurrentInfoFile.SetModified(false);
    }
    LoadDeinterlaceFlag();
    ApplyPlaybackDeinterlace();
    switch (ThumbnailFileStrip::GetMediaKind(file)) {
    case MediaKindImage:
        LoadImageFile(path, read);
        break;
    case MediaKindVideo:
        LoadVideoFile(path, play, read);
        break;
    case MediaKindOther:
        // Nothing to show, but the previous file's picture must not stay as
        // if it were this one's.
        PlayerFile.clear();
        ResetPlayer();
        ButtonImageVideLoadPlay->hide();
        PageControlMediaFile->setCurrentWidget(TabSheetMFile_Image);
        ImageEnView_File->Blank();
        ImageInfoText = read.info;
        ShowFileInfoText();
        break;
    }
    // Loading a video may have waited for the player, and the viewer may
    // have moved on meanwhile.
    if (CurrentFile != file)
        return;
    SetImageChanged(false);
    ShowNotes(path, read.notesRead, read.notes);
    // The loading texts must not hide that typed notes are not on disk yet.
    if (!UnsavedNotes.empty())
        ShowUnsavedNotes(true);
}

void TMainForm::LoadImageFile(const QString& path, const ViewerFileRead& read)
{
    const QString size = read.size;
    const QString loading = QStringLiteral("Loading image ") + path + size + QStringLiteral("...");
    SetStateStatusText(ZqStatusLine::State::ViewerFile, loading);
    // No video is shown any more.
    PlayerFile.clear();
    ResetPlayer();
    ButtonImageVideLoadPlay->hide();
    PageControlMediaFile->setCurrentWidget(TabSheetMFile_Image);
    // Read on another thread: a big picture, or one carrying megabytes of
    // metadata, never holds the window.
    ImageEnView_File->Blank();
    ImageInfoText = read.info;
    ShowFileInfoText();
    const std::string file = S(path);
    ImageEnView_File->LoadFromFileAsync(
        path, [this, path, size, file, loading](bool loaded, const QString& error) {
            // The outcome replaces the loading message, never a later one.
            if (CurrentFile != file || StatusLine.Text() != loading)
                return;
            if (loaded)
                SetStateStatusText(ZqStatusLine::State::ViewerFile,
                                   QStringLiteral("Loaded image ") + path + size + QStringLiteral("."));
            else
                SetStatusText(QStringLiteral("ERROR: could not load image ") + path + size +
                              QStringLiteral(": ") + error);
        });
}

void TMainForm::LoadVideoFile(const QString& path, bool play, const ViewerFileRead& read)
{
    const QString size = read.size;
    PlayerFile = path;
    const QString thumbnail = path + QStringLiteral(".jpg");
    QString preview = thumbnail;
    bool placeholder = false;
    // A thumbnail planted as a link would show some other picture.
    const bool hasThumbnail = read.hasThumbnail;
    if (!hasThumbnail && !OptionChecked("CheckBoxSelectVideoNoThumbnailPlayImmediately", false)) {
        preview = Q(VideoPlaceholderImage);
        placeholder = true;
    }
    if ((placeholder ? read.placeholderThere : hasThumbnail) && !play) {
        PageControlMediaFile->setCurrentWidget(TabSheetMFile_Image);
        ResetPlayer();
        ImageEnView_File->LoadFromFileAsync(preview);
        if (placeholder)
            SetStateStatusText(ZqStatusLine::State::ViewerFile,
                               QStringLiteral("No thumbnail found, will be generated on load: ") + path +
                                   size + QStringLiteral("."));
        else
            SetStateStatusText(ZqStatusLine::State::ViewerFile,
                               QStringLiteral("Loaded preview of ") + path + size + QStringLiteral("."));
        ButtonImageVideLoadPlay->show();
        ButtonImageVideLoadPlay->raise();
        PageControlMainResize();
    } else {
        SetStateStatusText(ZqStatusLine::State::ViewerFile,
                           QStringLiteral("Loading video ") + path + size + QStringLiteral("..."));
        PageControlMediaFile->setCurrentWidget(TabSheetMFile_Video);
        ImageEnView_File->Blank();
        if (OpenPlayerOnFile(path) && !hasThumbnail)
            CaptureVideoThumbnailDelayed();
    }
    ImageInfoText = read.info;
    ShowFileInfoText();
    if (play)
        PlaySelection();
}

bool TMainForm::WaitForViewerPicture(int timeoutMs)
{
    return PumpEventsUntil([this] { return !ImageEnView_File->IsLoading(); }, timeoutMs);
}

void TMainForm::CaptureVideoThumbnailDelayed()
{
    // The still comes from the opened clip: until it is open, it waits.
    const QString file = PlayerFile;
    if (file.isEmpty())
        return;
    if (!PlayerIsOpen || VideoGrabberPlayer->config().playerFileName != file) {
        PlayerWaiters.thumbnailOf = file;
        return;
    }
    // Written on the engine's worker: encoding the picture here would hold
    // the window.
    PlayerWaiters.thumbnailWriting = file + QStringLiteral(".jpg");
    CreateVideoThumbnailFromPlayer();
}

QString TMainForm::GetFileInfoText(const QString& path) const
{
    return Q(ZqFileInfoText::Build(S(path)));
}

void TMainForm::ShowFileInfoText()
{
    LabelImageViewerInfo->setText(ImageInfoText);
}

void TMainForm::BlankViewer()
{
    CurrentFile.clear();
    EndStatusState(ZqStatusLine::State::ViewerFile);
    SaveCurrentInfoFile();
    CurrentInfoFile.Clear();
    CurrentInfoFile.SetModified(false);
    PlayerFile.clear();
    ButtonImageVideLoadPlay->hide();
    PageControlMediaFile->setCurrentWidget(TabSheetMFile_Image);
    ImageEnView_File->Blank();
    ResetPlayer();
    ImageEnView_File->ClearSelection();
    ImageInfoText = QStringLiteral("Select a file from the left-hand thumbnail panel to load it.");
    ShowFileInfoText();
    SetImageChanged(false);
}

void TMainForm::ClearMediaViewer()
{
    SaveNotes();
    if (FileStrip)
        FileStrip->SelectFile(std::string());
    BlankViewer();
    LoadNotes(QString());
}

void TMainForm::ClearViewerAndRefresh()
{
    ClearMediaViewer();
    RequestFilePanelRefresh();
}

void TMainForm::SetImageChanged(bool changed)
{
    ImageChanged = changed;
    if (ButtonSaveImageChanges) {
        // Hidden with the keyboard, the button would pass it on down the
        // tab order, into the top folder's field.
        if (!changed && ButtonSaveImageChanges->hasFocus()) {
            QWidget* back = FocusBeforeSaveImage;
            if (!back || !back->isVisible() || !back->isEnabled() || back->window() != this)
                back = ImageEnView_File;
            back->setFocus(Qt::OtherFocusReason);
        }
        ButtonSaveImageChanges->setEnabled(changed);
        ButtonSaveImageChanges->setVisible(changed);
    }
}

void TMainForm::CropImageToSelection()
{
    if (ImageEnView_File->HasSelection()) {
        QString error;
        if (ImageEnView_File->CropSelection(&error))
            SetImageChanged(true);
        else if (!error.isEmpty())
            SetStatusText(QStringLiteral("ERROR: could not crop the picture: ") + error);
    }
    ImageEnView_File->ClearSelection();
}

void TMainForm::SaveEditedImage()
{
    SaveNotes();
    if (CurrentFile.empty())
        return;
    const bool overwrite = CtrlHeld();
    // Read again at full size and written on a worker: the drive may not
    // answer. The save button is off until the outcome, so a second click
    // writes no second copy.
    const ZqEditableImage edited = ImageEnView_File->Picture();
    const std::string file = CurrentFile;
    std::string folder, name, extension;
    ZQ_SplitPath(file, folder, name, extension);
    struct Outcome {
        std::string target;
        QString error;
        bool written = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::function<std::string()> nameOf;
    if (overwrite) {
        const std::string target =
            ThumbnailFileStrip::GetMediaKind(file) == MediaKindImage ? file : file + ".jpg";
        nameOf = [target] { return target; };
    } else {
        // Beside the opened file, where the operator is looking: the template
        // gives the name, not the date folders a new still would go into.
        nameOf = [=, config = ConfigFolder, top = TopMediaFolder,
                  nameTemplate = S(GetStillFileNameTemplate())] {
            return ZQ_BuildFileNameFromTemplate(config, folder, top, folder, "jpg", nameTemplate, name, -1,
                                                true, true, true, true, {}, NameFolders::Drop);
        };
    }
    const auto work = [edited, nameOf, outcome, reserved = !overwrite, folder] {
        const QImage picture = edited.FullResolution(&outcome->error);
        if (picture.isNull()) {
            outcome->target = ZqPathFromQString(edited.SourcePath());
            return;
        }
        outcome->target = nameOf();
        if (outcome->target.empty()) {
            outcome->target = folder;
            outcome->error = QStringLiteral("no free file name");
            return;
        }
        outcome->written = ZqPictureWriter::Write(picture, Q(outcome->target), &outcome->error);
        // The new name was reserved with an empty file.
        if (!outcome->written && reserved)
            QFile::remove(Q(outcome->target));
    };
    SetImageChanged(false);
    OnMediaDrive(file, work, [this, file, overwrite, outcome] {
        const QString target = Q(outcome->target);
        if (!outcome->written) {
            if (CurrentFile == file)
                SetImageChanged(true);
            SetStatusText(QStringLiteral("ERROR: could not save the picture ") + target +
                          QStringLiteral(": ") + outcome->error);
            ErrorBeep(QStringLiteral("save image"));
            return;
        }
        PlaySnapshotSound();
        OnMediaFileSaved(target);
        if (!overwrite)
            SelectAndOpenFile(target);
        else if (CurrentFile == file)
            // The view now shows the file as written, with nothing left to save.
            ImageEnView_File->LoadFromFileAsync(target);
    });
}

bool TMainForm::SaveNotes()
{
    if (!NotesDirty)
        return true;
    if (CurrentFile.empty()) {
        NotesDirty = false;
        return true;
    }
    const std::string target = CurrentFile + ".txt";
    const std::string text = S(RichEditMediaFileNotes->toPlainText());
    const bool wasKept = UnsavedNotes.find(target) != nullptr;
    std::string reason;
    const ZqNotesSaver::Result result = NotesSaver->save(target, text, NotesSaveWaitMs, reason);
    if (result == ZqNotesSaver::Result::Waiting && reason == ZqUnsavedNotes::BeingSaved) {
        // Slow is not silent: only a drive that shows no progress is an error.
        ShowUnsavedNotes(false);
        if (!wasKept)
            SetStatusText(QStringLiteral("The notes are being saved to ") + Q(target) + QStringLiteral("."));
        WatchNotesDrives();
        return false;
    }
    if (result != ZqNotesSaver::Result::Saved) {
        ShowUnsavedNotes(false);
        ReportUnsavedNotes(target, reason);
        return false;
    }
    if (wasKept)
        ShowUnsavedNotes(false);
    NotesFailureReported.clear();
    NotesDirty = false;
    return true;
}

void TMainForm::RetryUnsavedNotes()
{
    if (NotesSaver->retry(CurrentFile.empty() ? std::string() : CurrentFile + ".txt"))
        WatchNotesDrives();
}

void TMainForm::UnsavedNotesRetried(const ZqUnsavedNotes::Retried& retried)
{
    // Their file was moved or removed meanwhile: the log keeps the text.
    for (const auto& [file, kept] : retried.gone)
        OperationsLog.WriteLine("The notes " + file +
                                    " could not be saved and their file is gone; their text: " + kept.text,
                                true, true);
    // The caption also follows a reason that changed (a drive pulled meanwhile).
    ShowUnsavedNotes(false);
    for (const std::string& file : retried.failedWhileSaving)
        if (const ZqUnsavedNotes::Kept* kept = UnsavedNotes.find(file))
            ReportUnsavedNotes(file, kept->why);
    if (!retried.saved.empty())
        SetStatusText(QStringLiteral("The notes were saved to ") + Q(retried.saved.back()) +
                      QStringLiteral("."));
    else if (!retried.gone.empty())
        SetStatusText(
            QStringLiteral("ERROR: the notes ") + Q(retried.gone.rbegin()->first) +
            QStringLiteral(" could not be saved: their file is gone. Their text is in the operations log."));
}

void TMainForm::ShowUnsavedNotes(bool toStatus)
{
    const QString summary = Q(UnsavedNotes.summary());
    const QString shown = summary.isEmpty() ? Q(UnsavedNotes.savingSummary()) : summary;
    LabelMediaFileNotes->setText(shown.isEmpty() ? QStringLiteral("Notes:")
                                                 : QStringLiteral("Notes: ") + shown + QStringLiteral("."));
    LabelMediaFileNotes->setStyleSheet(summary.isEmpty() ? QString() : QStringLiteral("color: #c00000;"));
    if (toStatus && !summary.isEmpty())
        SetStatusText(QStringLiteral("ERROR: ") + summary + QStringLiteral("."));
}

void TMainForm::LogUnsavedNotes()
{
    SaveNotes();
    RetryUnsavedNotes();
    // A save hanging on a drive that does not answer is let go: its text is
    // still kept, and so logged.
    NotesSaver->finish(ShutdownNotesWaitMs);
    for (const auto& [file, kept] : UnsavedNotes.all())
        OperationsLog.WriteLine("The notes could not be saved to " + file + " (" + kept.why +
                                    "); their text: " + kept.text,
                                true, true);
}

void TMainForm::LoadNotes(const QString& path)
{
    std::string text;
    const ZqCompanionFile::Read read =
        path.isEmpty() ? ZqCompanionFile::Read::Missing : ZqCompanionFile::LoadNotes(S(path) + ".txt", text);
    ShowNotes(path, read, text);
}

void TMainForm::ShowNotes(const QString& path, ZqCompanionFile::Read read, const std::string& text)
{
    // Loading is not an edit.
    const QSignalBlocker block(RichEditMediaFileNotes);
    RichEditMediaFileNotes->setReadOnly(false);
    if (path.isEmpty()) {
        RichEditMediaFileNotes->clear();
    } else {
        const std::string notes = S(path) + ".txt";
        if (read == ZqCompanionFile::Read::Unreadable || read == ZqCompanionFile::Read::Link) {
            // Editing would replace a file whose text was never shown.
            RichEditMediaFileNotes->setReadOnly(true);
            SetStatusText(read == ZqCompanionFile::Read::Link
                              ? QStringLiteral("ERROR: the notes file is a link, which is not followed: ") +
                                    Q(notes)
                              : QStringLiteral("ERROR: the notes file cannot be read: ") + Q(notes));
        }
        // Typed but not saved yet: that text, not the older one on disk.
        const ZqUnsavedNotes::Kept* kept =
            RichEditMediaFileNotes->isReadOnly() ? nullptr : UnsavedNotes.find(notes);
        RichEditMediaFileNotes->setPlainText(Q(kept ? kept->text : text));
        RichEditMediaFileNotes->moveCursor(QTextCursor::Start);
        if (kept) {
            NotesDirty = true;
            return;
        }
    }
    NotesDirty = false;
}

bool TMainForm::SaveCurrentInfoFile()
{
    if (!CurrentInfoFile.IsModified() || CurrentInfoFile.GetFileName().empty())
        return true;
    // Written from a copy on a worker: the viewer may have moved on by the
    // time a drive that does not answer takes it.
    auto info = std::make_shared<TFieldFile>(CurrentInfoFile);
    CurrentInfoFile.SetModified(false);
    auto error = std::make_shared<int>(0);
    const bool answered = OnMediaDrive(
        info->GetFileName(),
        [info, error] {
            errno = 0;
            if (!info->Save(true))
                *error = errno ? errno : EIO;
        },
        [this, info, error] {
            if (!*error)
                return;
            // Tried again at the next save while it is still the viewer's.
            if (CurrentInfoFile.GetFileName() == info->GetFileName())
                CurrentInfoFile.SetModified(true);
            SetStatusText(QStringLiteral("ERROR: the data file could not be saved: ") +
                          Q(info->GetFileName()) + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::strerror(*error)));
            ErrorBeep(QStringLiteral("data file"));
        });
    return answered && !*error;
}

void TMainForm::ApplyViewerPictureFit(int resizingIndex)
{
    using orvanta::capture::AspectMode;
    ZqImageView::Fit fit = ZqImageView::Fit::Shrink;
    AspectMode aspect = AspectMode::Box;
    switch (resizingIndex) {
    case 0:
        fit = ZqImageView::Fit::Fit;
        break;
    case 1:
        fit = ZqImageView::Fit::Actual;
        aspect = AspectMode::NoResize;
        break;
    case 2:
        fit = ZqImageView::Fit::Fit;
        aspect = AspectMode::Stretch;
        break;
    default:
        break;
    }
    ImageEnView_File->SetFit(fit);
    VideoGrabberPlayer->setDisplayAspectRatio(aspect);
}

void TMainForm::ButtonSaveImageChangesClick()
{
    SaveEditedImage();
}

void TMainForm::MenuItem_CropImageClick()
{
    CropImageToSelection();
}

void TMainForm::RichEditMediaFileNotesChange()
{
    NotesDirty = true;
}
