#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QString>

#include <functional>
#include <string>

// The camera commands' view of the capture engine's camera control, plus the
// few services around it (beep, waits, the diagnostic stream).
class TZqCameraDevice {
public:
    using Property = orvanta::capture::CameraControlProperty;
    virtual ~TZqCameraDevice() = default;

    // The video device chosen in the options.
    virtual QString DeviceName() const = 0;
    virtual bool HasCameraControl() const = 0;
    virtual bool PanTilt(int dx, int dy, bool relative) = 0;
    virtual bool Get(Property p, int& value, int& min, int& max, int& step, int& def) const = 0;
    virtual bool Set(Property p, int value, bool setDefault) = 0;
    virtual void ErrorBeep() = 0;
    // Calls then after ms milliseconds without blocking the window.
    virtual void After(int ms, std::function<void()> then) = 0;
    // A diagnostic line for the process's error stream.
    virtual void Report(const std::string& text) = 0;
};
