#include "platform/ZqShellOpen.h"

#include "foundation/Zqutils_win.h"
#include "platform/ZqOpenerWatch.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

// Files on camera cards and Windows shares often carry the execute bit, so
// the bit alone does not make a program: the file must also start like one,
// and its name must not say it is a document (a "photo.jpg" that starts with
// "#!" is opened as a picture, never run).
bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    const QMimeType byName = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (!byName.isDefault() && !byName.inherits(QStringLiteral("application/x-executable")) &&
        !byName.inherits(QStringLiteral("application/x-shellscript")) &&
        !byName.inherits(QStringLiteral("application/x-sharedlib")))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.startsWith("#!") || head == QByteArray("\x7f"
                                                       "ELF",
                                                       4);
}

bool isWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
            url.scheme() == QLatin1String("mailto"));
}

// The desktop's opener, watched so that one that fails later is reported;
// Qt's own way where there is none of ours to run.
int openWithDesktop(const QString& target, const QUrl& url)
{
    switch (ZqStartWatchedOpener(target)) {
    case ZqOpenerStart::Started:
        return ZQ_SHELL_OPEN_OK;
    case ZqOpenerStart::CouldNotStart:
        return ZQ_SHELL_ERR_NOASSOC;
    case ZqOpenerStart::NotAvailable:
        break;
    }
    return QDesktopServices::openUrl(url) ? ZQ_SHELL_OPEN_OK : ZQ_SHELL_ERR_NOASSOC;
}

} // namespace

int ZqShellOpen(const std::string& file, const std::vector<std::string>& arguments, const std::string& folder)
{
    const QString path = QString::fromStdString(file);
    if (path.isEmpty())
        return ZQ_SHELL_ERR_FILE_NOT_FOUND;
    if (isWebAddress(path))
        return openWithDesktop(path, QUrl(path));

    if (!arguments.empty() || isProgram(path)) {
        QStringList args;
        for (const std::string& argument : arguments)
            args << QString::fromStdString(argument);
        return QProcess::startDetached(path, args, QString::fromStdString(folder))
                   ? ZQ_SHELL_OPEN_OK
                   : ZQ_SHELL_ERR_FILE_NOT_FOUND;
    }
    if (!QFileInfo::exists(path))
        return ZQ_SHELL_ERR_FILE_NOT_FOUND;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return openWithDesktop(absolute, QUrl::fromLocalFile(absolute));
}

void ZqInstallShellOpen()
{
    ZQ_SetShellOpenHook(&ZqShellOpen);
}
