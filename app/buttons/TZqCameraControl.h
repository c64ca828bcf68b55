#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/buttons/TZqCameraDevice.h"

// Pan, tilt and zoom commands of the operator's camera buttons and of button
// actions. The buttons' steps run right (dx > 0) and down (dy > 0). Cameras
// whose device name contains "Orbit" are driven step by step, by angles in
// degrees, with waits between the moves; the waits run on timers, and
// commands that arrive meanwhile are dropped.
class TZqCameraControl {
public:
    using Property = TZqCameraDevice::Property;
    explicit TZqCameraControl(TZqCameraDevice& device) : Device(device) {}

    static constexpr int kMoveSettleMs = 500;

    bool IsOrbitCamera() const;
    // dx, dy: steps (-1, 0, 1 from the buttons); relative moves by steps,
    // absolute (0, 0) goes to the origin.
    bool CameraPanTilt(int dx, int dy, bool relative);
    // zoom 0 absolute: the device's default zoom.
    bool CameraZoom(int zoom, bool relative);
    // A timed sequence is still running.
    bool IsBusy() const { return Busy; }

private:
    // In degrees.
    struct Ranges {
        double panStep = 0;
        double tiltStep = 0;
    };
    struct Step {
        std::function<void()> act;
        int waitMs = 0;
    };
    bool DirectPanTilt(int dx, int dy, bool relative);
    bool DirectZoom(int zoom, bool relative);
    bool OpenCameraControl(Ranges& ranges);
    void TurnBy(Property property, double degrees);
    void SetCameraZoom(int value);
    void RunSteps(std::vector<Step> steps);
    void RunNext(std::shared_ptr<std::vector<Step>> steps, size_t index);

    TZqCameraDevice& Device;
    bool Busy = false;
};
