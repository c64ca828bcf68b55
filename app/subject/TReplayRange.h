#pragma once

#include <cstdint>
#include <string>

// The part of a recording that the replay plays: between the markers of its
// data file when both exist, else the whole file.
struct TReplayRange {
    // Markers in milliseconds, -1 when absent.
    std::int64_t MarkStartMs = -1;
    std::int64_t MarkEndMs = -1;

    bool Ranged() const { return MarkStartMs >= 0 && MarkEndMs >= 0; }
    // In units of 100 ns, as the player takes them.
    std::int64_t Start100ns() const { return MarkStartMs * 10000; }
    std::int64_t End100ns() const { return MarkEndMs * 10000; }

    // Reads recording + ".dat"; a missing or unreadable data file gives the
    // whole recording.
    static TReplayRange ForRecording(const std::string& recording);
};
