#include "platform/ZqSingleInstance.h"

#include "platform/ZqInstanceFrame.h"
#include "platform/ZqInstanceListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcInstance, "orvanta.instance")

namespace {

const char kReceipt = '1';

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder exists (made when missing), is no link, belongs to this user and
// lets nobody else in; false otherwise.
bool ensurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

bool fillAddress(const QString& name, sockaddr_un& address)
{
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A connected socket, or -1 with errno set; the connect and every later send
// and receive wait at most timeoutMs (EAGAIN when the wait runs out).
int connectTo(const sockaddr_un& address, int timeoutMs)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool peerCredentials(int fd, ucred& cred)
{
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
}

// "process 1234 (orvanta)", for messages about the copy behind a socket.
QString describeProcess(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString name;
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                          : QStringLiteral("process %1 (%2)").arg(pid).arg(name);
}

QString cacheFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        return cache;
    const QString home = qEnvironmentVariable("HOME");
    return QDir::isAbsolutePath(home) ? home + QStringLiteral("/.cache") : QString();
}

} // namespace

ZqSingleInstance::ZqSingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

ZqSingleInstance::~ZqSingleInstance()
{
    stop();
}

void ZqSingleInstance::stop()
{
    if (!m_listener)
        return;
    m_listener.reset();
    // Only the socket file this copy made: never one that took its place.
    const QByteArray path = QFile::encodeName(m_name);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_socketDevice &&
        st.st_ino == m_socketInode)
        ::unlink(path.constData());
}

QString ZqSingleInstance::defaultName(QStringList* notes)
{
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        candidates << runtime + QStringLiteral("/orvanta-instance");
    // Shared folders: the socket lives in a folder of our own, checked before use.
    const QString own = QStringLiteral("/orvanta-") + QString::number(getuid()) + QStringLiteral("/instance");
    candidates << QDir::tempPath() + own;
    const QString cache = cacheFolder();
    if (!cache.isEmpty())
        candidates << cache + own;
    sockaddr_un address{};
    for (const QString& name : candidates) {
        const QString folder = QFileInfo(name).path();
        QString problem;
        if (!fillAddress(name, address))
            problem = QStringLiteral("The single-copy socket %1 has too long a path for a socket.").arg(name);
        else if (!QDir().mkpath(QFileInfo(folder).path()) || !ensurePrivateFolder(folder))
            problem = QStringLiteral("The folder %1 is not private to this user.").arg(folder);
        else
            return name;
        qCWarning(lcInstance).noquote() << problem;
        if (notes)
            *notes << problem + QStringLiteral(" The single-copy socket is looked for elsewhere.");
    }
    // None is usable: start() says why for the last one.
    return candidates.last();
}

QStringList ZqSingleInstance::bounded(const QStringList& arguments)
{
    QStringList result = arguments.mid(0, MaxArguments);
    for (QString& a : result) {
        // Never half a character: a cut between the two halves of a
        // surrogate pair would leave a broken character behind.
        qsizetype length = MaxArgumentLength;
        if (a.size() > length && a.at(length - 1).isHighSurrogate() && a.at(length).isLowSurrogate())
            --length;
        a.truncate(length);
    }
    return result;
}

ZqSingleInstance::Role ZqSingleInstance::fail(const QString& reason)
{
    m_failureReason = reason;
    qCWarning(lcInstance).noquote() << reason;
    return Role::Failed;
}

void ZqSingleInstance::setReceiverReady(bool ready)
{
    m_receiverReady = ready;
    while (m_receiverReady && !m_held.isEmpty())
        Q_EMIT instanceStarted(m_held.takeFirst());
}

ZqSingleInstance::Role ZqSingleInstance::start()
{
    if (m_listener)
        return Role::Primary;
    m_failureReason.clear();
    const QString folder = QFileInfo(m_name).path();
    if (!ensurePrivateFolder(folder))
        return fail(QStringLiteral("The folder %1 of the single-copy socket is not private to this user: "
                                   "running without the single-copy rule.")
                        .arg(folder));
    // Two copies starting at once must not both find the socket stale and
    // each remove the other's. A holder that never lets go delays a start
    // by two seconds, then the start goes on without the lock.
    const QByteArray lockPath = QFile::encodeName(m_name) + ".lock";
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    for (int waited = 0; lock >= 0; waited += 20) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK || waited >= 2000)
            break;
        ::usleep(20 * 1000);
    }
    const Role role = startLocked();
    if (lock >= 0)
        ::close(lock);
    return role;
}

ZqSingleInstance::Role ZqSingleInstance::startLocked()
{
    sockaddr_un address{};
    if (!fillAddress(m_name, address))
        return fail(QStringLiteral("The single-copy socket %1 has too long a path: running without the "
                                   "single-copy rule.")
                        .arg(m_name));
    const auto cannotListen = [this](int error) {
        return fail(QStringLiteral("Cannot listen on %1 (%2): running without the single-copy rule.")
                        .arg(m_name, errorText(error)));
    };
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return cannotListen(errno);
    // Bind the name itself, never a temporary renamed over it: a rename would
    // silently take the socket from a running copy.
    bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound && errno == EADDRINUSE) {
        const int probe = connectTo(address, 1000);
        const int probeError = errno;
        if (probe >= 0) {
            ucred cred{};
            const bool ours = peerCredentials(probe, cred) && cred.uid == getuid();
            ::close(probe);
            ::close(fd);
            if (!ours)
                return fail(QStringLiteral("A program of another user listens on %1: running without the "
                                           "single-copy rule.")
                                .arg(m_name));
            return Role::Secondary;
        }
        if (probeError == EAGAIN) {
            // Listening, but too busy to take a connection: the hand-over says so.
            ::close(fd);
            return Role::Secondary;
        }
        // Nobody answers: the socket file is left over from a copy that died.
        // Only a socket is removed; anything else in its place is not ours to delete.
        struct stat st {};
        if (probeError == ECONNREFUSED && ::lstat(address.sun_path, &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(address.sun_path);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    if (!bound || ::listen(fd, 16) != 0) {
        const int error = errno;
        ::close(fd);
        return cannotListen(error);
    }
    struct stat st {};
    if (::lstat(address.sun_path, &st) == 0) {
        m_socketDevice = st.st_dev;
        m_socketInode = st.st_ino;
    }
    auto listener = std::make_unique<ZqInstanceListener>(fd, [this](const QStringList& arguments) {
        if (m_onArrival)
            m_onArrival(arguments);
        QMetaObject::invokeMethod(
            this, [this, arguments] { receive(arguments); }, Qt::QueuedConnection);
    });
    if (!listener->running()) {
        ::unlink(address.sun_path);
        return cannotListen(EMFILE);
    }
    m_listener = std::move(listener);
    return Role::Primary;
}

void ZqSingleInstance::receive(const QStringList& arguments)
{
    if (!m_receiverReady) {
        m_held << arguments;
        return;
    }
    Q_EMIT instanceStarted(arguments);
}

ZqSingleInstance::HandOver ZqSingleInstance::sendArguments(const QStringList& arguments, int timeoutMs)
{
    return sendArgumentsTo(m_name, arguments, timeoutMs);
}

ZqSingleInstance::HandOver ZqSingleInstance::sendArgumentsTo(const QString& name,
                                                             const QStringList& arguments, int timeoutMs)
{
    // Plain sockets: this runs before any application object exists, so that a
    // later copy can hand over even where it could not open a window.
    HandOver outcome;
    sockaddr_un address{};
    if (!fillAddress(name, address))
        return outcome;
    const int fd = connectTo(address, timeoutMs);
    if (fd < 0) {
        if (errno == EAGAIN) {
            outcome.result = HandOver::Result::Failed;
            outcome.problem = QStringLiteral("The program that listens on the single-copy socket %1 took no "
                                             "connection within %2 s: it may be hanging. No second copy was "
                                             "started; end it and start again.")
                                  .arg(name)
                                  .arg(timeoutMs / 1000.0);
        }
        return outcome;
    }
    // The arguments go only to a copy of the same user; another user's
    // listener is start()'s to report.
    ucred cred{};
    if (!peerCredentials(fd, cred) || cred.uid != ::getuid()) {
        ::close(fd);
        return outcome;
    }
    const QString who = describeProcess(cred.pid);

    const QByteArray frame = ZqInstanceFrame::encode(arguments);
    qsizetype sent = 0;
    int error = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            error = n < 0 ? errno : EPIPE;
            break;
        }
        sent += n;
    }
    char receipt = 0;
    ssize_t got = -1;
    if (error == 0) {
        got = ::recv(fd, &receipt, 1, 0);
        error = got < 0 ? errno : 0;
    }
    ::close(fd);

    outcome.result = HandOver::Result::Failed;
    if (got == 1 && receipt == kReceipt) {
        outcome.result = HandOver::Result::Delivered;
    } else if (error == EAGAIN || error == EWOULDBLOCK) {
        outcome.problem =
            QStringLiteral("The single-copy socket %2 is held by %1, which gave no receipt for the "
                           "arguments within %3 s: it may be hanging. No second copy was started; end "
                           "that process and start again.")
                .arg(who, name)
                .arg(timeoutMs / 1000.0);
    } else {
        outcome.problem =
            QStringLiteral("The single-copy socket %2 is held by %1, which did not take the "
                           "arguments over (%3). No second copy was started.")
                .arg(who, name,
                     error != 0 ? errorText(error) : QStringLiteral("it closed without a receipt"));
    }
    return outcome;
}
