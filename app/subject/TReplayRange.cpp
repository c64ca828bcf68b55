/*
 * Reads a recording's start and end marks from the ".dat" file beside it and accepts them only as
 * an ordered pair within MaxMarkMs.
 */
#include "app/subject/TReplayRange.h"

#include "foundation/TFieldFile.h"

#include <charconv>

namespace {

std::int64_t Marker(const TFieldFile& data, const char* key)
{
    const std::string text = data.GetValue(key, "-1");
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12ms", a negative value or an overflowing one counts as no
    // mark.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return -1;
    return value;
}

} // namespace

TReplayRange TReplayRange::ForRecording(const std::string& recording)
{
    TReplayRange range;
    TFieldFile data;
    if (recording.empty() || !data.LoadFromFile(recording + ".dat"))
        return range;
    const std::int64_t start = Marker(data, "mark.start");
    const std::int64_t end = Marker(data, "mark.end");
    if (start < 0 || end < 0)
        return range;
    // MarkersIgnored tells an unusable pair from a missing one: equal marks set it, a single
    // absent mark does not.
    if (start >= end || end > MaxMarkMs) {
        range.MarkersIgnored = true;
        return range;
    }
    range.MarkStartMs = start;
    range.MarkEndMs = end;
    return range;
}
