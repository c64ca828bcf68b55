/*
 * Waits for a set of processes to end and announces it once. The constructor opens a descriptor
 * for each process, whose notifier calls Ended(); processes without one share a single timer, and
 * Poll() calls Ended() for those found gone. Ended() drops one entry from m_running, the only
 * record of what still runs, and emits when it is empty.
 */
#include "platform/ZqProcessEndWatch.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openProcessDescriptor(qint64 pid)
{
#if defined(SYS_pidfd_open)
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    // The constructor reads errno after a -1: anything but ESRCH sends the process to the timer.
    errno = ENOSYS;
    return -1;
#endif
}

bool hasEnded(qint64 pid)
{
    // A refusal with EPERM still means that the process exists, so only ESRCH counts as its end.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

ZqProcessEndWatch::ZqProcessEndWatch(const std::vector<qint64>& processIds, QObject* parent) : QObject(parent)
{
    for (const qint64 pid : processIds) {
        // To kill(), 0 and negative numbers mean process groups, not one process.
        if (pid <= 0)
            continue;
        Running running{pid};
        running.fd = openProcessDescriptor(pid);
        if (running.fd < 0) {
            if (errno == ESRCH)
                continue; // gone already
        } else {
            running.notifier = new QSocketNotifier(running.fd, QSocketNotifier::Read, this);
            connect(running.notifier, &QSocketNotifier::activated, this, [this, pid] { Ended(pid); });
        }
        m_running.push_back(running);
    }
    for (const Running& running : m_running) {
        if (running.fd >= 0)
            continue;
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &ZqProcessEndWatch::Poll);
        m_poll->start(500);
        break;
    }
    // Queued, so that the creator can connect to allEnded() first. No entry has pid 0, so Ended(0)
    // removes nothing and goes straight to the emit.
    if (m_running.empty())
        QMetaObject::invokeMethod(
            this, [this] { Ended(0); }, Qt::QueuedConnection);
}

ZqProcessEndWatch::~ZqProcessEndWatch()
{
    for (const Running& running : m_running) {
        delete running.notifier;
        if (running.fd >= 0)
            ::close(running.fd);
    }
}

void ZqProcessEndWatch::Ended(qint64 pid)
{
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->pid != pid)
            continue;
        // Called from the notifier's own signal: it goes once that is over.
        if (it->notifier) {
            it->notifier->setEnabled(false);
            it->notifier->deleteLater();
        }
        if (it->fd >= 0)
            ::close(it->fd);
        m_running.erase(it);
        break;
    }
    if (m_running.empty() && !m_said) {
        m_said = true;
        if (m_poll)
            m_poll->stop();
        Q_EMIT allEnded();
    }
}

void ZqProcessEndWatch::Poll()
{
    // Collected first, because Ended() erases from m_running and would break a loop over it.
    std::vector<qint64> ended;
    for (const Running& running : m_running)
        if (running.fd < 0 && hasEnded(running.pid))
            ended.push_back(running.pid);
    for (const qint64 pid : ended)
        Ended(pid);
}
