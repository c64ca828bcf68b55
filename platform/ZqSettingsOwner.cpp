#include "platform/ZqSettingsOwner.h"

#include "foundation/ZqConfigDir.h"
#include "platform/ZqSingleInstance.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The socket named in the file; empty while it is being written.
QString readSocket(int fd)
{
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 1 || buffer[n - 1] != '\n')
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(n - 1)));
}

} // namespace

ZqSettingsOwner::ZqSettingsOwner(std::string folder) : m_folder(std::move(folder)) {}

ZqSettingsOwner::~ZqSettingsOwner()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string ZqSettingsOwner::lockFile(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + ".instance-" + std::to_string(::getuid()) + ".lock";
}

QString ZqSettingsOwner::holderSocket(const std::string& folder)
{
    const int fd = ::open(lockFile(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QString socket;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        socket = readSocket(fd);
    ::close(fd);
    return socket;
}

ZqSettingsOwner::Claim ZqSettingsOwner::claimOrHandOver(const QStringList& arguments, int waitMs)
{
    Claim claim;
    if (m_fd >= 0) {
        claim.result = Claim::Result::Owned;
        return claim;
    }
    const std::string path = lockFile(m_folder);
    const auto noLock = [&](int error) {
        claim.problem = QStringLiteral("The settings folder cannot be locked (%1: %2): a copy started "
                                       "elsewhere may not find this one.")
                            .arg(QFile::decodeName(path.c_str()), QString::fromLocal8Bit(std::strerror(error)));
        return claim;
    };
    ZQ_CreateDirectoryPath(m_folder);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return noLock(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return noLock(EINVAL);
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Whatever a copy that ended left in it names no running copy.
            if (::ftruncate(fd, 0) != 0) {
                // The name is only a help to later starts; the lock is what counts.
            }
            m_fd = fd;
            claim.result = Claim::Result::Owned;
            return claim;
        }
        if (errno != EWOULDBLOCK) {
            const int error = errno;
            ::close(fd);
            return noLock(error);
        }
        const QString holder = readSocket(fd);
        if (!holder.isEmpty()) {
            const ZqSingleInstance::HandOver handOver = ZqSingleInstance::sendArgumentsTo(holder, arguments);
            if (handOver.delivered() || handOver.result == ZqSingleInstance::HandOver::Result::Failed) {
                ::close(fd);
                claim.result = handOver.delivered() ? Claim::Result::HandedOver : Claim::Result::Failed;
                claim.problem = handOver.problem;
                return claim;
            }
        }
        if (waited.elapsed() >= waitMs) {
            ::close(fd);
            claim.result = Claim::Result::Failed;
            claim.problem = QStringLiteral("A copy of the program runs on the settings folder %1 but takes no "
                                           "arguments (it may be ending). No second copy was started; start "
                                           "again once it has ended.")
                                .arg(QFile::decodeName(m_folder.c_str()));
            return claim;
        }
        ::usleep(50 * 1000);
    }
}

bool ZqSettingsOwner::setSocket(const QString& socket)
{
    if (m_fd < 0)
        return false;
    const QByteArray text = QFile::encodeName(socket) + '\n';
    return ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) == text.size();
}
