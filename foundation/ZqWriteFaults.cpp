/*
 * Lets tests steer the write steps through process-wide state that Take consults: a delay, a block
 * and a countdown to an errno for each step. Take applies them in that order, so a blocked call
 * looks at its fault only once it is released. The fault fields are atomics, while the count of
 * held calls is guarded by the mutex of the condition variable.
 */
#include "foundation/ZqWriteFaults.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Equals the number of ZqWriteStep enumerators; their values index the arrays here without a
// bounds check, so a new step needs it raised.
constexpr std::size_t kSteps = 8;

struct Armed {
    std::atomic<bool> on{false};
    std::atomic<int> countdown{0};
    std::atomic<int> error{0};
    // Calls that fail once the countdown reached them; negative: all.
    std::atomic<int> times{1};
};

std::array<Armed, kSteps> gArmed;
// Any step armed: the fast path of Take reads only this.
std::atomic<bool> gAnyArmed{false};
std::atomic<bool> gFired{false};
std::array<std::atomic<int>, kSteps> gDelayMs{};

// Blocked steps, one bit each; callers wait on the condition until released.
std::atomic<unsigned> gBlocked{0};
std::mutex gBlockMutex;
std::condition_variable gBlockCv;
int gHeld = 0;

std::size_t indexOf(ZqWriteStep step)
{
    return static_cast<std::size_t>(step);
}

void arm(ZqWriteStep step, int nth, int err, int times)
{
    Armed& a = gArmed[indexOf(step)];
    // Off while the fields change and on again last, so a Take that begins meanwhile passes
    // instead of reading a half-set fault.
    a.on = false;
    a.countdown = nth;
    a.error = err;
    a.times = times == 0 ? 1 : times;
    gFired = false;
    a.on = true;
    gAnyArmed = true;
}

} // namespace

void ZqWriteFaults::Arm(ZqWriteStep step, int nth, int err, int times)
{
    for (Armed& a : gArmed)
        a.on = false;
    arm(step, nth, err, times);
}

void ZqWriteFaults::ArmAlso(ZqWriteStep step, int nth, int err, int times)
{
    arm(step, nth, err, times);
}

void ZqWriteFaults::Disarm()
{
    gAnyArmed = false;
    for (Armed& a : gArmed)
        a.on = false;
    gFired = false;
}

bool ZqWriteFaults::Fired()
{
    return gFired.load();
}

void ZqWriteFaults::SetDelay(ZqWriteStep step, int ms)
{
    gDelayMs[indexOf(step)] = ms;
}

void ZqWriteFaults::Block(ZqWriteStep step)
{
    std::lock_guard lock(gBlockMutex);
    gBlocked |= 1u << indexOf(step);
}

void ZqWriteFaults::Release()
{
    {
        // Clearing the bits under the mutex keeps a waiter from testing the old value and then
        // sleeping past the notification.
        std::lock_guard lock(gBlockMutex);
        gBlocked = 0;
    }
    gBlockCv.notify_all();
}

int ZqWriteFaults::Held()
{
    std::lock_guard lock(gBlockMutex);
    return gHeld;
}

int ZqWriteFaults::Take(ZqWriteStep step)
{
    const std::size_t i = indexOf(step);
    if (const int ms = gDelayMs[i].load(std::memory_order_relaxed); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (gBlocked.load(std::memory_order_relaxed) & (1u << i)) {
        std::unique_lock lock(gBlockMutex);
        ++gHeld;
        gBlockCv.wait(lock, [i] { return (gBlocked.load() & (1u << i)) == 0; });
        --gHeld;
    }
    if (!gAnyArmed.load(std::memory_order_relaxed))
        return 0;
    Armed& a = gArmed[i];
    if (!a.on.load())
        return 0;
    // With nth 2 and times 1 the calls see 2, 1 and 0: the first passes, the second fails, and the
    // third passes because 1 - 0 reaches times.
    const int left = a.countdown.fetch_sub(1);
    if (left > 1)
        return 0;
    // left runs 1, 0, -1...: the nth call and those after it while times lasts.
    const int times = a.times.load();
    if (times >= 0 && 1 - left >= times)
        return 0;
    gFired = true;
    return a.error.load();
}
