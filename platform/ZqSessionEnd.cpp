#include "platform/ZqSessionEnd.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<bool> gRequested{false};
std::atomic<bool> gCutOffArmed{false};
std::atomic<bool> gCuttingOff{false};
static_assert(std::atomic<bool>::is_always_lock_free, "armCutOff runs in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "the sweep runs in a signal handler");

// The close of a file on a drive that does not answer (FUSE, a network
// drive) waits for the drive, and so does the end of the process, which
// closes what is still in its table, even after _exit, where no signal ends
// the wait. Such files are closed by a closer instead, all in one
// close_range: it takes each file out of the table before it waits on it,
// and once the process ends (a kill is pending for the closer) each close
// left in that call gives up its wait at once. So one thread lets go of any
// number of such files, and the end of the process finds none of them.
// Two closers: one for the orderly end's sweep, one for a cut-off during it.
constexpr int CloserCount = 2;
int gCloserPipe[2] = {-1, -1};
// What each closer was handed: a span of descriptors, and whether its
// close_range has returned.
struct Span {
    std::atomic<int> lo{-1};
    std::atomic<int> hi{-1};
    std::atomic<bool> taken{false};
    std::atomic<bool> closed{false};
};
Span gSpans[CloserCount];
// Put in place of what the cut-off lets go of, so that the number stays
// taken while other threads still run: an open on one of them must not get
// it, nor a late write through it reach the file that open made.
int gNullFd = -1;
// Armed by armCutOff(): a thread of its own ends the process, since a
// signal may be handed to a thread that a drive holds.
int gWatchPipe[2] = {-1, -1};

void closerLoop()
{
    for (;;) {
        int slot = -1;
        const ssize_t n = ::read(gCloserPipe[0], &slot, sizeof slot);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof slot) || slot < 0 || slot >= CloserCount)
            return;
        Span& span = gSpans[slot];
        ::close_range(unsigned(span.lo.load()), unsigned(span.hi.load()), 0);
        span.closed.store(true);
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

// Our own descriptors go to the top of the table, above every span a closer
// is handed, so that no close_range takes them.
void moveHigh(int& fd)
{
    rlimit limit {};
    if (fd < 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Not past 1024: the table grows to the highest number in it.
    const rlim_t top = std::min<rlim_t>(limit.rlim_cur, 1024);
    if (top < 64)
        return;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, int(top) - 16);
    if (high < 0)
        return;
    ::close(fd);
    fd = high;
}

bool isOwnFd(int fd)
{
    return fd == gCloserPipe[0] || fd == gCloserPipe[1] || fd == gWatchPipe[0] || fd == gWatchPipe[1] ||
           fd == gNullFd;
}

bool fdOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Already in a closer's span: being closed, or left to its close_range.
bool beingClosed(int fd)
{
    for (const Span& span : gSpans)
        if (span.taken.load() && fd >= span.lo.load() && fd <= span.hi.load())
            return true;
    return false;
}

void pauseUs(long us)
{
    timespec t{us / 1000000, (us % 1000000) * 1000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

long elapsedUs(const timespec& since)
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000000L + (now.tv_nsec - since.tv_nsec) / 1000;
}

// Walks the process's descriptors from 3 on; only calls a signal handler may
// make, and nothing shared with another sweep (the cut-off may run during
// the orderly end's). Returns the span from the lowest to the highest whose
// close may wait, those in a closer's span already left out; with
// releaseRest, every other one is let go of here, /dev/null put in its place.
std::pair<int, int> sweepDescriptors(bool releaseRest)
{
    int lo = -1;
    int hi = -1;
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // No /proc: everything closes here, as it would at the end anyway.
        if (releaseRest)
            ::close_range(3, ~0U, 0);
        return {lo, hi};
    }
    alignas(8) char buffer[2048];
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
            if (fd < 3 || fd == dir || isOwnFd(fd) || beingClosed(fd))
                continue;
            if (closeMayWait(fd)) {
                lo = lo < 0 ? fd : std::min(lo, fd);
                hi = std::max(hi, fd);
            } else if (releaseRest) {
                if (gNullFd < 0 || ::dup2(gNullFd, fd) < 0)
                    ::close(fd);
            }
        }
    }
    ::close(dir);
    return {lo, hi};
}

// How many of the span's numbers are still in the table: the closer takes
// them out one by one, each before it waits on its file.
int stillOpen(int lo, int hi)
{
    int open = 0;
    for (int fd = lo; fd <= hi; ++fd)
        open += fdOpen(fd) ? 1 : 0;
    return open;
}

// Hands the span to a free closer and waits until its close_range runs (the
// first file has left the table), at most half a second; then at most
// closedUs more for it to return, and only while its files keep leaving the
// table: one held by a drive that stopped answering holds all after it, and
// no wait helps.
void handToCloser(std::pair<int, int> span, long closedUs)
{
    const auto [lo, hi] = span;
    if (lo < 0 || gCloserPipe[1] < 0)
        return;
    int slot = 0;
    for (; slot < CloserCount; ++slot) {
        bool taken = false;
        if (gSpans[slot].taken.compare_exchange_strong(taken, true))
            break;
    }
    if (slot == CloserCount)
        return;
    Span& handed = gSpans[slot];
    handed.lo.store(lo);
    handed.hi.store(hi);
    if (::write(gCloserPipe[1], &slot, sizeof slot) != ssize_t(sizeof slot))
        return;
    timespec since {};
    ::clock_gettime(CLOCK_MONOTONIC, &since);
    // Not a moment longer than needed: the first file's number is free from
    // then until the end, and another thread's open may take it.
    while (!handed.closed.load() && fdOpen(lo) && elapsedUs(since) < 500000)
        ::sched_yield();
    constexpr long StuckUs = 250000;
    ::clock_gettime(CLOCK_MONOTONIC, &since);
    timespec moved = since;
    int left = stillOpen(lo, hi);
    while (!handed.closed.load() && elapsedUs(since) < closedUs && elapsedUs(moved) < StuckUs) {
        pauseUs(1000);
        if (const int now = stillOpen(lo, hi); now != left) {
            left = now;
            ::clock_gettime(CLOCK_MONOTONIC, &moved);
        }
    }
}

// The end that no longer waits for anything; only calls a signal handler may
// make. A thread held in a write to a drive that stopped answering cannot be
// ended before the drive answers: the descriptors go first, so that the
// window, the single-copy socket and the settings lock are given back even
// then, and a new copy can start. Files on a drive whose close may wait go
// to a closer, whom the end of the process lets go. The line is said only
// where it cannot wait (a full pipe nobody reads).
[[noreturn]] void cutOff(const char* line, size_t length)
{
    // One cut-off at a time; a second caller waits for the first's end.
    if (gCuttingOff.exchange(true))
        for (;;)
            ::pause();
    handToCloser(sweepDescriptors(true), 0);
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, length);
    }
    ::_exit(1);
}

// The last thing before the process ends (registered first, run last):
// the end of the process closes what is still open, a take's file on a
// drive that stopped answering included, and would wait for that drive. A
// file on a drive that answers is closed in a moment (with what lies between
// such files in the table); one on a drive that does not is let go by the
// end of the process.
void letGoOfSlowFiles()
{
    handToCloser(sweepDescriptors(false), 1000000);
}

// The window's thread, and when it took the end up (microseconds on the
// monotonic clock; -1 until then).
int gWindowThread = -1;
std::atomic<long long> gEndTakenUpUs{-1};
static_assert(std::atomic<long long>::is_always_lock_free, "the cut-off's thread reads it");

long long nowUs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// Nanoseconds the window's thread has run or waited for a processor; -1
// where that cannot be read.
long long windowThreadWork()
{
    if (gWindowThread < 0)
        return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", gWindowThread);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long running = 0, queued = 0;
    if (n <= 0 || std::sscanf(text, "%llu %llu", &running, &queued) != 2)
        return -1;
    return (long long)(running + queued);
}

// Ends the wait of an armed cut-off. Until the window's thread has taken the
// end up it is given time for as long as it works, running or waiting for a
// processor: a start-up that is slow on a busy machine is no hang. Held
// (asleep in a call that does not return, as on a drive that stopped
// answering), it is cut off CutOffSeconds after it last worked; once it has
// taken the end up, CutOffSeconds after that. A thread that works and never
// gets to the end is cut off after StartUpCapSeconds.
void waitForTheEnd()
{
    // This thread runs: it keeps the time from here on.
    ::alarm(0);
    constexpr long long BoundUs = ZqSessionEnd::CutOffSeconds * 1000000LL;
    constexpr long long StartUpCapUs = 60 * 1000000LL;
    constexpr long long WorkedNs = 1000000; // a millisecond of work in a look
    const long long armed = nowUs();
    long long worked = armed;
    long long work = windowThreadWork();
    for (;;) {
        const long long now = nowUs();
        const long long takenUp = gEndTakenUpUs.load();
        if (takenUp >= 0) {
            const long long end = std::max(armed, takenUp) + BoundUs;
            if (end > now)
                pauseUs(long(end - now));
            return;
        }
        if (now - worked >= BoundUs || now - armed >= StartUpCapUs)
            return;
        pauseUs(100000);
        const long long seen = windowThreadWork();
        if (seen >= 0 && work >= 0 && seen - work >= WorkedNs)
            worked = nowUs();
        if (seen >= 0 && (work < 0 || seen - work >= WorkedNs))
            work = seen;
    }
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
    gWindowThread = int(::syscall(SYS_gettid));
    struct sigaction action {};
    action.sa_handler = onCutOffAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    if (gCloserPipe[0] >= 0)
        return;
    gNullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    moveHigh(gNullFd);
    std::atexit(letGoOfSlowFiles);
    // The threads start with every signal blocked: a signal for the program
    // must never wait on a thread held in a close.
    sigset_t old;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    if (::pipe2(gCloserPipe, O_CLOEXEC) == 0) {
        moveHigh(gCloserPipe[0]);
        moveHigh(gCloserPipe[1]);
        ::fcntl(gCloserPipe[1], F_SETFL, O_NONBLOCK);
        for (int i = 0; i < CloserCount; ++i)
            std::thread(closerLoop).detach();
    }
    if (::pipe2(gWatchPipe, O_CLOEXEC) == 0) {
        moveHigh(gWatchPipe[0]);
        moveHigh(gWatchPipe[1]);
        ::fcntl(gWatchPipe[1], F_SETFL, O_NONBLOCK);
        std::thread([] {
            pollfd armed{gWatchPipe[0], POLLIN, 0};
            while (::poll(&armed, 1, -1) != 1) {
            }
            waitForTheEnd();
            cutOff(kCutOffLine, sizeof kCutOffLine - 1);
        }).detach();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ZqSessionEnd::armCutOff()
{
    if (gCutOffArmed.exchange(true))
        return;
    // Should the watch not get to run; once it runs it takes this back. Set
    // before the watch is woken, so that it is never set after that.
    ::alarm(CutOffSeconds + 1);
    const char byte = 1;
    if (gWatchPipe[1] < 0 || ::write(gWatchPipe[1], &byte, 1) != 1)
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
    if (::syscall(SYS_gettid) == gWindowThread)
        gEndTakenUpUs = nowUs();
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
