#include "platform/ZqSessionEnd.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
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
static_assert(std::atomic<bool>::is_always_lock_free, "armCutOff runs in a signal handler");

// The end that no longer waits for anything; only calls a signal handler may
// make. A thread held in a write to a drive that stopped answering cannot be
// ended before the drive answers: the descriptors go first, so that the
// window, the single-copy socket and the settings lock are given back even
// then, and a new copy can start. The line is said only where it cannot
// wait (a full pipe nobody reads).
[[noreturn]] void cutOff(const char* line, size_t length)
{
    ::close_range(3, ~0U, 0);
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, length);
    }
    ::_exit(1);
}

void onCutOffAlarm(int)
{
    static const char line[] = "The program did not finish ending within the time allowed after it was asked "
                               "to end, and ended without waiting further.\n";
    cutOff(line, sizeof line - 1);
}

} // namespace

void ZqSessionEnd::installCutOff()
{
    struct sigaction action {};
    action.sa_handler = onCutOffAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

void ZqSessionEnd::armCutOff()
{
    if (!gCutOffArmed.exchange(true))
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
