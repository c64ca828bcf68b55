#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvanta::test {

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for download tests: a
// route table by path, a log of the requests, and routes that never answer.
class TestHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool hang = false;
    };
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // names in lower case
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const;

    void route(const std::string& path, Response response);
    void text(const std::string& path, std::string body) { route(path, {200, std::move(body), {}, false}); }
    void redirect(const std::string& path, const std::string& location, int status = 302)
    {
        route(path, {status, {}, {{"Location", location}}, false});
    }
    void hang(const std::string& path) { route(path, {200, {}, {}, true}); }

    std::vector<Request> requests() const;
    std::vector<std::string> requestedPaths() const;

private:
    void run();
    bool answer(int fd, const std::string& head);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Response> m_routes;
    std::vector<Request> m_log;
    std::thread m_thread;
};

} // namespace orvanta::test
