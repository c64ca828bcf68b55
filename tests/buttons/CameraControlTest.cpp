#include "app/buttons/TZqCameraControl.h"
#include "app/buttons/TZqCameraDevice.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using Log = std::vector<std::string>;
using P = TZqCameraDevice::Property;

const char* Name(P p)
{
    return p == P::Pan ? "pan" : p == P::Tilt ? "tilt" : p == P::Zoom ? "zoom" : "other";
}

class FakeCamera : public TZqCameraDevice {
public:
    QString name = QStringLiteral("USB Camera");
    bool control = true;
    struct Value {
        int value = 0, min = -1000, max = 1000, step = 1, def = 0;
    };
    std::map<P, Value> values{{P::Pan, {}}, {P::Tilt, {}}, {P::Zoom, {100, 100, 400, 1, 100}}};
    bool runWaitsAtOnce = true;
    std::deque<std::function<void()>> pending;
    Log log;

    QString DeviceName() const override { return name; }
    bool HasCameraControl() const override { return control; }
    bool PanTilt(int dx, int dy, bool rel) override
    {
        log.push_back("pantilt " + std::to_string(dx) + " " + std::to_string(dy) + (rel ? " rel" : " abs"));
        return true;
    }
    bool Get(P p, int& value, int& min, int& max, int& step, int& def) const override
    {
        auto it = values.find(p);
        if (it == values.end())
            return false;
        value = it->second.value, min = it->second.min, max = it->second.max, step = it->second.step,
        def = it->second.def;
        return true;
    }
    bool Set(P p, int value, bool setDefault) override
    {
        log.push_back(std::string("set ") + Name(p) + " " + (setDefault ? "default" : std::to_string(value)));
        if (!values.count(p))
            return false;
        values[p].value = setDefault ? values[p].def : value;
        return true;
    }
    void ErrorBeep() override { log.push_back("beep"); }
    void After(int ms, std::function<void()> then) override
    {
        log.push_back("wait " + std::to_string(ms));
        if (runWaitsAtOnce)
            then();
        else
            pending.push_back(std::move(then));
    }
    void Report(const std::string& text) override { reports.push_back(text); }
    Log reports;
};

class CameraControlTest : public ::testing::Test {
protected:
    FakeCamera camera;
    TZqCameraControl control{camera};
};

TEST_F(CameraControlTest, OnlyADeviceNamedOrbitTakesTheStepwisePath)
{
    camera.name = QStringLiteral("orbit cam");
    EXPECT_FALSE(control.IsOrbitCamera());
    EXPECT_TRUE(control.CameraPanTilt(1, 0, true));
    EXPECT_EQ(camera.log, (Log{"pantilt -1 0 rel"}));

    camera.name = QStringLiteral("Logi Orbit MP");
    EXPECT_TRUE(control.IsOrbitCamera());
    camera.log.clear();
    control.CameraPanTilt(1, 0, true);
    EXPECT_EQ(camera.log, (Log{"set pan 3", "wait 500"}));
}

TEST_F(CameraControlTest, ADeviceWithoutControlBeepsAndIsAskedAllTheSame)
{
    camera.control = false;
    control.CameraPanTilt(0, -1, true);
    EXPECT_EQ(camera.log, (Log{"beep", "pantilt 0 1 rel"}));

    // The stepwise path only reports, on the error stream.
    camera.name = QStringLiteral("Orbit");
    camera.log.clear();
    EXPECT_FALSE(control.CameraPanTilt(1, 0, true));
    EXPECT_TRUE(camera.log.empty());
    EXPECT_EQ(camera.reports, (Log{"ERROR: Unable to access IAMCameraControl interface.\n"}));
}

TEST_F(CameraControlTest, StepwiseMovesAreMultipliedByTheRangeSteps)
{
    camera.name = QStringLiteral("Orbit");
    struct Case {
        int dx, dy, panStep, tiltStep;
        Log sets;
    } cases[] = {
        {1, 0, 1, 1, {"set pan 3", "wait 500"}},
        {0, -1, 1, 1, {"set tilt 3", "wait 500"}},
        {0, 1, 1, 1, {"set tilt -3", "wait 500"}},
        {-1, 1, 10, 2, {"set pan -30", "wait 500", "set tilt -6", "wait 500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        camera.values[P::Pan] = {0, -1000, 1000, c.panStep, 0};
        camera.values[P::Tilt] = {0, -1000, 1000, c.tiltStep, 0};
        camera.log.clear();
        control.CameraPanTilt(c.dx, c.dy, true);
        EXPECT_EQ(camera.log, c.sets);
    }
    // An unreadable pan range leaves both steps at zero.
    camera.values.erase(P::Pan);
    camera.values[P::Tilt] = {0, -1000, 1000, 5, 0};
    camera.log.clear();
    control.CameraPanTilt(0, 1, true);
    EXPECT_EQ(camera.log, (Log{"set tilt 0", "wait 500"}));
}

TEST_F(CameraControlTest, OriginAndAbsoluteSequences)
{
    camera.name = QStringLiteral("Orbit");
    control.CameraPanTilt(0, 0, false);
    EXPECT_EQ(camera.log, (Log{"set pan 180", "wait 1000", "set tilt 180", "wait 1000", "set pan 116",
                               "wait 1000", "set tilt 156", "wait 1000"}));
    camera.values[P::Pan].value = 0;
    camera.values[P::Tilt].value = 0;
    camera.log.clear();
    control.CameraPanTilt(20, 10, false);
    EXPECT_EQ(camera.log, (Log{"set pan -180", "wait 500", "set tilt -180", "wait 500", "set pan -160",
                               "wait 500", "set tilt -170", "wait 500"}));
}

TEST_F(CameraControlTest, CommandsDuringASequenceAreDropped)
{
    camera.name = QStringLiteral("Orbit");
    camera.runWaitsAtOnce = false;
    control.CameraPanTilt(0, 0, false);
    EXPECT_TRUE(control.IsBusy());
    EXPECT_FALSE(control.CameraPanTilt(1, 0, true));
    EXPECT_FALSE(control.CameraZoom(1, true));
    int steps = 0;
    while (!camera.pending.empty()) {
        auto next = std::move(camera.pending.front());
        camera.pending.pop_front();
        next();
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(control.IsBusy());
    EXPECT_EQ(std::count(camera.log.begin(), camera.log.end(), "set pan 3"), 0);
    EXPECT_TRUE(control.CameraPanTilt(1, 0, true));
}

TEST_F(CameraControlTest, Zoom)
{
    struct Case {
        const char* device;
        int zoom;
        bool relative;
        Log sets;
    } cases[] = {
        {"USB Camera", 1, true, {"set zoom 110"}},
        {"USB Camera", -1, true, {"set zoom 100"}}, // clamped to the range
        {"USB Camera", 0, false, {"set zoom default"}},
        {"USB Camera", 50, false, {"set zoom 400"}},
        {"Orbit", 1, true, {"set zoom 110"}},
        {"Orbit", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.zoom));
        camera.name = QString::fromLatin1(c.device);
        camera.values[P::Zoom].value = 100;
        camera.log.clear();
        camera.reports.clear();
        EXPECT_TRUE(control.CameraZoom(c.zoom, c.relative));
        EXPECT_EQ(camera.log, c.sets);
        const bool vendorReported =
            std::count(camera.reports.begin(), camera.reports.end(),
                       std::string("ERROR: Unable to access IKsPropertySet interface.")) == 1;
        EXPECT_EQ(vendorReported, c.device == std::string("Orbit"));
    }
}

} // namespace
