/*
 * Keeps, per key, the last count and when it last moved, and reports a silent key at most once
 * until that key is forgotten.
 */
#include "foundation/ZqProgressWatch.h"

#include <algorithm>

bool ZqProgressWatch::Stalled(const std::string& key, std::optional<std::uint64_t> count, std::int64_t nowMs)
{
    const auto [it, first] = m_entries.try_emplace(key, Entry{count, nowMs, false});
    Entry& e = it->second;
    if (first)
        return false;
    // A missing count leaves the clock running; any different count, even a smaller one, restarts
    // it.
    if (count && count != e.count) {
        e.count = count;
        e.since = nowMs;
        return false;
    }
    if (e.told || nowMs - e.since < m_silentMs)
        return false;
    e.told = true;
    return true;
}

void ZqProgressWatch::KeepOnly(const std::vector<std::string>& waited)
{
    std::erase_if(m_entries, [&](const auto& entry) {
        return std::find(waited.begin(), waited.end(), entry.first) == waited.end();
    });
}
