// Notes whose save outlived its wait: told as being saved while their drive
// works, as not saved once it shows no progress for a while.
#include "app/mainform/TMainForm.h"

#include "foundation/ZqDriveWait.h"
#include "foundation/ZqProgressWatch.h"
#include "media/viewer/ZqNotesSaver.h"

#include <QTimer>

#include <chrono>

void TMainForm::WatchNotesDrives()
{
    if (!NotesDriveWatch) {
        NotesDriveWatch = std::make_unique<ZqProgressWatch>(NotesDriveSilentMs);
        TimerNotesDriveWatch = new QTimer(this);
        TimerNotesDriveWatch->setInterval(NotesDriveWatchMs);
        connect(TimerNotesDriveWatch, &QTimer::timeout, this, &TMainForm::WatchNotesDrives);
    }
    NotesDriveWatch->SetSilentMs(NotesDriveSilentMs);
    const std::vector<std::string> writing = NotesSaver->writing();
    // A write that ended is applied through UnsavedNotesRetried.
    NotesDriveWatch->KeepOnly(writing);
    if (writing.empty()) {
        TimerNotesDriveWatch->stop();
        return;
    }
    if (!TimerNotesDriveWatch->isActive())
        TimerNotesDriveWatch->start();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    for (const std::string& file : writing) {
        const std::string folder = file.substr(0, file.rfind('/'));
        const auto progress = NotesDriveProgress ? NotesDriveProgress(folder) : ZqDriveRequestsDone(folder);
        if (!NotesDriveWatch->Stalled(file, progress, now))
            continue;
        const ZqUnsavedNotes::Kept* kept = UnsavedNotes.find(file);
        if (!kept)
            continue;
        const bool told = kept->why == ZqUnsavedNotes::BeingSaved;
        UnsavedNotes.keep(file, kept->text, ZqUnsavedNotes::DriveDoesNotAnswer);
        ShowUnsavedNotes(false);
        // Notes the operator was told are being saved; a retry in the
        // background only changes the caption.
        if (told)
            ReportUnsavedNotes(file, ZqUnsavedNotes::DriveDoesNotAnswer);
    }
}

void TMainForm::ReportUnsavedNotes(const std::string& target, const std::string& why)
{
    SetStatusText(QStringLiteral("ERROR: the notes could not be saved to ") + QString::fromStdString(target) +
                  QStringLiteral(": ") + QString::fromLocal8Bit(why.c_str()) +
                  QStringLiteral(". They are kept until they can be saved."));
    // The autosave retries every second: one beep per file is enough.
    if (NotesFailureReported != target) {
        ErrorBeep(QStringLiteral("notes"));
        OperationsLog.WriteLine("The notes could not be saved to " + target + ": " + why +
                                    "; they are kept until they can be saved.",
                                true, true);
    }
    NotesFailureReported = target;
}
