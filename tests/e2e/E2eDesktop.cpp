/*
 * Runs the desktop around an end-to-end test: a private X server, a clean home, key presses and
 * window pictures. Start launches the server and publishes its display name only on success, and
 * the destructor ends the process. The remaining functions are independent and hold no state: they
 * change this process's environment, send a key or write images. External programs are looked up
 * by FindProgram, and an empty result selects the fallback or failure path.
 */
#include "tests/e2e/E2eDesktop.h"

#include "platform/ZqGlobalHotkeys.h"
#include "tests/support/FindProgram.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvanta::e2e {

namespace {

using orvanta::test::FindProgram;

} // namespace

bool TwoScreenServer::Available()
{
    return !FindProgram("Xvfb").empty();
}

bool TwoScreenServer::Start()
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty())
        return false;
    // The server writes its display number to the pipe once it accepts
    // clients; only the pipe's write end is handed down.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{xvfb, "-displayfd", fd};
    // The default sizes give "-screen 0 1280x800x24 -screen 1 1024x768x24".
    for (std::size_t i = 0; i < m_screens.size(); ++i)
        args.insert(args.end(), {"-screen", std::to_string(i), m_screens[i]});
    args.insert(args.end(), {"-nolisten", "tcp"});
    // These pointers refer to the strings in args, so args must stay unchanged until the spawn;
    // the list has to end with a null.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Our copy of the write end is closed right after this, so a server that dies early yields end
    // of file below rather than a full wait.
    const int spawned = posix_spawn(&pid, xvfb.c_str(), nullptr, nullptr, argv.data(), environ);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    // Kept before the number is read, so that the destructor also ends a server whose start fails
    // further down.
    m_pid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Up to 20 s on a loaded machine.
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    // A reply of "99\n" has become "99" here and gives the display ":99".
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    m_display = ":" + number;
    return true;
}

TwoScreenServer::~TwoScreenServer()
{
    // Zero means nothing was spawned; kill with pid 0 would signal our own process group.
    if (m_pid) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void UseFreshHome(const std::string& home)
{
    // Has to come before HOME and XDG_CACHE_HOME are replaced below, as the path is built from
    // their old values.
    if (!std::getenv("GST_REGISTRY")) {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* oldHome = std::getenv("HOME");
        std::string base = cache && *cache ? cache : std::string(oldHome ? oldHome : "/tmp") + "/.cache";
#if defined(__x86_64__)
        const char* arch = "x86_64";
#elif defined(__aarch64__)
        const char* arch = "aarch64";
#else
        const char* arch = nullptr;
#endif
        if (arch)
            setenv("GST_REGISTRY", (base + "/gstreamer-1.0/registry." + arch + ".bin").c_str(), 1);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    // Plain Qt dialogs, whatever desktop the run was started from.
    unsetenv("QT_QPA_PLATFORMTHEME");
    unsetenv("XDG_CURRENT_DESKTOP");
}

void PressDesktopKey(const char* keyName, int code, ZqGlobalHotkeys* hotKeys)
{
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) {
        if (hotKeys)
            Q_EMIT hotKeys->pressed(code);
        return;
    }
    QProcess::execute(QString::fromStdString(xdotool), {QStringLiteral("key"), QLatin1String(keyName)});
}

void SaveWindowShots(const QString& step)
{
    const QString folder = qEnvironmentVariable("ORVANTA_E2E_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Counts visible windows only and keeps names apart, as in "1a-options-2-Name.png".
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        QString name = w->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(w->metaObject()->className());
        w->grab().save(QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(step).arg(++n).arg(name)));
    }
}

} // namespace orvanta::e2e
