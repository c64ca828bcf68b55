#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvanta::capture {

// Keeps the streams of a take in step when its drive stops taking data.
// What waits for the drive (a stream's backlog: admitted past what the file
// has taken of any stream) is kept up to a bound; past it every stream
// leaves out the same span of time until the backlog is worked off, and the
// time after the span is moved back by it, so that the file has neither a
// hole in one stream nor copies in the other. Times are the streams' own
// (ns); called from their streaming threads.
class TakeGaps {
public:
    static constexpr int kStreams = 2;
    explicit TakeGaps(std::int64_t openAtNs = 2'000'000'000, std::int64_t closeBelowNs = 1'000'000'000)
        : m_openAt(openAtNs), m_closeBelow(closeBelowNs)
    {
    }

    // While the take's file is still being made, everything is held: what
    // waits then is no backlog of the drive's. Once the file is there, what
    // was held before counts as no backlog either.
    void hold();
    void release();
    // A buffer [pts, end) arriving at stream: whether it goes into the take.
    bool admit(int stream, std::int64_t pts, std::int64_t end);
    // A buffer of stream leaving for the file: how far the take's time is
    // moved back from there on.
    std::int64_t sent(int stream, std::int64_t pts);
    // Where a buffer admitted at pts lies in the take's file: moved back by
    // the time left out before it.
    std::int64_t fileTime(std::int64_t pts) const;
    // Where stream's admitted buffers end (-1 before the first).
    std::int64_t admittedUntil(int stream) const;
    // What waits for the drive now: the longest backlog of the streams.
    std::int64_t waitingNs() const;
    // How long the take's picture (its sound when it has none) is in its
    // file once all that waits is written, what was left out not counted.
    std::int64_t takenNs() const;
    // The time left out so far, a span still open included.
    std::int64_t leftOutNs() const;
    // Spans left out, an open one included.
    int gaps() const;

private:
    struct Gap {
        std::int64_t start = 0;
        std::int64_t end = -1;      // -1 while still open
        std::int64_t shiftAfter = 0; // all time left out up to the span's end
    };
    std::int64_t backlog(int stream) const;
    // How far the file has got, in its own time: the furthest any stream
    // has been sent on to it.
    std::int64_t filePosition() const;
    // All time left out before t, by the spans closed so far.
    std::int64_t shiftAt(std::int64_t t) const;
    const Gap* openGap() const { return !m_gaps.empty() && m_gaps.back().end < 0 ? &m_gaps.back() : nullptr; }

    const std::int64_t m_openAt;
    const std::int64_t m_closeBelow;
    mutable std::mutex m_mutex;
    std::int64_t m_seen[kStreams] = {-1, -1};
    std::int64_t m_first[kStreams] = {-1, -1};
    std::int64_t m_admitted[kStreams] = {-1, -1};
    std::int64_t m_sent[kStreams] = {-1, -1};
    std::vector<Gap> m_gaps;
    bool m_holding = false;
    // What was admitted while held, up to this time, is nobody's backlog.
    std::int64_t m_heldUntil = -1;
};

} // namespace orvanta::capture
