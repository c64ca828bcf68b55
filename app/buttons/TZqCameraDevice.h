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
    // With V4L2's signs: dx > 0 turns right, dy > 0 turns up; relative moves
    // by the device's steps, otherwise to degrees from the centre.
    virtual bool PanTilt(int dx, int dy, bool relative) = 0;
    // Pan or tilt: the smallest move in degrees, and a turn by degrees.
    virtual bool TurnStep(Property p, double& degrees) const = 0;
    virtual bool TurnBy(Property p, double degrees) = 0;
    virtual bool Get(Property p, int& value, int& min, int& max, int& step, int& def) const = 0;
    virtual bool Set(Property p, int value, bool setDefault) = 0;
    virtual void ErrorBeep() = 0;
    // Calls then after ms milliseconds without blocking the window.
    virtual void After(int ms, std::function<void()> then) = 0;
    // A diagnostic line for the process's error stream.
    virtual void Report(const std::string& text) = 0;
};
