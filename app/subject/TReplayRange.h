#pragma once

#include <cstdint>
#include <limits>
#include <string>

// The part of a recording that the replay plays: between the markers of its
// data file when both exist and make sense, else the whole file.
struct TReplayRange {
    // The largest marker whose 100-ns value still fits a 64-bit number.
    static constexpr std::int64_t MaxMarkMs = std::numeric_limits<std::int64_t>::max() / 10000;

    // Markers in milliseconds, -1 when absent.
    std::int64_t MarkStartMs = -1;
    std::int64_t MarkEndMs = -1;
    // Both markers were there but could not be used (beyond any clip, or the
    // end not after the start): the whole file plays.
    bool MarkersIgnored = false;

    bool Ranged() const { return MarkStartMs >= 0 && MarkEndMs >= 0; }
    // In units of 100 ns, as the player takes them.
    std::int64_t Start100ns() const { return MarkStartMs * 10000; }
    std::int64_t End100ns() const { return MarkEndMs * 10000; }

    // Reads recording + ".dat"; a missing or unreadable data file gives the
    // whole recording. A data file is outside input: hand-edited or foreign.
    static TReplayRange ForRecording(const std::string& recording);
};
