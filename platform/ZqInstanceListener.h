#pragma once

#include <QStringList>

#include <functional>
#include <thread>

// Serves the single-copy socket on a thread of its own, so that a later copy
// gets its receipt at once even while the window's thread is busy (starting
// up, or inside a modal box). Only peers of this user are served; a peer
// that does not finish its message in time is dropped.
class ZqInstanceListener {
public:
    // Called on the listener's thread with each complete argument list,
    // before the sender gets its receipt.
    using Handler = std::function<void(const QStringList&)>;

    static constexpr int MaxClients = 16;
    static constexpr int ReadTimeoutMs = 3000;

    // Takes over listenFd, a listening socket.
    ZqInstanceListener(int listenFd, Handler handler);
    ~ZqInstanceListener();
    // False when the thread could not be started (no descriptors left).
    bool running() const { return m_thread.joinable(); }
    ZqInstanceListener(const ZqInstanceListener&) = delete;
    ZqInstanceListener& operator=(const ZqInstanceListener&) = delete;

private:
    void run();

    int m_listenFd;
    int m_wake[2] = {-1, -1};
    Handler m_handler;
    std::thread m_thread;
};
