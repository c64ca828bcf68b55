#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Tells a drive that stopped from one that is only busy. Each thing waited
// for (a file being written) is sampled with a count of what its drive has
// finished: while the count moves, the drive works and the wait goes on; it
// counts as stalled once the count has stood still for silentMs (without a
// count, once it has waited that long).
class ZqProgressWatch {
public:
    explicit ZqProgressWatch(std::int64_t silentMs) : m_silentMs(silentMs) {}

    // True the one time key is found stalled; its first sample starts it.
    bool Stalled(const std::string& key, std::optional<std::uint64_t> count, std::int64_t nowMs);
    void Forget(const std::string& key) { m_entries.erase(key); }
    // Forgets every key but those still waited for.
    void KeepOnly(const std::vector<std::string>& waited);
    void SetSilentMs(std::int64_t silentMs) { m_silentMs = silentMs; }

private:
    struct Entry {
        std::optional<std::uint64_t> count;
        std::int64_t since = 0;
        bool told = false;
    };
    std::int64_t m_silentMs;
    std::map<std::string, Entry> m_entries;
};
