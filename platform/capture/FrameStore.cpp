/*
 * Keeps the newest frame under one mutex: each put swaps it in, counts it and wakes the waiters,
 * while readers get a QImage sharing its pixels.
 */
#include "platform/capture/FrameStore.h"

#include <chrono>

namespace orvanta::capture {

void FrameStore::put(const QImage& frame)
{
    QImage old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(m_frame); // released outside the lock
        m_frame = frame;
        ++m_count;
    }
    m_cv.notify_all();
}

bool FrameStore::put(const QImage& frame, int generation)
{
    QImage old;
    {
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that stores, so no reset(int) can slip in between and
        // receive the old stream's frame.
        if (generation != m_generation)
            return false;
        old = std::move(m_frame);
        m_frame = frame;
        ++m_count;
    }
    m_cv.notify_all();
    return true;
}

QImage FrameStore::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_frame;
}

std::uint64_t FrameStore::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool FrameStore::waitForFrame(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [this] { return m_aborted || !m_frame.isNull(); });
    return !m_aborted && !m_frame.isNull();
}

void FrameStore::reset()
{
    // Declared before the lock, so destroyed after it: dropping the last reference may unmap a
    // GStreamer buffer.
    QImage old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_frame);
    m_frame = QImage();
    // The generation stays, so its writer can go on storing.
    m_count = 0;
}

void FrameStore::reset(int generation)
{
    QImage old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_frame);
    m_frame = QImage();
    m_count = 0;
    m_generation = generation;
}

void FrameStore::abort()
{
    {
        std::lock_guard lock(m_mutex);
        // Never cleared, not even by reset: later waits return false at once.
        m_aborted = true;
    }
    m_cv.notify_all();
}

} // namespace orvanta::capture
