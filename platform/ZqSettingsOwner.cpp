/*
 * Lets one copy of the program own a settings folder, by means of flock() on small lock files.
 * claimOrHandOver() opens the file in the folder and one in each usable lock folder, then either
 * locks them all or passes its arguments to the copy that holds one. The owner publishes its
 * socket with setSocket(), and later starts read it from the locked file; holderSocket() looks it
 * up without claiming. The locks last as long as the descriptors in m_locks stay open; the files
 * themselves are left behind.
 */
#include "platform/ZqSettingsOwner.h"

#include "foundation/ZqConfigDir.h"
#include "platform/ZqSingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The socket named in the file; empty while it is being written.
QString readSocket(int fd)
{
    // The final newline marks a complete name: "/run/a" and a newline are 7 bytes and give the 6
    // before it, while a lone newline, or a name that does not fit with its newline in the buffer,
    // gives an empty string.
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 1 || buffer[n - 1] != '\n')
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(n - 1)));
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder of this user that nobody else may write to: nobody else can
// plant a lock file there that would send our arguments elsewhere.
bool isOwnFolder(const std::string& folder)
{
    // lstat() does not follow a link, so a link to a folder is refused. Mode 0755 passes; 0775
    // fails, since 0775 & 022 is 020.
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && QDir::isAbsolutePath(path) &&
           ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int openLock(const std::string& path, int flags)
{
    // O_NOFOLLOW refuses a link in place of the file, and O_NONBLOCK keeps the open from waiting
    // on a pipe of that name until the type is checked below.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno; claimOrHandOver() reads it to explain the
        // failure.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The socket of the copy that holds the lock at path; empty when none does.
QString heldSocket(const std::string& path)
{
    const int fd = openLock(path, O_RDONLY);
    if (fd < 0)
        return QString();
    QString socket;
    // Only a refused lock shows a running holder. If the shared lock is granted, the name in the
    // file is left from a copy that has ended and is not read; the close gives the lock up again.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        socket = readSocket(fd);
    ::close(fd);
    return socket;
}

} // namespace

ZqSettingsOwner::ZqSettingsOwner(std::string folder, std::vector<std::string> lockFolders)
    : m_folder(std::move(folder)), m_lockFolders(std::move(lockFolders))
{
}

ZqSettingsOwner::~ZqSettingsOwner()
{
    for (const Lock& lock : m_locks)
        ::close(lock.fd);
}

std::string ZqSettingsOwner::lockFile(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    // The user id keeps users who share a folder apart: "/data/s" for user 1000 gives
    // "/data/s/.instance-1000.lock".
    return path + ".instance-" + std::to_string(::getuid()) + ".lock";
}

std::string ZqSettingsOwner::fallbackLockFile(const std::string& lockFolder, const std::string& folder)
{
    char name[80];
    struct stat st {};
    // Named by device and inode, so every path that leads to the same folder, through a link for
    // instance, gives the same lock. Device 2049 and inode 31 end the name in "-801-1f.lock".
    if (::stat(folder.c_str(), &st) == 0) {
        std::snprintf(name, sizeof name, "orvanta-settings-%llx-%llx.lock",
                      static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    } else {
        // FNV-1a: the same on every build, unlike std::hash.
        std::uint64_t hash = 14695981039346656037ull;
        std::error_code error;
        // Made absolute and normalised, so "/a/b/../s" and "/a/s" hash alike; links are not
        // resolved.
        std::filesystem::path absolute = std::filesystem::absolute(folder, error);
        const std::string text =
            (error ? std::filesystem::path(folder) : absolute).lexically_normal().string();
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        std::snprintf(name, sizeof name, "orvanta-settings-p%llx.lock",
                      static_cast<unsigned long long>(hash));
    }
    std::string path = lockFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

std::vector<std::string> ZqSettingsOwner::defaultLockFolders()
{
    const QString uid = QString::number(::getuid());
    QStringList folders;
    // Built from the user id alone, so starts with different environments can still meet here.
    const QString userRuntime = QStringLiteral("/run/user/") + uid;
    if (isDirectory(userRuntime))
        folders << userRuntime;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isDirectory(runtime))
        folders << runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = qEnvironmentVariable("HOME");
        cache = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.cache") : QString();
    }
    if (!cache.isEmpty())
        folders << cache + QStringLiteral("/orvanta");
    folders << QDir::tempPath() + QStringLiteral("/orvanta-") + uid;
    std::vector<std::string> result;
    for (const QString& folder : folders) {
        const std::string path = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
        // Duplicates must go, as XDG_RUNTIME_DIR often names the same folder as above: flock()
        // treats two opens of one file as rivals even within a process, and the claim would find
        // itself busy.
        if (std::find(result.begin(), result.end(), path) == result.end())
            result.push_back(path);
    }
    return result;
}

QString ZqSettingsOwner::holderSocket(const std::string& folder, const std::vector<std::string>& lockFolders)
{
    // The folder's own lock is asked first, then the lock folders in order until one gives a name.
    // An empty result can also mean a holder that has not written its socket yet.
    QString socket = heldSocket(lockFile(folder));
    for (auto it = lockFolders.begin(); socket.isEmpty() && it != lockFolders.end(); ++it)
        if (isOwnFolder(*it))
            socket = heldSocket(fallbackLockFile(*it, folder));
    return socket;
}

ZqSettingsOwner::Claim ZqSettingsOwner::claimOrHandOver(const QStringList& arguments, int waitMs)
{
    Claim claim;
    // Opening the files again would make this object compete with its own locks.
    if (!m_locks.empty()) {
        claim.result = Claim::Result::Owned;
        return claim;
    }
    const std::string path = lockFile(m_folder);
    // Comes before fallbackLockFile(), whose name depends on whether the folder exists.
    ZQ_CreateDirectoryPath(m_folder);
    std::vector<Lock> locks;
    int fd = openLock(path, O_RDWR | O_CREAT);
    // Saved at once, since the second openLock() may overwrite errno.
    const int folderError = fd < 0 ? errno : 0;
    if (fd >= 0) {
        locks.push_back({fd, true});
    } else {
        // A lock file left from when the folder could be written still
        // meets a copy that started then.
        fd = openLock(path, O_RDONLY);
        if (fd >= 0)
            locks.push_back({fd, false});
    }
    // The lock folders are taken as well, whether or not the folder holds
    // its own lock: a copy that started while the folder could not be
    // written holds only those, and must still meet every later start.
    QStringList usedFolders;
    for (const std::string& folder : m_lockFolders) {
        const QString made = QFile::decodeName(folder.c_str());
        // Only the parents are made here; the folder itself is made with mode 0700, which
        // isOwnFolder() accepts. If it exists already, mkdir() fails without harm and the check
        // below decides.
        QDir().mkpath(QFileInfo(made).path());
        ::mkdir(folder.c_str(), 0700);
        if (!isOwnFolder(folder))
            continue;
        fd = openLock(fallbackLockFile(folder, m_folder), O_RDWR | O_CREAT);
        if (fd >= 0) {
            locks.push_back({fd, true});
            usedFolders << QFile::decodeName(folder.c_str());
        }
    }
    if (folderError != 0) {
        const QString why = QStringLiteral("The settings folder cannot hold its lock (%1: %2)")
                                .arg(QFile::decodeName(path.c_str()), errorText(folderError));
        // A lock file that could only be opened for reading does not count: without a lock folder
        // the claim ends here.
        if (usedFolders.isEmpty()) {
            for (const Lock& lock : locks)
                ::close(lock.fd);
            claim.problem = why + QStringLiteral(", nor can any lock folder: a copy started elsewhere may "
                                                 "not find this one.");
            return claim;
        }
        // Not a failure: this text stays in the claim even when it ends as Owned.
        claim.problem =
            why + QStringLiteral(": it is locked in %1 instead.").arg(usedFolders.join(QStringLiteral(", ")));
    }

    const auto closeAll = [&] {
        for (const Lock& lock : locks)
            ::close(lock.fd);
    };
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // All of them or none: two starts must never each hold a part.
        std::vector<int> busy;
        for (std::size_t i = 0; i < locks.size(); ++i) {
            if (::flock(locks[i].fd, LOCK_EX | LOCK_NB) == 0)
                continue;
            // Held by another copy, so the rest are still tried to find every holder. Any other
            // error means that locking does not work here, and ends the claim.
            if (errno == EWOULDBLOCK) {
                busy.push_back(locks[i].fd);
                continue;
            }
            const int error = errno;
            closeAll();
            claim.result = Claim::Result::NoLock;
            claim.problem = QStringLiteral("The settings folder cannot be locked (%1: %2): a copy started "
                                           "elsewhere may not find this one.")
                                .arg(QFile::decodeName(path.c_str()), errorText(error));
            return claim;
        }
        if (busy.empty()) {
            for (const Lock& lock : locks) {
                // Whatever a copy that ended left in it names no running copy.
                if (lock.writable && ::ftruncate(lock.fd, 0) != 0) {
                    // The name is only a help to later starts; the lock is what counts.
                }
            }
            // From here the descriptors belong to m_locks and are closed by the destructor, so
            // closeAll() must not run on this path.
            m_locks = std::move(locks);
            claim.result = Claim::Result::Owned;
            return claim;
        }
        // Gives back the locks won in this round too. If one start holds the first file and
        // another the second, both let go and try again, instead of each blocking the other for
        // good.
        for (const Lock& lock : locks)
            ::flock(lock.fd, LOCK_UN);
        for (const int held : busy) {
            // No name yet: the holder has not called setSocket(), or is itself between rounds, so
            // it is asked again in the next one.
            const QString holder = readSocket(held);
            if (holder.isEmpty())
                continue;
            const ZqSingleInstance::HandOver handOver = ZqSingleInstance::sendArgumentsTo(holder, arguments);
            // Delivered or Failed settles the claim; after any other result the next holder, or
            // the next round, is tried.
            if (handOver.delivered() || handOver.result == ZqSingleInstance::HandOver::Result::Failed) {
                closeAll();
                claim.result = handOver.delivered() ? Claim::Result::HandedOver : Claim::Result::Failed;
                claim.problem = handOver.problem;
                return claim;
            }
        }
        // Checked after a full round, so a waitMs of 0 still makes one attempt. With 120 and quick
        // rounds, the tries come at about 0, 50, 100 and 150 ms, and the last one gives up.
        if (waited.elapsed() >= waitMs) {
            closeAll();
            claim.result = Claim::Result::Failed;
            claim.problem =
                QStringLiteral("A copy of the program runs on the settings folder %1 but takes no "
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
    // Emptied before it is written, so a reader in between sees no name rather than a mix of old
    // and new. One file that took the whole text is enough for true; with no locks held, or only
    // read-only ones, the result is false.
    const QByteArray text = QFile::encodeName(socket) + '\n';
    bool named = false;
    for (const Lock& lock : m_locks)
        if (lock.writable && ::ftruncate(lock.fd, 0) == 0 &&
            ::pwrite(lock.fd, text.constData(), size_t(text.size()), 0) == text.size())
            named = true;
    return named;
}
