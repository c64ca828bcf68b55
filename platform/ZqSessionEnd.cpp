#include "platform/ZqSessionEnd.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> gRequested{false};

} // namespace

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
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(1);
    }).detach();
    closeOpenDialogs();
    // Boxes opened on the way out by code that does not ask first.
    if (QCoreApplication::instance()) {
        auto* sweep = new QTimer(QCoreApplication::instance());
        QObject::connect(sweep, &QTimer::timeout, [] { closeOpenDialogs(); });
        sweep->start(50);
    }
}
