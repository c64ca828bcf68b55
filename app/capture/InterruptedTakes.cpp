#include "app/capture/InterruptedTakes.h"

#include "app/capture/RecordingInfoFile.h"
#include "foundation/ZqFileIo.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/AviRepair.h"
#include "platform/capture/TakeJournal.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using orvanta::capture::AviRepair;
using orvanta::capture::TakeJournal;

namespace {

// Why the take's folder cannot be looked into (a drive that is away, a
// network folder that does not answer); empty when it can.
QString folderProblem(const std::string& take)
{
    const std::string::size_type slash = take.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : take.substr(0, slash + 1);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("its folder is not there");
        return QStringLiteral("its folder cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("its folder is not there");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return QStringLiteral("its folder cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::closedir(dir);
    return QString();
}

// Tenths of a second where the take has them: a take of 2.5 s is no 3 s one.
QString secondsText(double seconds)
{
    const double tenths = std::round(seconds * 10.0) / 10.0;
    return tenths == std::round(tenths) ? QString::number(std::llround(tenths))
                                        : QString::number(tenths, 'f', 1);
}

// The end of a take that was still in memory when the program ended before
// its drive answered: the take's length then, less what reached the file.
QString lostEndText(const TakeJournal::Entry& e, double seconds)
{
    const double lost = e.takenMs >= 0 ? double(e.takenMs) / 1000 - seconds
                        : e.heldMs >= 0 ? double(e.heldMs) / 1000
                                        : 0;
    if (lost < 0.05)
        return QString();
    return QStringLiteral("; its last %1 s never reached the drive and are lost").arg(secondsText(lost));
}

QString otherFileText(const QString& file)
{
    return QStringLiteral("Interrupted recording %1 was not repaired: another file has its name now and was left "
                          "as it is")
        .arg(file);
}

// What a save of the take's companions left when it was cut short (a kill
// during an earlier repair): nobody else writes them while its note is held.
void removeLeftoverTemporaries(const std::string& take)
{
    for (const char* companion : {".dat", ".jpg"})
        ZqRemoveTemporariesOf(take + companion);
}

QString notCheckedText(const QString& file, const QString& why)
{
    return QStringLiteral("Interrupted recording %1 could not be checked: %2; it will be repaired when it is back.")
        .arg(file, why);
}

} // namespace

std::vector<InterruptedTakes::Report>
InterruptedTakes::Recover(const TakeJournal& journal,
                          const std::function<void(const QString& file, int index, int count)>& checking,
                          const std::function<void(const Report& report)>& reported)
{
    std::vector<Report> reports;
    const std::vector<TakeJournal::Entry> notes = journal.leftBehind();
    int index = 0;
    for (const TakeJournal::Entry& e : notes) {
        Report r;
        r.file = ZqPathToQString(e.take);
        if (checking)
            checking(r.file, ++index, int(notes.size()));
        // Only a definite outcome lets the note go; anything else is tried
        // again at the next start.
        bool settled = true;
        struct stat st {};
        if (e.take.empty()) {
            r.text = QStringLiteral("A recording note that cannot be read was removed: ") +
                     ZqPathToQString(e.journalFile);
        } else if (::lstat(e.take.c_str(), &st) != 0) {
            const int error = errno;
            const QString folder = folderProblem(e.take);
            if (error == ENOENT && folder.isEmpty()) {
                removeLeftoverTemporaries(e.take);
                r.text = QStringLiteral("Interrupted recording ") + r.file + QStringLiteral(" no longer exists");
            } else {
                settled = false;
                r.text = notCheckedText(r.file, !folder.isEmpty() ? folder
                                                                   : QString::fromLocal8Bit(std::strerror(error)));
            }
        } else if (!S_ISREG(st.st_mode)) {
            r.text = QStringLiteral("Could not recover interrupted recording ") + r.file +
                     QStringLiteral(": not a plain file");
        } else if (e.file.known() && !e.file.is(st)) {
            // The take was removed and its name given to another file: that
            // one is no business of this note.
            r.text = otherFileText(r.file);
        } else {
            removeLeftoverTemporaries(e.take);
            const AviRepair::Result result = AviRepair::repair(e.take, e.file);
            if (result.usable()) {
                r.recovered = true;
                r.text = QStringLiteral("Recovered interrupted recording %1 (%2 s)")
                             .arg(r.file, secondsText(result.seconds)) +
                         lostEndText(e, result.seconds);
                const std::string data = e.take + ".dat";
                if (::lstat(data.c_str(), &st) != 0) {
                    RecordingInfoFile::Values v;
                    v.creator = e.creator;
                    v.deinterlace = e.deinterlace;
                    RecordingInfoFile::Write(e.take, v);
                }
            } else if (result.outcome == AviRepair::Outcome::OtherFile) {
                r.text = otherFileText(r.file);
            } else if (result.nothingUsable() && !e.file.known()) {
                // A note of an older version does not say which file it was
                // written for: nothing is removed on its word.
                r.text = QStringLiteral("Interrupted recording ") + r.file +
                         QStringLiteral(" holds nothing usable; it was left as it is");
            } else if (result.nothingUsable()) {
                struct stat now {};
                const bool there = ::lstat(e.take.c_str(), &now) == 0;
                if (there && e.file.is(now)) {
                    ::unlink(e.take.c_str());
                    r.text = QStringLiteral("Removed interrupted recording ") + r.file +
                             QStringLiteral(": nothing usable was recorded");
                } else if (!there && errno == ENOENT) {
                    r.text = QStringLiteral("Interrupted recording ") + r.file + QStringLiteral(" no longer exists");
                } else {
                    // Replaced meanwhile, or not to be looked at now: tried again next time.
                    settled = there;
                    r.text = there ? otherFileText(r.file)
                                   : notCheckedText(r.file, QString::fromLocal8Bit(std::strerror(errno)));
                }
            } else {
                // Not ours is final; a read or write that failed may work next time.
                settled = result.outcome == AviRepair::Outcome::NotOurs;
                r.text = QStringLiteral("Could not recover interrupted recording ") + r.file +
                         QStringLiteral(": ") + QString::fromStdString(result.error);
                if (!settled)
                    r.text += QStringLiteral("; it will be tried again at the next start");
            }
        }
        if (settled)
            journal.remove(e);
        if (reported)
            reported(r);
        reports.push_back(r);
    }
    return reports;
}
