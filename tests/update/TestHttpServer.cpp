/*
 * Serves canned HTTP responses to tests from one background thread. The constructor opens a
 * loopback socket and starts run(), which polls the connections, gathers each client's bytes up to
 * the blank line that ends the request head, and hands that head to answer() for logging and the
 * reply. Tests add routes and read the log from their own thread, so m_mutex guards both. The
 * destructor wakes the loop through a pipe and waits for it to finish.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace orvanta::test {

namespace {

// send() may take only part of the bytes, so the loop continues from what was sent. MSG_NOSIGNAL
// turns a client that hung up into an error return instead of a SIGPIPE that would end the test
// process.
bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below writes the chosen one back into
    // addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("test server cannot listen");
    m_port = ntohs(addr.sin_port);
    // Started last, because run() uses the listening socket and the pipe at once.
    m_thread = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer()
{
    const char stop = 1;
    [[maybe_unused]] auto n = ::write(m_wake[1], &stop, 1);
    // The join must come before the closes, since run() polls these descriptors until it sees the
    // stop byte.
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string TestHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void TestHttpServer::route(const std::string& path, Response response)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(response);
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can walk it while the server logs more.
    return m_log;
}

std::vector<std::string> TestHttpServer::requestedPaths() const
{
    std::vector<std::string> paths;
    for (const auto& r : requests())
        paths.push_back(r.path);
    return paths;
}

// Logs the request and answers it; false when the connection is to stay open unanswered.
bool TestHttpServer::answer(int fd, const std::string& head)
{
    Request request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    first >> request.method >> request.path;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
    }
    // A path without a route gets this 404.
    Response response{404, "not found", {}, false};
    {
        // Logging comes before the reply, so a client that has its response finds its request in
        // the log. The response is copied out, which keeps the lock from being held while sending.
        std::lock_guard lock(m_mutex);
        m_log.push_back(request);
        if (auto it = m_routes.find(request.path); it != m_routes.end())
            response = it->second;
    }
    if (response.hang)
        return false;
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(fd, out) && sendAll(fd, response.body);
    return true;
}

void TestHttpServer::run()
{
    struct Client {
        int fd;
        std::string data;
        bool hung = false;
    };
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const auto& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        // Entry i belongs to clients[i - 2], after the pipe and the listener. A client accepted in
        // this round has no entry yet and waits for the next poll.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            Client& c = clients[i - 2];
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(c.fd);
                // Only marks the client; erasing it here would shift the indexes that still pair
                // with fds.
                c.fd = -1;
                continue;
            }
            // A hung client is still read, with its bytes dropped, so that its closing is noticed.
            if (c.hung)
                continue;
            c.data.append(buffer, std::size_t(n));
            const auto end = c.data.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            if (answer(c.fd, c.data.substr(0, end))) {
                ::close(c.fd);
                c.fd = -1;
            } else {
                c.hung = true;
            }
        }
        clients.erase(
            std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
            clients.end());
    }
    for (const auto& c : clients)
        ::close(c.fd);
}

} // namespace orvanta::test
