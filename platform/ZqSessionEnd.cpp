#include "platform/ZqSessionEnd.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> gRequested{false};
std::atomic<bool> gCutOffArmed{false};
std::atomic<bool> gCuttingOff{false};
static_assert(std::atomic<bool>::is_always_lock_free, "armCutOff runs in a signal handler");

// The closing of a file on a drive that does not answer (FUSE, a network
// drive) waits for the drive, and so would the end of the process, which
// closes what is still open, even after _exit. Such files are closed on
// threads of their own instead: a thread held in a close is let go when the
// process ends, and what it closes is out of the process's table by then.
constexpr int CloserCount = 8;
int gCloserPipe[2] = {-1, -1};
std::atomic<int> gClosersBusy{0};
// Armed by armCutOff(): a thread of its own ends the process, since a
// signal may be handed to a thread that a drive holds.
int gWatchPipe[2] = {-1, -1};

void closerLoop()
{
    for (;;) {
        int fd = -1;
        const ssize_t n = ::read(gCloserPipe[0], &fd, sizeof fd);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof fd))
            return;
        gClosersBusy.fetch_add(1);
        ::close(fd);
        gClosersBusy.fetch_sub(1);
    }
}

// A regular file on a drive without a device of its own. Asks nothing of the
// drive: the type comes from what the kernel holds.
bool closeMayWait(int fd)
{
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &st) != 0)
        return false;
    return S_ISREG(st.stx_mode) && st.stx_dev_major == 0;
}

bool isOwnFd(int fd)
{
    return fd == gCloserPipe[0] || fd == gCloserPipe[1] || fd == gWatchPipe[0] || fd == gWatchPipe[1];
}

bool fdOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void pauseMs(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Hands the files whose close may wait to the closers and, with closeRest,
// closes every other descriptor from 3 on here. Only calls a signal handler
// may make. Waits (bounded) until the handed files are out of the process's
// table; returns how many were handed.
int sweepDescriptors(bool closeRest)
{
    static int handed[256];
    int count = 0;
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // No /proc: everything closes here, as it would at the end anyway.
        if (closeRest)
            ::close_range(3, ~0U, 0);
        return 0;
    }
    alignas(8) static char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            struct Entry {
                uint64_t ino;
                int64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(buffer + at);
            at += e->reclen;
            int fd = 0;
            const char* c = e->name;
            if (*c < '0' || *c > '9')
                continue;
            for (; *c >= '0' && *c <= '9'; ++c)
                fd = fd * 10 + (*c - '0');
            if (fd < 3 || fd == dir || isOwnFd(fd))
                continue;
            if (closeMayWait(fd)) {
                if (gCloserPipe[1] >= 0 && count < int(std::size(handed)) &&
                    ::write(gCloserPipe[1], &fd, sizeof fd) == ssize_t(sizeof fd))
                    handed[count++] = fd;
            } else if (closeRest) {
                ::close(fd);
            }
        }
    }
    ::close(dir);
    // A closer takes a file out of the table at once, before it waits.
    for (int waited = 0; waited < 500; ++waited) {
        bool left = false;
        for (int i = 0; i < count && !left; ++i)
            left = fdOpen(handed[i]);
        if (!left)
            break;
        pauseMs(1);
    }
    return count;
}

// The end that no longer waits for anything; only calls a signal handler may
// make. A thread held in a write to a drive that stopped answering cannot be
// ended before the drive answers: the descriptors go first, so that the
// window, the single-copy socket and the settings lock are given back even
// then, and a new copy can start. Files on a drive whose close may wait go
// to the closers, whom the end of the process lets go. The line is said only
// where it cannot wait (a full pipe nobody reads).
[[noreturn]] void cutOff(const char* line, size_t length)
{
    // One cut-off at a time; a second caller waits for the first's end.
    if (gCuttingOff.exchange(true))
        for (;;)
            ::pause();
    sweepDescriptors(true);
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, length);
    }
    ::_exit(1);
}

// The last thing before the process ends (registered first, run last):
// the end of the process closes what is still open, a take's file on a
// drive that stopped answering included, and would wait for that drive. A
// file on a drive that answers is closed in a moment; one on a drive that
// does not is let go by the end of the process.
void letGoOfSlowFiles()
{
    if (sweepDescriptors(false) == 0)
        return;
    for (int waited = 0; waited < 1000 && gClosersBusy.load() > 0; waited += 5)
        pauseMs(5);
}

const char kCutOffLine[] = "The program did not finish ending within the time allowed after it was asked "
                           "to end, and ended without waiting further.\n";

void onCutOffAlarm(int)
{
    cutOff(kCutOffLine, sizeof kCutOffLine - 1);
}

} // namespace

void ZqSessionEnd::installCutOff()
{
    struct sigaction action {};
    action.sa_handler = onCutOffAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    if (gCloserPipe[0] >= 0)
        return;
    std::atexit(letGoOfSlowFiles);
    // The threads start with every signal blocked: a signal for the program
    // must never wait on a thread held in a close.
    sigset_t old;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    if (::pipe2(gCloserPipe, O_CLOEXEC) == 0) {
        ::fcntl(gCloserPipe[1], F_SETFL, O_NONBLOCK);
        for (int i = 0; i < CloserCount; ++i)
            std::thread(closerLoop).detach();
    }
    if (::pipe2(gWatchPipe, O_CLOEXEC) == 0) {
        ::fcntl(gWatchPipe[1], F_SETFL, O_NONBLOCK);
        std::thread([] {
            pollfd armed{gWatchPipe[0], POLLIN, 0};
            while (::poll(&armed, 1, -1) != 1) {
            }
            pauseMs(long(CutOffSeconds) * 1000);
            cutOff(kCutOffLine, sizeof kCutOffLine - 1);
        }).detach();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ZqSessionEnd::armCutOff()
{
    if (gCutOffArmed.exchange(true))
        return;
    const char byte = 1;
    if (gWatchPipe[1] >= 0 && ::write(gWatchPipe[1], &byte, 1) == 1)
        ::alarm(CutOffSeconds + 1); // should the watch not get to run
    else
        ::alarm(CutOffSeconds);
}

bool ZqSessionEnd::requested()
{
    return gRequested.load();
}

int ZqSessionEnd::closeOpenDialogs()
{
    int closed = 0;
    // Bounded: a dialog that refuses to go must not keep us here.
    for (int i = 0; i < 32; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // A box without a Cancel button may refuse the close; hidden, it no
        // longer holds anything up.
        if (modal->isVisible())
            modal->hide();
        ++closed;
    }
    return closed;
}

void ZqSessionEnd::report(const QString& title, const QString& text)
{
    // One line each, as a log reader expects.
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text.simplified()));
    std::fflush(stderr);
}

void ZqSessionEnd::begin(int boundMs)
{
    if (gRequested.exchange(true))
        return;
    // A shutdown that hangs (a drive that stopped answering) must not keep
    // the session from ending; what a cut-off save or take leaves behind is
    // put right at the next start.
    std::thread([boundMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(boundMs));
        const std::string line = "The program did not finish ending within " +
                                 std::to_string(boundMs / 1000) +
                                 " seconds of the end of its session and ended without waiting further.\n";
        cutOff(line.data(), line.size());
    }).detach();
    closeOpenDialogs();
    // Boxes opened on the way out by code that does not ask first.
    if (QCoreApplication::instance()) {
        auto* sweep = new QTimer(QCoreApplication::instance());
        QObject::connect(sweep, &QTimer::timeout, [] { closeOpenDialogs(); });
        sweep->start(50);
    }
}
