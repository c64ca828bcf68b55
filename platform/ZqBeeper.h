#pragma once

#include <QString>

// The system's default error beep.
class ZqBeeper {
public:
    virtual ~ZqBeeper() = default;
    // The reason names the occasion for diagnostics only.
    virtual void beep(const QString& reason) = 0;
};

class ZqSystemBeeper : public ZqBeeper {
public:
    void beep(const QString& reason) override;
};
