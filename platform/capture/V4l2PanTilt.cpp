/*
 * Turns requests for pan and tilt into writes of a camera's V4L2 controls. A request first goes
 * through control(), which asks the device again each time whether the axis has an absolute or a
 * relative control, then converts the angle or step count and fits it to the control's grid with
 * OnGrid. No position is kept here, so a move by an amount on an absolute control reads the
 * current value from the device and writes the sum. A missing control or a failed read or write
 * comes back as false.
 */
#include "platform/capture/V4l2PanTilt.h"

#include <algorithm>
#include <cmath>
#include <linux/videodev2.h>

namespace orvanta::capture {

namespace {

// The nearest value of the control's grid (minimum plus whole steps) inside
// its range.
int OnGrid(long long value, const V4l2ControlSet::Range& r)
{
    // A step below 1 counts as 1, because the step is a divisor below.
    const long long step = std::max(1, r.step);
    const long long min = r.min, max = std::max(r.min, r.max);
    value = std::clamp(value, min, max);
    // With min 0, max 10 and step 4, a value of 10 is 2.5 steps, rounds to 3 and lands on 12,
    // outside the range; taking one step off gives 8.
    long long snapped = min + std::llround(double(value - min) / double(step)) * step;
    if (snapped > max)
        snapped -= step;
    return int(std::max(snapped, min));
}

} // namespace

bool V4l2DeviceControlSet::query(unsigned id, Range& range) const
{
    return V4l2Controls::query(m_path, id, range);
}

bool V4l2DeviceControlSet::get(unsigned id, int& value) const
{
    return V4l2Controls::get(m_path, id, value);
}

bool V4l2DeviceControlSet::set(unsigned id, int value)
{
    return V4l2Controls::set(m_path, id, value);
}

V4l2PanTilt::Kind V4l2PanTilt::control(Axis axis, unsigned& id, Range& range) const
{
    const bool pan = axis == Axis::Pan;
    id = pan ? V4L2_CID_PAN_ABSOLUTE : V4L2_CID_TILT_ABSOLUTE;
    if (m_controls.query(id, range))
        return Kind::Absolute;
    id = pan ? V4L2_CID_PAN_RELATIVE : V4L2_CID_TILT_RELATIVE;
    if (m_controls.query(id, range))
        return Kind::Relative;
    return Kind::None;
}

bool V4l2PanTilt::available() const
{
    unsigned id = 0;
    Range range;
    return control(Axis::Pan, id, range) != Kind::None || control(Axis::Tilt, id, range) != Kind::None;
}

bool V4l2PanTilt::stepDegrees(Axis axis, double& degrees) const
{
    unsigned id = 0;
    Range range;
    switch (control(axis, id, range)) {
    case Kind::Absolute:
        // A step of 900 arc seconds gives 0.25 degrees.
        degrees = double(std::max(1, range.step)) / kArcSecondsPerDegree;
        return true;
    case Kind::Relative:
        degrees = 1;
        return true;
    case Kind::None:
        break;
    }
    return false;
}

bool V4l2PanTilt::moveAbsolute(unsigned id, const Range& range, long long delta)
{
    int current = 0;
    if (!m_controls.get(id, current))
        return false;
    // The sum is a long long, so a large delta is clamped by OnGrid instead of overflowing an int.
    return m_controls.set(id, OnGrid(current + delta, range));
}

bool V4l2PanTilt::turnBy(Axis axis, double degrees)
{
    unsigned id = 0;
    Range range;
    switch (control(axis, id, range)) {
    case Kind::Absolute:
        return moveAbsolute(id, range, std::llround(degrees * kArcSecondsPerDegree));
    case Kind::Relative:
        // 2.6 degrees round to 3 steps, which with a step of 2 is the value 6.
        return m_controls.set(id, OnGrid(std::llround(degrees) * std::max(1, range.step), range));
    case Kind::None:
        break;
    }
    return false;
}

bool V4l2PanTilt::turnSteps(Axis axis, int steps)
{
    unsigned id = 0;
    Range range;
    const Kind kind = control(axis, id, range);
    const long long amount = (long long)steps * std::max(1, range.step);
    if (kind == Kind::Absolute)
        return moveAbsolute(id, range, amount);
    return kind == Kind::Relative && m_controls.set(id, OnGrid(amount, range));
}

bool V4l2PanTilt::turnTo(Axis axis, double degrees)
{
    unsigned id = 0;
    Range range;
    switch (control(axis, id, range)) {
    case Kind::Absolute:
        return m_controls.set(id, OnGrid(std::llround(degrees * kArcSecondsPerDegree), range));
    case Kind::Relative: {
        // The reset control is a button: writing it starts the move to the centre, so no other
        // angle can be reached this way.
        const unsigned reset = axis == Axis::Pan ? V4L2_CID_PAN_RESET : V4L2_CID_TILT_RESET;
        Range button;
        return degrees == 0 && m_controls.query(reset, button) && m_controls.set(reset, 1);
    }
    case Kind::None:
        break;
    }
    return false;
}

} // namespace orvanta::capture
