#pragma once

#include <QtGlobal>

// Monotonic milliseconds, replaceable in tests.
class ZqClock {
public:
    virtual ~ZqClock() = default;
    virtual qint64 nowMs() const = 0;
};

class ZqSteadyClock : public ZqClock {
public:
    qint64 nowMs() const override;
};
