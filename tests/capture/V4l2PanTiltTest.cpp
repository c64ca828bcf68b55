/*
 * Checks how V4l2PanTilt turns degrees and steps into V4L2 control values, with no device present.
 * Each test fills a FakeControls with ranges, hands it to a V4l2PanTilt, gives turn commands and
 * checks the log of writes. The fake is shared state: the camera reads positions from it and
 * writes new ones back, so the order of commands decides the later values. The log keeps growing
 * until a test clears it between phases.
 */
#include "platform/capture/V4l2PanTilt.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <map>
#include <string>
#include <vector>

namespace {

using orvanta::capture::V4l2ControlSet;
using orvanta::capture::V4l2PanTilt;
using Axis = V4l2PanTilt::Axis;
using Log = std::vector<std::string>;

// An id outside the list comes out as its number, so a write to an unexpected control shows up in
// the log comparison.
std::string ControlName(unsigned id)
{
    switch (id) {
    case V4L2_CID_PAN_ABSOLUTE:
        return "pan_absolute";
    case V4L2_CID_TILT_ABSOLUTE:
        return "tilt_absolute";
    case V4L2_CID_PAN_RELATIVE:
        return "pan_relative";
    case V4L2_CID_TILT_RELATIVE:
        return "tilt_relative";
    case V4L2_CID_PAN_RESET:
        return "pan_reset";
    default:
        return std::to_string(id);
    }
}

// A device's control set: ranges, steps and current values; records every set.
class FakeControls : public V4l2ControlSet {
public:
    struct Control {
        Range range;
        int value = 0;
    };
    std::map<unsigned, Control> controls;
    // False makes get() fail while query() still succeeds: a control that exists but whose
    // position cannot be read.
    bool readable = true;
    Log sets;

    bool query(unsigned id, Range& range) const override
    {
        auto it = controls.find(id);
        if (it == controls.end())
            return false;
        range = it->second.range;
        return true;
    }
    bool get(unsigned id, int& value) const override
    {
        auto it = controls.find(id);
        if (!readable || it == controls.end())
            return false;
        value = it->second.value;
        return true;
    }
    bool set(unsigned id, int value) override
    {
        // Logged before the lookup, so a write to a control the device lacks is recorded too. An
        // empty log therefore proves that no write was even tried.
        sets.push_back(ControlName(id) + " " + std::to_string(value));
        auto it = controls.find(id);
        if (it == controls.end())
            return false;
        // Relative controls and buttons keep no position.
        if (id == V4L2_CID_PAN_ABSOLUTE || id == V4L2_CID_TILT_ABSOLUTE)
            it->second.value = value;
        return true;
    }
};

// A pan/tilt camera with absolute controls in arc seconds: pan +-170 degrees,
// tilt +-30 degrees, one-degree steps.
FakeControls AbsoluteCamera()
{
    FakeControls c;
    // Degrees times 3600: 170 * 3600 = 612000 and 30 * 3600 = 108000.
    c.controls[V4L2_CID_PAN_ABSOLUTE] = {{-612000, 612000, 3600, 0}, 0};
    c.controls[V4L2_CID_TILT_ABSOLUTE] = {{-108000, 108000, 3600, 0}, 0};
    return c;
}

// A camera with relative controls only, and a pan reset.
FakeControls RelativeCamera()
{
    FakeControls c;
    c.controls[V4L2_CID_PAN_RELATIVE] = {{-4480, 4480, 64, 0}, 0};
    c.controls[V4L2_CID_TILT_RELATIVE] = {{-1920, 1920, 64, 0}, 0};
    c.controls[V4L2_CID_PAN_RESET] = {{0, 0, 0, 0}, 0};
    return c;
}

TEST(V4l2PanTilt, DegreesBecomeArcSecondsOnTheAbsoluteControls)
{
    FakeControls controls = AbsoluteCamera();
    V4l2PanTilt camera(controls);
    ASSERT_TRUE(camera.available());
    double step = 0;
    ASSERT_TRUE(camera.stepDegrees(Axis::Tilt, step));
    EXPECT_DOUBLE_EQ(step, 1.0);

    // The origin sequence: both end stops (the range holds them), then back.
    for (auto [axis, degrees] :
         {std::pair{Axis::Pan, 180.0}, {Axis::Tilt, 180.0}, {Axis::Pan, -64.0}, {Axis::Tilt, -24.0}})
        EXPECT_TRUE(camera.turnBy(axis, degrees));
    // 180 degrees is 648000, past both maximums, so each axis stops at its own. Then -64 degrees
    // gives 612000 - 230400 = 381600, and -24 degrees gives 108000 - 86400 = 21600.
    EXPECT_EQ(controls.sets, (Log{"pan_absolute 612000", "tilt_absolute 108000", "pan_absolute 381600",
                                  "tilt_absolute 21600"}));

    // An absolute move from the centre: to the lower end stops, then by 20
    // and 10 degrees.
    controls.sets.clear();
    // Turns start from the position the control reports. Left at 381600, pan would go only to
    // 381600 - 648000 = -266400 and miss its lower stop.
    controls.controls[V4L2_CID_PAN_ABSOLUTE].value = 0;
    controls.controls[V4L2_CID_TILT_ABSOLUTE].value = 0;
    for (auto [axis, degrees] :
         {std::pair{Axis::Pan, -180.0}, {Axis::Tilt, -180.0}, {Axis::Pan, 20.0}, {Axis::Tilt, 10.0}})
        camera.turnBy(axis, degrees);
    EXPECT_EQ(controls.sets, (Log{"pan_absolute -612000", "tilt_absolute -108000", "pan_absolute -540000",
                                  "tilt_absolute -72000"}));

    // Steps, and positions from the centre.
    controls.sets.clear();
    // Steps of 3600 count from where the last phase ended: -540000 + 3600 = -536400 and -72000 -
    // 7200 = -79200. turnTo does not depend on the current position; its 45 degrees is 162000,
    // held to 108000.
    camera.turnSteps(Axis::Pan, 1);
    camera.turnSteps(Axis::Tilt, -2);
    camera.turnTo(Axis::Pan, 0);
    camera.turnTo(Axis::Tilt, 45);
    EXPECT_EQ(controls.sets, (Log{"pan_absolute -536400", "tilt_absolute -79200", "pan_absolute 0",
                                  "tilt_absolute 108000"}));
}

// Values are whole steps counted from the minimum, not from zero. From -10000, 2 degrees is 7200,
// or 2.4 steps of 3000, so two steps give -4000. A target held to 10000 lies 6.67 steps up, but
// seven would reach 11000, past the maximum, so six give 8000.
TEST(V4l2PanTilt, ValuesLandOnTheControlsGrid)
{
    struct Case {
        const char* what;
        V4l2ControlSet::Range range;
        int current;
        double degrees;
        // Expected even when it equals the current value: 0.9 degrees is 3240, less than half of
        // 7200, and 0 is still written.
        int sent;
    } cases[] = {
        {"two-degree steps", {-648000, 648000, 7200, 0}, 0, 4.4, 14400},
        {"a fraction of a step rounds away", {-648000, 648000, 7200, 0}, 0, 0.9, 0},
        {"grid from an odd minimum", {-10000, 10000, 3000, 0}, -10000, 2, -4000},
        {"maximum off the grid", {-10000, 10000, 3000, 0}, -1000, 180, 8000},
        {"arc-second steps", {-3600, 3600, 1, 0}, 0, 0.5, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeControls controls;
        controls.controls[V4L2_CID_PAN_ABSOLUTE] = {c.range, c.current};
        V4l2PanTilt(controls).turnBy(Axis::Pan, c.degrees);
        EXPECT_EQ(controls.sets, (Log{"pan_absolute " + std::to_string(c.sent)}));
    }
}

// These controls take 64 units per degree, so 3 degrees is 192. No position is kept to add to:
// each turn stands alone, and 180 degrees, which would be 11520, is cut to 4480.
TEST(V4l2PanTilt, RelativeControlsWhenTheDeviceHasNoOther)
{
    FakeControls controls = RelativeCamera();
    V4l2PanTilt camera(controls);
    ASSERT_TRUE(camera.available());
    double step = 0;
    ASSERT_TRUE(camera.stepDegrees(Axis::Pan, step));
    EXPECT_DOUBLE_EQ(step, 1.0);

    camera.turnBy(Axis::Pan, 3);
    camera.turnBy(Axis::Pan, 180);
    camera.turnBy(Axis::Tilt, -24);
    camera.turnSteps(Axis::Pan, -1);
    EXPECT_EQ(controls.sets,
              (Log{"pan_relative 192", "pan_relative 4480", "tilt_relative -1536", "pan_relative -64"}));

    // Only the centre can be reached without an absolute control, and only
    // through a reset control.
    controls.sets.clear();
    EXPECT_TRUE(camera.turnTo(Axis::Pan, 0));
    EXPECT_FALSE(camera.turnTo(Axis::Pan, 20));
    EXPECT_FALSE(camera.turnTo(Axis::Tilt, 0));
    // The two refused moves wrote nothing. Tilt has no reset control here, so even its centre is
    // out of reach.
    EXPECT_EQ(controls.sets, (Log{"pan_reset 1"}));
}

TEST(V4l2PanTilt, NothingIsSetWithoutAControlOrAPosition)
{
    FakeControls none;
    V4l2PanTilt bare(none);
    double step = 0;
    EXPECT_FALSE(bare.available());
    EXPECT_FALSE(bare.stepDegrees(Axis::Pan, step));
    EXPECT_FALSE(bare.turnBy(Axis::Pan, 10));
    EXPECT_FALSE(bare.turnSteps(Axis::Tilt, 1));
    EXPECT_FALSE(bare.turnTo(Axis::Pan, 0));
    EXPECT_TRUE(none.sets.empty());

    // An absolute control whose position cannot be read is not moved blindly.
    FakeControls blind = AbsoluteCamera();
    blind.readable = false;
    // A turn by degrees is added to the position read, so without one there is no target to
    // compute.
    EXPECT_FALSE(V4l2PanTilt(blind).turnBy(Axis::Pan, 10));
    EXPECT_TRUE(blind.sets.empty());
}

} // namespace
