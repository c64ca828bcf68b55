/*
 * Runs a poll loop on one thread that accepts local connections, collects each peer's frame, hands
 * the arguments to the handler and answers with a one-byte receipt. The constructor starts the
 * loop, and the destructor ends it through a wake pipe and joins the thread. The client list
 * belongs to run() alone, so it needs no lock.
 */
#include "platform/ZqInstanceListener.h"

#include "platform/ZqInstanceFrame.h"

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

const char kReceipt = '1';

using Clock = std::chrono::steady_clock;

struct Client {
    int fd;
    Clock::time_point deadline;
    QByteArray buffer;
};

// A failed lookup counts as another user, so the connection is refused.
bool peerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
}

} // namespace

ZqInstanceListener::ZqInstanceListener(int listenFd, Handler handler)
    : m_listenFd(listenFd), m_handler(std::move(handler))
{
    // Without the pipe the thread could not be woken to stop, so it is not started and running()
    // stays false; the destructor still closes listenFd.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
        return;
    }
    ::fcntl(m_listenFd, F_SETFL, ::fcntl(m_listenFd, F_GETFL) | O_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

ZqInstanceListener::~ZqInstanceListener()
{
    const char byte = 1;
    if (m_wake[1] >= 0) [[maybe_unused]]
        const ssize_t n = ::write(m_wake[1], &byte, 1);
    // The descriptors are closed after the join because run() polls them until it ends. A handler
    // call in progress is waited for.
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listenFd, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void ZqInstanceListener::run()
{
    const qint64 maxFrameBytes = ZqInstanceFrame::maxBytes();
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        int timeoutMs = -1;
        const Clock::time_point now = Clock::now();
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
            // The cast rounds down, so one is added: with 2.7 ms left, poll waits 3 ms instead of
            // waking early and spinning until the deadline.
            const int ms = left < 0 ? 0 : int(left) + 1;
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;

        // Read what arrived before accepting more, so fds[] still matches clients[].
        std::vector<Client> kept;
        // Client i sits at fds[i + 2], after the wake pipe and the listening socket.
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            bool done = false;
            if (fds[i + 2].revents != 0) {
                char chunk[4096];
                // One byte beyond the limit is allowed in, so that an overlong message can be
                // noticed. Room never falls to 0, so a recv result of 0 means the peer closed its
                // end.
                const qint64 room = maxFrameBytes + 1 - c.buffer.size();
                const ssize_t n = ::recv(c.fd, chunk, std::size_t(std::min<qint64>(room, sizeof chunk)), 0);
                if (n > 0) {
                    c.buffer.append(chunk, n);
                    QStringList args;
                    bool error = false;
                    if (c.buffer.size() > maxFrameBytes) {
                        done = true; // longer than any sender makes: dropped without a receipt
                    } else if (ZqInstanceFrame::parse(c.buffer, args, error)) {
                        // Runs on this thread, so a slow handler holds up the other clients and
                        // the destructor.
                        m_handler(args);
                        // MSG_NOSIGNAL keeps a peer that has already gone from raising SIGPIPE in
                        // this process.
                        [[maybe_unused]] const ssize_t sent = ::send(c.fd, &kReceipt, 1, MSG_NOSIGNAL);
                        done = true;
                    } else {
                        done = error;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    done = true;
                }
            }
            // The deadline is set at accept and not extended by arriving data, so a peer that
            // trickles bytes is dropped too.
            if (!done && Clock::now() >= c.deadline)
                done = true;
            if (done)
                ::close(c.fd);
            else
                kept.push_back(std::move(c));
        }
        clients.swap(kept);

        if (fds[1].revents != 0) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                // Another user's peer, or one too many at once: closed unread.
                if (!peerIsSameUser(fd) || int(clients.size()) >= MaxClients)
                    ::close(fd);
                else
                    clients.push_back({fd, Clock::now() + std::chrono::milliseconds(ReadTimeoutMs), {}});
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: wait instead of spinning on a pending connection.
                ::poll(nullptr, 0, 100);
            }
        }
    }
    for (const Client& c : clients)
        ::close(c.fd);
}
