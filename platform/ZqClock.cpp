/*
 * Reads the steady clock, which setting the system time does not move.
 */
#include "platform/ZqClock.h"

#include <chrono>

qint64 ZqSteadyClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
