/*
 * Fetches one address with libcurl into a new temporary file, up to a given number of bytes, and
 * hands the caller the file's name. Redirects are followed here and not by libcurl: the download
 * function runs one transfer per hop, so each new address passes the same checks before it is
 * contacted. perform drives a hop in short slices, while writeToSink stores the body in the Sink
 * that all hops share and that is emptied before each. One deadline covers all hops together. On
 * failure the file is unlinked and the error text is set.
 */
#include "update/ZqUpdateDownload.h"

#include "OrvantaVersion.h"
#include "update/ZqUpdateLog.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(char* s) const { curl_free(s); }
};

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Gives an empty string when the part is absent. libcurl allocates the text, so owned frees it
// after the returned string has copied it.
std::string urlPart(CURLU* url, CURLUPart part)
{
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK)
        return {};
    std::unique_ptr<char, CurlDeleter> owned(raw);
    return raw;
}

bool isLoopbackHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (host == "localhost" || host == "[::1]")
        return true;
    // Any dotted IPv4 address in 127.0.0.0/8.
    int dots = 0;
    // A letter anywhere ends the check, so a name such as 127.0.0.1.example is not taken for an
    // address.
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3 && host.rfind("127.", 0) == 0;
}

// The file is borrowed: the download function closes it. written never passes cap, and capped
// tells a stop at the limit from a real write error.
struct Sink {
    std::FILE* file = nullptr;
    std::int64_t written = 0;
    std::int64_t cap = 0;
    bool capped = false;
};

size_t writeToSink(char* data, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<Sink*>(userData);
    const size_t len = size * count;
    const auto room = static_cast<size_t>(std::max<std::int64_t>(0, sink->cap - sink->written));
    // With cap 1000 and 900 bytes written, a block of 300 has room for 100: those are kept, capped
    // is set, and returning 0 makes libcurl end with a write error. A body of exactly 1000 bytes
    // does not set capped.
    const size_t take = std::min(len, room);
    if (take && std::fwrite(data, 1, take, sink->file) != take)
        return 0;
    sink->written += static_cast<std::int64_t>(take);
    if (take < len) {
        // Stop the transfer; what was kept is the whole result.
        sink->capped = true;
        return 0;
    }
    return len;
}

// Connections are close-on-exec like every other descriptor of ours, so a
// program started meanwhile does not hold them open.
int closeSocketOnExec(void*, curl_socket_t socket, curlsocktype)
{
    // The present flags are read first so that the others survive. A failure here does not stop
    // the connection.
    const int flags = ::fcntl(socket, F_GETFD);
    if (flags != -1)
        ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
    return CURL_SOCKOPT_OK;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A redirect answer can carry a body of its own, which must not stay in front of the final one or
// count against the cap. The rewind comes before the cut because it flushes buffered bytes, which
// would otherwise reach the file afterwards.
bool resetSink(Sink& sink)
{
    sink.written = 0;
    sink.capped = false;
    std::rewind(sink.file);
    return ::ftruncate(::fileno(sink.file), 0) == 0;
}

// Without a cancel flag in the options, a download cannot be cancelled.
bool cancelled(const ZqDownloadOptions& options)
{
    return options.cancel && options.cancel->load();
}

// One transfer, run in short slices so that a cancel from another thread ends
// it within a slice instead of at a time-out.
CURLcode perform(CURL* c, const ZqDownloadOptions& options, bool& wasCancelled)
{
    wasCancelled = false;
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;
    for (;;) {
        // Tested before each slice, so a flag already set at the start ends the transfer before
        // any network work.
        if (cancelled(options)) {
            wasCancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        // Nothing runs any more, so the message queue holds the result of the transfer. On the
        // other ways out through a failing multi call, result keeps CURLE_FAILED_INIT.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
                    result = msg->data.result;
            }
            break;
        }
        // Waits for network activity, but at most 50 ms, which bounds how long a cancel goes
        // unnoticed while the line is quiet.
        if (curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK)
            break;
    }
    // The easy handle must be detached before multi is cleaned up, and the next hop uses it again.
    curl_multi_remove_handle(multi.get(), c);
    return result;
}

} // namespace

bool ZQ_IsHttpsAddress(const std::string& address)
{
    static const std::string prefix = "https://";
    return address.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), address.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string ZQ_AddressWithoutCredentials(const std::string& address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string::npos)
        return address;
    const auto start = scheme + 3;
    auto end = address.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = address.size();
    // The last @ before the first slash, question mark or hash ends the credentials: after the
    // scheme, user:p@ss@host/a@b becomes host/a@b. An @ further on belongs to the path and stays.
    const auto at = address.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start)
        return address;
    return address.substr(0, start) + address.substr(at + 1);
}

// The address is split by libcurl's own URL parser instead of by hand. Plain http passes only for
// a loopback host, https for any host that is not empty.
bool ZQ_IsAllowedDownloadAddress(const std::string& address)
{
    std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return false;
    const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
    if (scheme == "https")
        return !urlPart(url.get(), CURLUPART_HOST).empty();
    return scheme == "http" && isLoopbackHost(urlPart(url.get(), CURLUPART_HOST));
}

// On success the file is the caller's to delete. A body longer than maxBytes still counts as
// success and leaves its first maxBytes bytes; on failure localFile stays empty.
bool ZQ_DownloadToTempFile(const std::string& address, std::int64_t maxBytes,
                           const ZqDownloadOptions& options, std::string& localFile, std::string& error)
{
    localFile.clear();
    error.clear();
    initCurlOnce();

    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "orvanta-download-XXXXXX").string();
    // mkostemp replaces the X characters in place, so from here on pattern is the real file name.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a temporary file";
        return false;
    }
    Sink sink;
    // Once this succeeds the stream owns fd, and the single fclose near the end closes both.
    sink.file = ::fdopen(fd, "w+b");
    sink.cap = std::max<std::int64_t>(0, maxBytes);
    if (!sink.file) {
        ::close(fd);
        ::unlink(pattern.c_str());
        error = "cannot open a temporary file";
        return false;
    }

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, CurlDeleter> headers;
    for (const char* h : {"Cache-Control: no-cache", "Pragma: no-cache"})
        headers.reset(curl_slist_append(headers.release(), h));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.totalTimeoutMs);
    // A deadline left at its default value means none; otherwise the earlier of the two limits
    // applies.
    if (options.deadline != std::chrono::steady_clock::time_point{})
        deadline = std::min(deadline, options.deadline);
    std::string current = address;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool ok = false;
    for (int hop = 0; curl && !ok; ++hop) {
        if (cancelled(options)) {
            error = kZqDownloadCancelled;
            break;
        }
        // With maxHttpRedirects 0 the first request still goes out as hop 0, and a redirect from
        // it ends here at hop 1.
        if (hop > options.maxHttpRedirects) {
            error = "too many server redirects";
            break;
        }
        // A secure server may only send us on to another secure one.
        const bool secureOnly = options.secureOnly || (hop > 0 && ZQ_IsHttpsAddress(address));
        if (!ZQ_IsAllowedDownloadAddress(current) || (secureOnly && !ZQ_IsHttpsAddress(current))) {
            error = "address refused (only https is fetched)";
            if (current != address)
                error += ": " + ZQ_AddressWithoutCredentials(current);
            break;
        }
        // Worked out anew for each hop: of 30 s in all, 12 s spent on earlier hops leave 18 s for
        // this one.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !resetSink(sink)) {
            error = left.count() <= 0 ? "timed out" : "cannot write the temporary file";
            break;
        }
        CURL* c = curl.get();
        // The reset drops every option of the previous hop but keeps live connections, so all
        // options must be set again below.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, current.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects must come back as a plain status, or libcurl would go on to an address that
        // the checks above have not seen.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         std::min<long>(options.connectTimeoutMs, long(left.count())));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(left.count()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvanta/" ORVANTA_VERSION_TEXT);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeToSink);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &closeSocketOnExec);
        // Emptied for each hop, so that text found in it after the transfer belongs to this one.
        errorBuffer[0] = '\0';
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

        bool wasCancelled = false;
        const CURLcode rc = perform(c, options, wasCancelled);
        if (wasCancelled) {
            error = kZqDownloadCancelled;
            break;
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // A stop at the cap is the one transfer error let through; the status below still decides
        // whether the answer counts.
        if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.capped)) {
            // The buffer names the problem ("SSL certificate problem: ..."),
            // the code only its kind.
            error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
            break;
        }
        if (status >= 300 && status < 400) {
            char* next = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
            if (!next) {
                error = "redirect without a location (HTTP " + std::to_string(status) + ")";
                break;
            }
            // The text belongs to the handle, so it is copied before the next hop resets that
            // handle.
            current = next;
            continue;
        }
        if (status < 200 || status >= 300) {
            error = "HTTP " + std::to_string(status);
            break;
        }
        // Flushing here brings a late write error, such as a full disk, to light before success is
        // reported.
        ok = std::fflush(sink.file) == 0;
        if (!ok)
            error = "cannot write the temporary file";
    }
    // The loop did not run at all in this case, so no error text has been set yet.
    if (!curl)
        error = "cannot start a download";

    // The stream is closed on every way out of the loop; a failing close changes the result only
    // if all went well before, so an earlier reason is kept.
    if (std::fclose(sink.file) != 0 && ok) {
        ok = false;
        error = "cannot write the temporary file";
    }
    if (!ok) {
        ::unlink(pattern.c_str());
        qCInfo(lcUpdate) << "download of" << ZQ_AddressWithoutCredentials(address).c_str()
                         << "failed:" << error.c_str();
        return false;
    }
    localFile = pattern;
    return true;
}
