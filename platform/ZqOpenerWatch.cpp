#include "platform/ZqOpenerWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

ZqOpenerFailureHandler& failureHandler()
{
    static ZqOpenerFailureHandler handler;
    return handler;
}

// Inside a sandbox Qt goes through the desktop portal; the opener there is not ours to run.
bool sandboxed()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || !qEnvironmentVariableIsEmpty("SNAP");
}

void reportEnd(const QString& target, int waitStatus)
{
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (status != 0 && failureHandler())
        failureHandler()(target, status);
}

// Reaps the opener once it ends, without ever blocking: through a pidfd where
// the kernel has them, else by looking every quarter second.
void watch(pid_t pid, const QString& target)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidfd, target] {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == 0)
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(pidfd);
            reportEnd(target, status);
        });
        return;
    }
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pid, target] {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0)
            return;
        poll->stop();
        poll->deleteLater();
        if (done == pid)
            reportEnd(target, status);
    });
    poll->start();
}

} // namespace

void ZqSetOpenerFailureHandler(ZqOpenerFailureHandler handler)
{
    failureHandler() = std::move(handler);
}

ZqOpenerStart ZqStartWatchedOpener(const QString& target)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || sandboxed())
        return ZqOpenerStart::NotAvailable;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return ZqOpenerStart::NotAvailable;
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray argument = QFile::encodeName(target);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
    // Its own session, as a detached start: a Ctrl+C in our terminal, or our
    // end, leaves the program it opens running.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return ZqOpenerStart::CouldNotStart;
    watch(pid, target);
    return ZqOpenerStart::Started;
}
