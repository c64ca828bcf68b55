#include "foundation/ZqWriteFaults.h"

#include <atomic>

namespace {

// 0: unarmed, otherwise the armed step + 1.
std::atomic<int> gArmedStep{0};
std::atomic<int> gCountdown{0};
std::atomic<int> gError{0};
std::atomic<bool> gFired{false};

} // namespace

void ZqWriteFaults::Arm(ZqWriteStep step, int nth, int err)
{
    gArmedStep = 0;
    gCountdown = nth;
    gError = err;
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

int ZqWriteFaults::Take(ZqWriteStep step)
{
    const int armed = gArmedStep.load(std::memory_order_relaxed);
    if (armed == 0 || armed != static_cast<int>(step) + 1)
        return 0;
    if (gCountdown.fetch_sub(1) != 1)
        return 0;
    gFired = true;
    return gError.load();
}
