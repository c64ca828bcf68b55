#include "app/capture/InterruptedTakes.h"

#include "app/capture/RecordingInfoFile.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/AviRepair.h"
#include "platform/capture/TakeJournal.h"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using orvanta::capture::AviRepair;
using orvanta::capture::TakeJournal;

std::vector<InterruptedTakes::Report> InterruptedTakes::Recover(const TakeJournal& journal)
{
    std::vector<Report> reports;
    for (const TakeJournal::Entry& e : journal.leftBehind()) {
        Report r;
        r.file = ZqPathToQString(e.take);
        struct stat st {};
        if (e.take.empty()) {
            r.text = QStringLiteral("A recording note that cannot be read was removed: ") +
                     ZqPathToQString(e.journalFile);
        } else if (::lstat(e.take.c_str(), &st) != 0 && errno == ENOENT) {
            r.text = QStringLiteral("Interrupted recording ") + r.file + QStringLiteral(" no longer exists");
        } else {
            const AviRepair::Result result = AviRepair::repair(e.take);
            if (result.usable()) {
                r.recovered = true;
                r.text = QStringLiteral("Recovered interrupted recording %1 (%2 s)")
                             .arg(r.file)
                             .arg(std::llround(result.seconds));
                const std::string data = e.take + ".dat";
                if (::lstat(data.c_str(), &st) != 0) {
                    RecordingInfoFile::Values v;
                    v.creator = e.creator;
                    v.deinterlace = e.deinterlace;
                    RecordingInfoFile::Write(e.take, v);
                }
            } else if (result.outcome == AviRepair::Outcome::NothingUsable ||
                       (result.outcome == AviRepair::Outcome::AlreadyWhole && !result.usable())) {
                ::unlink(e.take.c_str());
                r.text = QStringLiteral("Removed interrupted recording ") + r.file +
                         QStringLiteral(": nothing usable was recorded");
            } else {
                r.text = QStringLiteral("Could not recover interrupted recording ") + r.file +
                         QStringLiteral(": ") + QString::fromStdString(result.error);
            }
        }
        journal.remove(e);
        reports.push_back(r);
    }
    return reports;
}
