#pragma once

#include <functional>
#include <memory>
#include <vector>

class TZqCameraDevice;

// Pan, tilt and zoom commands of the operator's camera buttons and of button
// actions. Cameras whose device name contains "Orbit" are driven step by step
// with waits between the moves; the waits run on timers, and commands that
// arrive meanwhile are dropped.
class TZqCameraControl {
public:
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
    struct Ranges {
        int panStep = 0;
        int tiltStep = 0;
    };
    struct Step {
        std::function<void()> act;
        int waitMs = 0;
    };
    bool DirectPanTilt(int dx, int dy, bool relative);
    bool DirectZoom(int zoom, bool relative);
    bool OpenCameraControl(Ranges& ranges);
    void SetRelative(int property, int value);
    void SetCameraZoom(int value);
    void RunSteps(std::vector<Step> steps);
    void RunNext(std::shared_ptr<std::vector<Step>> steps, size_t index);

    TZqCameraDevice& Device;
    bool Busy = false;
};
