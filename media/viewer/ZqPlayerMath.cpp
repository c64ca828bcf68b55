/*
 * Converts between milliseconds, frames and 100 ns units, with -1 standing for "no value" in the
 * marker conversions.
 */
#include "media/viewer/ZqPlayerMath.h"

#include <cmath>
#include <limits>

std::int64_t ZqPlayerMath::MsToRefTime(std::int64_t ms)
{
    return ms * 10000;
}

double ZqPlayerMath::Fps(std::int64_t frameCount, std::int64_t duration100ns)
{
    if (frameCount <= 0 || duration100ns <= 0)
        return 0;
    // 250 frames over 100000000 units, which is 10 s, give 25.
    return double(frameCount) / (double(duration100ns) * 0.0000001);
}

bool ZqPlayerMath::UsableFps(double fps)
{
    return std::isfinite(fps) && fps > 0;
}

namespace {

int TruncatedToInt(double value)
{
    // Converting a double outside int's range is undefined, so such values become -1 first.
    if (!std::isfinite(value) || value >= double(std::numeric_limits<int>::max()) ||
        value <= double(std::numeric_limits<int>::min()))
        return -1;
    return int(std::trunc(value));
}

} // namespace

int ZqPlayerMath::MsToFrame(int ms, double fps)
{
    if (ms == -1 || !UsableFps(fps))
        return -1;
    return TruncatedToInt(ms * 0.001 * fps);
}

int ZqPlayerMath::FrameToMs(int frame, double fps)
{
    if (frame == -1 || !UsableFps(fps))
        return -1;
    // At 30 fps frame 1 gives 63 ms, which reads back as 1.89 and so 1; without the 0.9 it would
    // give 33 ms, 0.99 and frame 0.
    return TruncatedToInt((frame + 0.9) / fps * 1000);
}
