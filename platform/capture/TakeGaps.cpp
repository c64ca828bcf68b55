#include "platform/capture/TakeGaps.h"

#include <algorithm>
#include <utility>

namespace orvanta::capture {

void TakeGaps::hold()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void TakeGaps::release()
{
    std::lock_guard lock(m_mutex);
    if (!std::exchange(m_holding, false))
        return;
    m_heldUntil = std::max(m_admitted[0], m_admitted[1]);
}

std::int64_t TakeGaps::filePosition() const
{
    // What was held for the file waits for nothing.
    std::int64_t at = m_heldUntil >= 0 ? m_heldUntil - shiftAt(m_heldUntil) : -1;
    for (int s = 0; s < kStreams; ++s) {
        if (m_admitted[s] < 0)
            continue;
        // Nothing sent yet: all admitted so far waits.
        const std::int64_t sent = m_sent[s] >= 0 ? m_sent[s] : m_first[s];
        at = std::max(at, sent - shiftAt(sent));
    }
    return at;
}

std::int64_t TakeGaps::backlog(int stream) const
{
    if (m_admitted[stream] < 0 || m_holding)
        return 0;
    // Measured from the stream furthest on: the muxer keeps the picture a
    // while behind the sound as it interleaves them, and a busy processor
    // may hold one stream back further; neither is the drive's doing. A
    // span left out waits for nothing.
    return m_admitted[stream] - shiftAt(m_admitted[stream]) - filePosition();
}

std::int64_t TakeGaps::shiftAt(std::int64_t t) const
{
    for (auto it = m_gaps.rbegin(); it != m_gaps.rend(); ++it)
        if (it->end >= 0 && t >= it->end)
            return it->shiftAfter;
    return 0;
}

bool TakeGaps::admit(int stream, std::int64_t pts, std::int64_t end)
{
    std::lock_guard lock(m_mutex);
    end = std::max(end, pts);
    m_seen[stream] = std::max(m_seen[stream], end);
    const int other = 1 - stream;
    if (!m_gaps.empty()) {
        Gap& last = m_gaps.back();
        if (last.end < 0 && pts >= last.start) {
            if (backlog(0) >= m_closeBelow || backlog(1) >= m_closeBelow)
                return false;
            // Worked off: every stream goes on from a time none has passed.
            last.end = std::max(pts, m_seen[other]);
            last.shiftAfter += last.end - last.start;
        }
        if (pts >= last.start && pts < last.end)
            return false;
    }
    if (!openGap() && backlog(stream) >= m_openAt) {
        // From a time no stream has reached yet, so that each leaves out the same span.
        Gap gap;
        gap.start = std::max(pts, m_admitted[other]);
        gap.shiftAfter = m_gaps.empty() ? 0 : m_gaps.back().shiftAfter;
        m_gaps.push_back(gap);
        if (pts >= gap.start)
            return false;
    }
    if (m_first[stream] < 0)
        m_first[stream] = pts;
    m_admitted[stream] = std::max(m_admitted[stream], end);
    return true;
}

std::int64_t TakeGaps::sent(int stream, std::int64_t pts)
{
    std::lock_guard lock(m_mutex);
    m_sent[stream] = std::max(m_sent[stream], pts);
    return shiftAt(pts);
}

std::int64_t TakeGaps::admittedUntil(int stream) const
{
    std::lock_guard lock(m_mutex);
    return m_admitted[stream];
}

std::int64_t TakeGaps::waitingNs() const
{
    std::lock_guard lock(m_mutex);
    return std::max<std::int64_t>(0, std::max(backlog(0), backlog(1)));
}

std::int64_t TakeGaps::fileTime(std::int64_t pts) const
{
    std::lock_guard lock(m_mutex);
    return pts - shiftAt(pts);
}

std::int64_t TakeGaps::takenNs() const
{
    std::lock_guard lock(m_mutex);
    // A stream's own length: the file does not say when one began after the other.
    const int s = m_admitted[0] >= 0 ? 0 : 1;
    if (m_admitted[s] < 0)
        return 0;
    const std::int64_t end = m_admitted[s] - shiftAt(m_admitted[s]);
    const std::int64_t first = m_first[s] - shiftAt(m_first[s]);
    return std::max<std::int64_t>(0, end - first);
}

std::int64_t TakeGaps::leftOutNs() const
{
    std::lock_guard lock(m_mutex);
    if (m_gaps.empty())
        return 0;
    const Gap& last = m_gaps.back();
    if (last.end >= 0)
        return last.shiftAfter;
    const std::int64_t reached = std::max(m_seen[0], m_seen[1]);
    return last.shiftAfter + std::max<std::int64_t>(0, reached - last.start);
}

int TakeGaps::gaps() const
{
    std::lock_guard lock(m_mutex);
    return int(m_gaps.size());
}

} // namespace orvanta::capture
