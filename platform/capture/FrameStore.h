#pragma once

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvanta::capture {

// The last frame of a stream, written by a streaming thread and read by
// anyone; waiters can block (bounded) for the first frame.
class FrameStore {
public:
    void put(const QImage& frame);
    // Stores the frame only while the store belongs to that generation (a
    // player's frames after it was closed or replaced are dropped).
    bool put(const QImage& frame, int generation);
    QImage latest() const;
    std::uint64_t count() const;
    // Waits up to timeoutMs for a frame; false when none came or on abort().
    bool waitForFrame(int timeoutMs);
    void reset();
    // Empties the store and gives it to a generation.
    void reset(int generation);
    // Wakes all waiters for good (the owner goes away).
    void abort();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    QImage m_frame;
    std::uint64_t m_count = 0;
    bool m_aborted = false;
    int m_generation = 0;
};

} // namespace orvanta::capture
