#include "platform/ZqFolderChangeNotifier.h"
#include "foundation/ZqDriveWait.h"
#include "foundation/qt/ZqPathText.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                             IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

ZqFolderChangeNotifier::ZqFolderChangeNotifier(QObject* parent) : QObject(parent)
{
}

ZqFolderChangeNotifier::~ZqFolderChangeNotifier()
{
    Detach();
}

void ZqFolderChangeNotifier::SetDirectory(const QString& folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    if (m_active) {
        Detach();
        Attach();
    }
}

void ZqFolderChangeNotifier::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        Attach();
    else
        Detach();
}

void ZqFolderChangeNotifier::Attach()
{
    if (m_folder.isEmpty())
        return;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    // Adding the watch looks the folder up on its drive, which may not
    // answer: a thread of its own does it, on a descriptor of its own (the
    // same inotify instance), so that a detach meanwhile costs nothing.
    const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // A drive that answers has the watch in place when this returns.
    const std::string folder = ZqPathFromQString(m_folder);
    ZqRunOnDrive(folder, 300, [own, folder] {
        ::inotify_add_watch(own, folder.c_str(), kEvents | IN_ONLYDIR);
        ::close(own);
    });
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ZqFolderChangeNotifier::ReadEvents);
}

void ZqFolderChangeNotifier::Detach()
{
    delete m_notifier;
    m_notifier = nullptr;
    // Closing drops the watch and any unread events; the kernel waits for
    // every reader of the watch to be done first, tens of milliseconds on a
    // busy machine, so a thread of its own waits for it, not the window.
    if (m_fd >= 0)
        std::thread([fd = m_fd] { ::close(fd); }).detach();
    m_fd = -1;
}

void ZqFolderChangeNotifier::ReadEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
    }
    if (any)
        Q_EMIT Changed();
}
