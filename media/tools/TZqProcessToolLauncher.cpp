#include "media/tools/TZqProcessToolLauncher.h"

#include "platform/ZqShellOpen.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// QProcess (before Qt 6.6) passes every descriptor without close-on-exec to a
// detached program. None of ours is meant for a tool, so all of them above
// the standard three are marked close-on-exec first; Qt's own pipes already are.
void MarkDescriptorsCloseOnExec()
{
#if defined(SYS_close_range)
    constexpr unsigned kCloseRangeCloexec = 1U << 2;
    if (syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec) == 0)
        return;
#endif
    rlimit limit{};
    rlim_t last = 4096;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        last = limit.rlim_cur;
    for (rlim_t fd = 3; fd < last; ++fd) {
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags != -1 && !(flags & FD_CLOEXEC))
            fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

int TZqProcessToolLauncher::Launch(const TZqToolCommand& command)
{
    m_started = 0;
    if (command.verb) {
        if (command.operation == "open" || command.operation == "edit" || command.operation == "explore")
            return ZqShellOpen(command.program, {}, command.workingFolder);
        return ZQ_SHELL_ERR_NOASSOC;
    }
    if (command.program.empty())
        return ZQ_SHELL_ERR_FILE_NOT_FOUND;
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << QString::fromStdString(argument);
    MarkDescriptorsCloseOnExec();
    qint64 pid = 0;
    if (!QProcess::startDetached(QString::fromStdString(command.program), arguments,
                                 QString::fromStdString(command.workingFolder), &pid))
        return ZQ_SHELL_ERR_FILE_NOT_FOUND;
    m_started = pid;
    return ZQ_SHELL_OPEN_OK;
}
