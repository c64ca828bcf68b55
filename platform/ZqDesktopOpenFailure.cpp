/*
 * Builds the texts shown when the desktop could not open something. Paths given as a list are
 * sorted, by what the file system says of them, into one list per reason, and each list that is
 * not empty becomes a paragraph of heading and paths. The two texts for a single target share one
 * closing sentence and end with the target itself.
 */
#include "platform/ZqDesktopOpenFailure.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// Limit for each reason, not for the whole message.
constexpr int kMaxPathsNamed = 10;

// The order here is the order of the paragraphs; ReasonCount must stay last, as it sizes the array
// of lists and ends the loop.
enum Reason { Missing, FolderWithoutHandler, FileWithoutHandler, ReasonCount };

QString Heading(Reason reason, bool folders, bool several)
{
    const QString noun = folders ? QStringLiteral("folder") : QStringLiteral("file");
    switch (reason) {
    case Missing:
        return several ? QStringLiteral("These %1s could not be opened because they do not exist:").arg(noun)
                       : QStringLiteral("The %1 could not be opened because it does not exist:").arg(noun);
    case FolderWithoutHandler:
        return (several ? QStringLiteral("The folders could not be opened")
                        : QStringLiteral("The folder could not be opened")) +
               QStringLiteral(": this desktop has no file manager registered for folders.\n\n") +
               (several ? QStringLiteral("You can open them yourself, they are:")
                        : QStringLiteral("You can open it yourself, it is:"));
    case FileWithoutHandler:
        return (several ? QStringLiteral("The files could not be opened")
                        : QStringLiteral("The file could not be opened")) +
               QStringLiteral(": this desktop has no program registered for files of this kind.\n\n") +
               (several ? QStringLiteral("You can open them yourself, they are:")
                        : QStringLiteral("You can open it yourself, it is:"));
    case ReasonCount:
        break;
    }
    return QString();
}

} // namespace

QString ZqDesktopOpenFailureText(const QStringList& paths, bool foldersExpected)
{
    QStringList byReason[ReasonCount];
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // When folders are expected, an existing path that is not a folder lands in Missing too,
        // and is told as a folder that does not exist.
        const Reason reason = !info.exists() || (foldersExpected && !info.isDir()) ? Missing
                              : info.isDir()                                       ? FolderWithoutHandler
                                                                                   : FileWithoutHandler;
        // A path given twice is listed once, and does not turn the heading plural.
        if (!byReason[reason].contains(path))
            byReason[reason] << path;
    }
    QStringList paragraphs;
    for (int reason = 0; reason < ReasonCount; ++reason) {
        QStringList named = byReason[reason];
        if (named.isEmpty())
            continue;
        // With 12 paths, more is 2: the first 10 are named and "... and 2 more" follows. With 10
        // or fewer nothing is added.
        const qsizetype more = named.size() - kMaxPathsNamed;
        if (more > 0) {
            named = named.mid(0, kMaxPathsNamed);
            named << QStringLiteral("... and %1 more").arg(more);
        }
        paragraphs << Heading(Reason(reason), foldersExpected, byReason[reason].size() > 1) +
                          QStringLiteral("\n\n") + named.join(QLatin1Char('\n'));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

namespace {

const QString kOpenYourself = QStringLiteral("\n\nYou can open it yourself, it is:\n\n");

} // namespace

QString ZqDesktopOpenAddressFailureText(const QString& address)
{
    return QStringLiteral("The address could not be opened: this desktop has no program registered for it.") +
           kOpenYourself + address;
}

QString ZqDesktopOpenerFailedText(const QString& target, int status)
{
    const QFileInfo info(target);
    const QString scheme = QUrl(target).scheme();
    // The file system is asked first; the scheme decides only when nothing exists at target, so
    // "mailto:" becomes an address and "https:" a web page.
    const QString noun = info.isDir()    ? QStringLiteral("folder")
                         : info.exists() ? QStringLiteral("file")
                         : scheme == QLatin1String("http") || scheme == QLatin1String("https")
                             ? QStringLiteral("web page")
                             : QStringLiteral("address");
    QString why;
    switch (status) {
    case 2:
        why = QStringLiteral("did not find it");
        break;
    case 3:
        why = QStringLiteral("found no program for it");
        break;
    case 4:
        why = QStringLiteral("started a program for it that failed");
        break;
    case -1:
        why = QStringLiteral("was stopped before it opened it");
        break;
    default:
        why = QStringLiteral("ended with status %1").arg(status);
        break;
    }
    // arg() runs on the fixed text before target is appended, so percent sequences in an address
    // are never taken for place markers.
    return QStringLiteral("The %1 could not be opened: the desktop's opener (xdg-open) ").arg(noun) + why +
           QLatin1Char('.') + kOpenYourself + target;
}
