#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// How one download behaves; tests shorten the time-outs.
struct ZqDownloadOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    int maxHttpRedirects = 10;
    // The whole remote check (version file, its overrides, what's-new text)
    // blocks the window, so it gets one budget of its own.
    long checkTimeoutMs = 60000;
    // No download runs past this point; unset (the epoch) for none. The check sets it.
    std::chrono::steady_clock::time_point deadline{};
    // Only https is fetched; set once a chain of downloads began on https, so
    // neither the server nor an override can send it on to plain http.
    bool secureOnly = false;
    // Set from another thread to end the downloads at once; null for none.
    const std::atomic<bool>* cancel = nullptr;
};

// Fetches address fresh from the server (no cached copy) into a new temporary
// file and gives its path in localFile; the caller removes it. At most maxBytes
// are kept: a longer body is cut there. Only https, or http to this machine,
// is fetched, and server redirects are followed only under the same rule.
// On failure no file is left and error says why (without credentials);
// a cancelled download fails with kZqDownloadCancelled.
inline constexpr const char* kZqDownloadCancelled = "cancelled";
bool ZQ_DownloadToTempFile(const std::string& address, std::int64_t maxBytes,
                           const ZqDownloadOptions& options, std::string& localFile, std::string& error);

// True for an https address, and for an http address whose host is a loopback name or address.
bool ZQ_IsAllowedDownloadAddress(const std::string& address);
bool ZQ_IsHttpsAddress(const std::string& address);

// The address with any user name and password taken out, for messages and logs.
std::string ZQ_AddressWithoutCredentials(const std::string& address);
