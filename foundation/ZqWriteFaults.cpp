#include "foundation/ZqWriteFaults.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// 0: unarmed, otherwise the armed step + 1.
std::atomic<int> gArmedStep{0};
std::atomic<int> gCountdown{0};
std::atomic<int> gError{0};
std::atomic<bool> gFired{false};
// Calls that fail once the countdown reached them; negative: all.
std::atomic<int> gTimes{1};
std::array<std::atomic<int>, 5> gDelayMs{};

} // namespace

void ZqWriteFaults::Arm(ZqWriteStep step, int nth, int err, int times)
{
    gArmedStep = 0;
    gCountdown = nth;
    gError = err;
    gTimes = times == 0 ? 1 : times;
    gFired = false;
    gArmedStep = static_cast<int>(step) + 1;
}

void ZqWriteFaults::Disarm()
{
    gArmedStep = 0;
    gFired = false;
}

bool ZqWriteFaults::Fired()
{
    return gFired.load();
}

void ZqWriteFaults::SetDelay(ZqWriteStep step, int ms)
{
    gDelayMs[static_cast<std::size_t>(step)] = ms;
}

int ZqWriteFaults::Take(ZqWriteStep step)
{
    if (const int ms = gDelayMs[static_cast<std::size_t>(step)].load(std::memory_order_relaxed); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const int armed = gArmedStep.load(std::memory_order_relaxed);
    if (armed == 0 || armed != static_cast<int>(step) + 1)
        return 0;
    const int left = gCountdown.fetch_sub(1);
    if (left > 1)
        return 0;
    // left runs 1, 0, -1...: the nth call and those after it while times lasts.
    const int times = gTimes.load();
    if (times >= 0 && 1 - left >= times)
        return 0;
    gFired = true;
    return gError.load();
}
