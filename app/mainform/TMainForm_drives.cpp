// Looks at the recordings and media drives off the window's thread.
#include "app/mainform/TMainForm.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/ZqErrorReport.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

void TMainForm::SayDriveDoesNotAnswer(const QString& text, const QString& path)
{
    // A drive that does not answer for a while is said once, not at each look.
    const QString line = text + path;
    if (StatusLine.Text() != line)
        SetStatusText(line);
}

void TMainForm::EnsureOptionFolder(const std::string& folder, const QString& notAnswering)
{
    if (folder.empty())
        return;
    auto made = std::make_shared<bool>(true);
    auto late = std::make_shared<bool>(false);
    const QString said = notAnswering + ZqPathToQString(folder);
    const bool answered = Drives->Look(
        folder, "folder " + folder, [folder, made] { *made = ZQ_CreateResolvedFolder(folder); },
        [this, folder, made, late, said] {
            if (Closed || ExitRequested)
                return;
            if (!*made)
                ZQ_ReportError("Error creating non-existing directory: '" + ZQ_ResolvedFolderOnDisk(folder) + "'.",
                               "Error");
            if (!*late)
                return;
            // The drive is back: the tree and the strip catch up.
            if (StatusLine.Text() == said)
                SetStatusText(QString());
            RerootFolderTree(ZqPathToQString(TopMediaFolder));
            if (!CurrentFolder.empty())
                SelectFolderInTree(ZqPathToQString(CurrentFolder));
            RefreshFolderTree();
            // Not a change of folder: a file opened meanwhile stays open.
            if (DeferFolderFillUntilPainted)
                ReloadCurrentFolder();
            else
                ReloadFolderIntoStripInBackground();
        });
    if (!answered) {
        *late = true;
        // The first folder said on a drive that hangs stays said.
        if (!StatusLine.Text().contains(QStringLiteral(" does not answer: ")))
            SayDriveDoesNotAnswer(notAnswering, ZqPathToQString(folder));
    }
}

bool TMainForm::OnMediaDrive(const std::string& path, std::function<void()> work, std::function<void()> done,
                             int waitMs)
{
    const QString notAnswering = QStringLiteral("The media folder does not answer: ");
    const QString said = notAnswering + ZqPathToQString(path);
    auto late = std::make_shared<bool>(false);
    const unsigned job = ++MediaDriveJobs;
    // A purpose of its own: no later job makes this one's outcome stale.
    const bool answered = Drives->Look(path, "media job " + std::to_string(job), std::move(work),
                                       [this, said, late, job, done = std::move(done)] {
                                           MediaJobsWaiting.erase(job);
                                           if (Closed)
                                               return;
                                           if (*late && StatusLine.Text() == said)
                                               SetStatusText(QString());
                                           done();
                                       },
                                       waitMs);
    if (!answered) {
        *late = true;
        MediaJobsWaiting[job] = path;
        SayDriveDoesNotAnswer(notAnswering, ZqPathToQString(path));
    }
    return answered;
}

void TMainForm::LogMediaJobsNotDone()
{
    // Asked for while the drive did not answer, and it has not yet: the
    // program ends without them.
    for (const auto& [job, path] : MediaJobsWaiting)
        OperationsLog.WriteLine("A file operation on " + path +
                                    " was still waiting for its drive to answer when the program ended; it was not "
                                    "done.",
                                true, true);
    MediaJobsWaiting.clear();
}

void TMainForm::OnRecordingsDrive(const QString& file, const std::string& purpose, std::function<void()> read,
                                  std::function<void()> then)
{
    const std::string path = ZqPathFromQString(file);
    const QString said = QStringLiteral("The recordings drive does not answer: ") + file;
    auto there = std::make_shared<bool>(false);
    auto late = std::make_shared<bool>(false);
    const bool answered = Drives->Look(
        path, purpose,
        [path, there, read = std::move(read)] {
            *there = ZQ_FileExists(path);
            if (*there && read)
                read();
        },
        [this, there, late, said, then = std::move(then)] {
            if (Closed || ExitRequested)
                return;
            if (*late && StatusLine.Text() == said)
                SetStatusText(QString());
            if (*there)
                then();
        });
    if (!answered) {
        *late = true;
        SayDriveDoesNotAnswer(QStringLiteral("The recordings drive does not answer: "), file);
    }
}

void TMainForm::SaySaved(const QString& file)
{
    SayWithSize(file, QStringLiteral("Saved: ") + file, QString(), [this](const QString& text) { SetStatusText(text); });
}

void TMainForm::SayWithSize(const QString& file, const QString& before, const QString& after,
                            std::function<void(const QString&)> say)
{
    // The size is the drive's to say: once it answers, unless something
    // newer has been said by then.
    const QString bare = before + after;
    auto waited = std::make_shared<bool>(false);
    const bool answered =
        Drives->LookAt(ZqPathFromQString(file), "size of " + ZqPathFromQString(file),
                       [this, before, after, bare, waited, say](const ZqDriveLook::Path& found) {
                           if (Closed || (*waited && StatusLine.Text() != bare))
                               return;
                           say(before +
                               ZqPathToQString(ZQ_FileSizeToText(
                                   static_cast<double>(found.regularFile ? found.size : 0), true)) +
                               after);
                       });
    if (!answered) {
        *waited = true;
        say(bare);
    }
}

void TMainForm::DropEmptyReservation(const QString& file)
{
    if (file.isEmpty())
        return;
    // The empty file that reserved the name, on a worker: its drive may not answer.
    std::thread([path = ZqPathFromQString(file)] {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(path.c_str());
    }).detach();
}
