#pragma once

#include <cstdint>

// Unit conversions of the viewer's player. Markers are stored in whole
// milliseconds and shown as frames; every result is truncated towards zero.
// A rate that is not usable (a clip whose duration reads 0) gives -1 for
// every conversion, so such a clip has no markers.
class ZqPlayerMath {
public:
    // ms as a count of 100 ns units.
    static std::int64_t MsToRefTime(std::int64_t ms);
    // Frames per second of a clip; 0 when the duration or count is not usable.
    static double Fps(std::int64_t frameCount, std::int64_t duration100ns);
    static bool UsableFps(double fps);
    // -1 stays -1.
    static int MsToFrame(int ms, double fps);
    // -1 stays -1. The 0.9 keeps a stored marker reading back as the same frame.
    static int FrameToMs(int frame, double fps);
};
