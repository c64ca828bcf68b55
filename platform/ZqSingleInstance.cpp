#include "platform/ZqSingleInstance.h"

#include "platform/ZqInstanceFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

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

constexpr int kReadTimeoutMs = 3000;
const char kReceipt = '1';

bool peerIsSameUser(QLocalSocket* socket)
{
    ucred cred{};
    socklen_t size = sizeof(cred);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == getuid();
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

} // namespace

ZqSingleInstance::ZqSingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

ZqSingleInstance::~ZqSingleInstance()
{
    if (m_server)
        m_server->close();
}

QString ZqSingleInstance::defaultName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/orvanta-instance");
    // The shared temporary folder: the socket lives in a folder of our own,
    // which start() checks, so no other user can take its place.
    return QDir::tempPath() + QStringLiteral("/orvanta-") + QString::number(getuid()) +
           QStringLiteral("/instance");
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
    if (m_server)
        return Role::Primary;
    m_failureReason.clear();
    const QString folder = QFileInfo(m_name).path();
    if (!ensurePrivateFolder(folder))
        return fail(QStringLiteral("The folder %1 of the single-copy socket is not private to this user: "
                                   "running without the single-copy rule.")
                        .arg(folder));
    auto* server = new QLocalServer(this);
    // No socket options: with them Qt binds elsewhere and renames over the
    // path, which would silently take the socket from a running copy. The
    // folder is private to the user and every peer's uid is checked.
    if (!server->listen(m_name)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            const QString error = server->errorString();
            delete server;
            return fail(QStringLiteral("Cannot listen on %1 (%2): running without the single-copy rule.")
                            .arg(m_name, error));
        }
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(1000)) {
            const bool ours = peerIsSameUser(&probe);
            probe.abort();
            delete server;
            if (!ours)
                return fail(QStringLiteral("A program of another user listens on %1: running without the "
                                           "single-copy rule.")
                                .arg(m_name));
            return Role::Secondary;
        }
        // Nobody answers: the socket file is left over from a copy that died.
        QLocalServer::removeServer(m_name);
        if (!server->listen(m_name)) {
            const QString error = server->errorString();
            delete server;
            return fail(QStringLiteral("Cannot listen on %1 (%2): running without the single-copy rule.")
                            .arg(m_name, error));
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &ZqSingleInstance::acceptConnection);
    return Role::Primary;
}

void ZqSingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            qCWarning(lcInstance) << "refused a connection from another user";
            socket->abort();
            continue;
        }
        // A client that never finishes its frame is dropped.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void ZqSingleInstance::readFrom(QLocalSocket* socket)
{
    const qint64 maxFrameBytes = ZqInstanceFrame::maxBytes();
    QByteArray buffer = socket->property("orvantaBuffer").toByteArray();
    buffer += socket->read(maxFrameBytes + 1 - buffer.size());
    QStringList args;
    bool error = false;
    if (buffer.size() > maxFrameBytes || (!ZqInstanceFrame::parse(buffer, args, error) && error)) {
        qCWarning(lcInstance) << "dropped a malformed message from a second copy";
        socket->abort();
        return;
    }
    if (!ZqInstanceFrame::parse(buffer, args, error)) {
        socket->setProperty("orvantaBuffer", buffer);
        return;
    }
    socket->setProperty("orvantaBuffer", QByteArray());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&kReceipt, 1);
    socket->flush();
    socket->disconnectFromServer();
    if (!m_receiverReady) {
        m_held << args;
        return;
    }
    Q_EMIT instanceStarted(args);
}

bool ZqSingleInstance::sendArguments(const QStringList& arguments, int timeoutMs)
{
    return sendArgumentsTo(m_name, arguments, timeoutMs);
}

bool ZqSingleInstance::sendArgumentsTo(const QString& name, const QStringList& arguments, int timeoutMs)
{
    // Plain sockets: this runs before any application object exists, so that a
    // later copy can hand over even where it could not open a window.
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The arguments go only to a copy of the same user (the socket may sit in
    // the shared temporary folder).
    if (ok) {
        ucred cred{};
        socklen_t size = sizeof cred;
        ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
    }

    const QByteArray frame = ZqInstanceFrame::encode(arguments);
    qsizetype sent = 0;
    while (ok && sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            ok = false;
        else
            sent += n;
    }
    if (ok) {
        // A running copy still busy starting up reads the frame once its loop
        // runs: no receipt in time still counts as handed over, so the same
        // arguments are not sent twice. A copy that drops the frame closes.
        char receipt = 0;
        const ssize_t n = ::recv(fd, &receipt, 1, 0);
        ok = n == 1 ? receipt == kReceipt : n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    ::close(fd);
    return ok;
}
