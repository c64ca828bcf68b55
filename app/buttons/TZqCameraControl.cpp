/*
 * Turns pan, tilt and zoom commands into device calls along one of two paths, chosen by the
 * device's name. Ordinary cameras are served within the call itself, while the named family gets
 * its pans and tilts as a list of relative turns. RunSteps raises Busy, then RunNext performs one
 * step, waits through Device.After and calls itself for the next, lowering Busy after the last
 * wait. CameraPanTilt and CameraZoom test Busy first, so a command cannot cut into a running
 * sequence.
 */
#include "app/buttons/TZqCameraControl.h"

#include "app/buttons/TZqCameraDevice.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The generic failure code shown with a refused set.
constexpr unsigned kFailCode = 0x80004005u;

std::string SetError(const char* name, double value)
{
    char text[128];
    std::snprintf(text, sizeof text,
                  "ERROR: Unable to set CameraControl_%s property value to %g. (Error 0x%08X)\n", name, value,
                  kFailCode);
    return text;
}

} // namespace

bool TZqCameraControl::IsOrbitCamera() const
{
    return Device.DeviceName().contains(QStringLiteral("Orbit"), Qt::CaseSensitive);
}

bool TZqCameraControl::CameraPanTilt(int dx, int dy, bool relative)
{
    if (Busy)
        return false;
    if (IsOrbitCamera())
        return DirectPanTilt(dx, dy, relative);
    if (!Device.HasCameraControl())
        Device.ErrorBeep();
    // The device's tilt runs up, the buttons' down; both pan to the right.
    return Device.PanTilt(dx, -dy, relative);
}

bool TZqCameraControl::CameraZoom(int zoom, bool relative)
{
    if (Busy)
        return false;
    if (IsOrbitCamera())
        return DirectZoom(zoom, relative);
    if (zoom == 0) {
        Device.Set(Property::Zoom, 100, true);
        return true;
    }
    int value = 0, min = 0, max = 0, step = 0, def = 0;
    const bool known = Device.Get(Property::Zoom, value, min, max, step, def);
    // One zoom unit counts as 10 of the device's. A relative zoom of 2 at value 95 gives 20 + 95 =
    // 115, which a maximum of 110 cuts to 110. The clamp needs min <= max, since std::clamp is
    // undefined otherwise.
    int target = zoom * 10 + (relative && known ? value : 0);
    if (known && min <= max)
        target = std::clamp(target, min, max);
    Device.Set(Property::Zoom, target, false);
    return true;
}

// Returns false only when the device has no camera control. A step that cannot be read still
// returns true but is left at 0, so relative turns computed from it come to 0 degrees. After a
// failed pan read the tilt step is not asked for and keeps its initial 0.
bool TZqCameraControl::OpenCameraControl(Ranges& ranges)
{
    if (!Device.HasCameraControl()) {
        Device.Report("ERROR: Unable to access IAMCameraControl interface.\n");
        return false;
    }
    Device.Report("    Reading pan/tilt property information ...\n");
    if (!Device.TurnStep(Property::Pan, ranges.panStep)) {
        ranges.panStep = 0;
        Device.Report("ERROR: Unable to retrieve CameraControl_Pan property information.\n");
        return true;
    }
    if (!Device.TurnStep(Property::Tilt, ranges.tiltStep)) {
        ranges.tiltStep = 0;
        Device.Report("ERROR: Unable to retrieve CameraControl_Tilt property information.\n");
        return true;
    }
    int value = 0, min = 0, max = 0, zoomStep = 0, def = 0;
    if (!Device.Get(Property::Zoom, value, min, max, zoomStep, def))
        Device.Report("ERROR: Unable to retrieve CameraControl_Zoom property information.\n");
    return true;
}

void TZqCameraControl::TurnBy(Property property, double degrees)
{
    if (!Device.TurnBy(property, degrees))
        Device.Report(SetError(property == Property::Pan ? "Pan" : "Tilt", degrees));
}

void TZqCameraControl::SetCameraZoom(int value)
{
    if (!Device.Set(Property::Zoom, value, false))
        Device.Report(SetError("Zoom", value));
}

bool TZqCameraControl::DirectPanTilt(int dx, int dy, bool relative)
{
    Ranges ranges;
    if (!OpenCameraControl(ranges))
        return false;
    // Every move is relative, by an angle.
    auto pan = [this](double v) { return Step{[this, v] { TurnBy(Property::Pan, v); }, kMoveSettleMs}; };
    // The angle is captured by value because most steps run from timers, after this function has
    // returned.
    auto tilt = [this](double v) { return Step{[this, v] { TurnBy(Property::Tilt, v); }, kMoveSettleMs}; };
    std::vector<Step> steps;
    if (relative) {
        // Each button step turns three device steps: with panStep 1.5 and dx 1 the camera pans 4.5
        // degrees. An axis with no movement adds no step and therefore no wait.
        if (dx != 0)
            steps.push_back(pan(ranges.panStep * dx * 3));
        if (dy != 0)
            steps.push_back(tilt(ranges.tiltStep * dy * -3));
    } else if (dx == 0 && dy == 0) {
        // The origin: both end stops, then back to the middle; each move
        // gets a second to settle.
        for (Step s : {pan(180), tilt(180), pan(-64), tilt(-24)}) {
            // Doubles the wait to 500 + 500 = 1000 ms, so the four moves keep Busy set for about
            // four seconds.
            s.waitMs += kMoveSettleMs;
            steps.push_back(s);
        }
    } else {
        // Absolute: from the end stops by dx and dy.
        steps = {pan(-180), tilt(-180), pan(dx), tilt(dy)};
    }
    RunSteps(std::move(steps));
    return true;
}

bool TZqCameraControl::DirectZoom(int zoom, bool relative)
{
    Ranges ranges;
    if (!OpenCameraControl(ranges))
        return false;
    // The camera family's own zoom property has no V4L2 form: it is reported
    // as missing and skipped, as on a device without it.
    Device.Report("ERROR: Unable to access IKsPropertySet interface.");
    if (relative) {
        int value = 0, min = 0, max = 0, step = 0, def = 0;
        Device.Get(Property::Zoom, value, min, max, step, def);
        // The clamp below applies only to a real range; equal limits, such as 0 and 0, leave the
        // target as computed.
        int target = value + zoom * 10;
        if (min < max)
            target = std::clamp(target, min, max);
        SetCameraZoom(target);
    }
    return true;
}

void TZqCameraControl::RunSteps(std::vector<Step> steps)
{
    if (steps.empty())
        return;
    // Set before the first step runs, so commands are refused from the start. An empty list has
    // already returned above, as nothing would be left to wait for.
    Busy = true;
    RunNext(std::make_shared<std::vector<Step>>(std::move(steps)), 0);
}

// The shared pointer keeps the list alive between timer calls, as each pending callback holds a
// copy. The callback also uses this object, which must still exist when it runs.
void TZqCameraControl::RunNext(std::shared_ptr<std::vector<Step>> steps, size_t index)
{
    // Reached only after the last step's wait has passed, so Busy also covers the time the camera
    // needs to settle.
    if (index >= steps->size()) {
        Busy = false;
        return;
    }
    (*steps)[index].act();
    Device.After((*steps)[index].waitMs, [this, steps, index] { RunNext(steps, index + 1); });
}
