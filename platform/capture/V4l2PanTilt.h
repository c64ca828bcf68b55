#pragma once

#include "platform/capture/V4l2Controls.h"

#include <QString>

namespace orvanta::capture {

// The controls of one V4L2 device, by control id: the device node, or a fake
// in tests.
class V4l2ControlSet {
public:
    using Range = V4l2Controls::Range;
    virtual ~V4l2ControlSet() = default;
    // False when the device lacks the control or has it disabled.
    virtual bool query(unsigned id, Range& range) const = 0;
    virtual bool get(unsigned id, int& value) const = 0;
    virtual bool set(unsigned id, int value) = 0;
};

class V4l2DeviceControlSet : public V4l2ControlSet {
public:
    explicit V4l2DeviceControlSet(QString devicePath) : m_path(std::move(devicePath)) {}
    bool query(unsigned id, Range& range) const override;
    bool get(unsigned id, int& value) const override;
    bool set(unsigned id, int value) override;

private:
    QString m_path;
};

// Pan and tilt of a V4L2 camera, with V4L2's signs: positive pan turns
// right, positive tilt turns up. The absolute controls count arc seconds;
// V4L2 gives the relative ones no unit, so one of their steps is taken as a
// degree. The absolute controls are used when the device has them, the
// relative ones otherwise. Every value sent is a whole number of the
// control's steps inside its range.
class V4l2PanTilt {
public:
    enum class Axis { Pan, Tilt };
    static constexpr int kArcSecondsPerDegree = 3600;

    explicit V4l2PanTilt(V4l2ControlSet& controls) : m_controls(controls) {}

    bool available() const;
    // The smallest move of the axis, in degrees.
    bool stepDegrees(Axis axis, double& degrees) const;
    // Turns by the angle.
    bool turnBy(Axis axis, double degrees);
    // Turns by a number of the control's steps.
    bool turnSteps(Axis axis, int steps);
    // Turns to the angle from the centre. A device with only relative
    // controls can go to the centre alone, through its reset control.
    bool turnTo(Axis axis, double degrees);

private:
    using Range = V4l2ControlSet::Range;
    enum class Kind { None, Absolute, Relative };
    Kind control(Axis axis, unsigned& id, Range& range) const;
    bool moveAbsolute(unsigned id, const Range& range, long long delta);

    V4l2ControlSet& m_controls;
};

} // namespace orvanta::capture
