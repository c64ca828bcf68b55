/*
 * Drives a TZqCameraControl against an in-memory camera and compares the exact text of what the
 * device was asked to do. The fake turns moves, sets, beeps and waits into lines of one log and
 * keeps error texts apart in reports, so a test checks order as well as content. Waits run their
 * continuation at once by default, which lets a move of several steps finish inside one call; a
 * test may queue them to stop between steps. The tables of cases share one camera, so the log is
 * cleared before each row.
 */
#include "app/buttons/TZqCameraControl.h"
#include "app/buttons/TZqCameraDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <sstream>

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
    // Zoom starts at the bottom of its 100 to 400 range, so the first step out already meets the
    // lower limit.
    std::map<P, Value> values{{P::Pan, {}}, {P::Tilt, {}}, {P::Zoom, {100, 100, 400, 1, 100}}};
    // When false, continuations collect in pending until the test runs them, which holds a
    // sequence open between two steps.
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
    // Pan and tilt steps in degrees; a missing entry cannot be read.
    std::map<P, double> turnSteps{{P::Pan, 1}, {P::Tilt, 1}};
    bool turnFails = false;
    bool TurnStep(P p, double& degrees) const override
    {
        auto it = turnSteps.find(p);
        if (it == turnSteps.end())
            return false;
        degrees = it->second;
        return true;
    }
    bool TurnBy(P p, double degrees) override
    {
        std::ostringstream text;
        // Default stream formatting drops trailing zeros: 3.0 is logged as "3" and 1.5 as "1.5",
        // and the expected lines rely on that.
        text << "turn " << Name(p) << " " << degrees + 0.0; // no "-0"
        // Logged before the result is given, so a refused turn still shows up as an attempt.
        log.push_back(text.str());
        return !turnFails;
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
        // A reset is logged as "default" and not as its number, since zoom's default of 100 could
        // not be told from a plain set to 100.
        log.push_back(std::string("set ") + Name(p) + " " + (setDefault ? "default" : std::to_string(value)));
        if (!values.count(p))
            return false;
        values[p].value = setDefault ? values[p].def : value;
        return true;
    }
    void ErrorBeep() override { log.push_back("beep"); }
    void After(int ms, std::function<void()> then) override
    {
        // The wait must be logged before the continuation runs: with waits at once the next steps
        // run nested inside then(), and their lines would otherwise come ahead of this one.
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
    // Declared after camera because it is built from it; members are constructed in this order and
    // destroyed in reverse.
    TZqCameraControl control{camera};
};

TEST_F(CameraControlTest, OnlyADeviceNamedOrbitTakesTheStepwisePath)
{
    camera.name = QStringLiteral("orbit cam");
    EXPECT_FALSE(control.IsOrbitCamera());
    EXPECT_TRUE(control.CameraPanTilt(1, 0, true));
    EXPECT_EQ(camera.log, (Log{"pantilt 1 0 rel"}));

    // The same control now answers differently, so the name is read anew and not remembered. The
    // match minds case, as "orbit cam" failed above, and accepts the word in the middle of a name.
    camera.name = QStringLiteral("Logi Orbit MP");
    EXPECT_TRUE(control.IsOrbitCamera());
    camera.log.clear();
    control.CameraPanTilt(1, 0, true);
    EXPECT_EQ(camera.log, (Log{"turn pan 3", "wait 500"}));
}

// The device takes V4L2's signs (pan right, tilt up); the buttons' dy runs down.
TEST_F(CameraControlTest, ButtonsTurnTheWayTheyAreLabelled)
{
    // The vertical sign flips in both modes: Tilt Up's -1 is sent as 1 and the absolute 10 as -10,
    // while dx passes through unchanged.
    struct Case {
        const char* what;
        int dx, dy;
        bool relative;
        const char* sent;
    } cases[] = {
        {"Pan Left", -1, 0, true, "pantilt -1 0 rel"}, {"Pan Right", 1, 0, true, "pantilt 1 0 rel"},
        {"Tilt Up", 0, -1, true, "pantilt 0 1 rel"},   {"Tilt Down", 0, 1, true, "pantilt 0 -1 rel"},
        {"Origin", 0, 0, false, "pantilt 0 0 abs"},    {"MoveAbs", 20, 10, false, "pantilt 20 -10 abs"},
        {"Move", 2, -3, true, "pantilt 2 3 rel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.log.clear();
        control.CameraPanTilt(c.dx, c.dy, c.relative);
        EXPECT_EQ(camera.log, (Log{c.sent}));
    }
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
    // The expected angle is direction times 3 times the axis step: dx -1 with a pan step of 10
    // gives -30, and dy 1 with a tilt step of 2 gives -6. Pan comes before tilt, and an axis with
    // no movement gets neither a turn nor a wait.
    struct Case {
        int dx, dy;
        double panStep, tiltStep;
        Log sets;
    } cases[] = {
        {1, 0, 1, 1, {"turn pan 3", "wait 500"}},
        {0, -1, 1, 1, {"turn tilt 3", "wait 500"}},
        {0, 1, 1, 1, {"turn tilt -3", "wait 500"}},
        {-1, 1, 10, 2, {"turn pan -30", "wait 500", "turn tilt -6", "wait 500"}},
        {1, 0, 0.5, 1, {"turn pan 1.5", "wait 500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        camera.turnSteps = {{P::Pan, c.panStep}, {P::Tilt, c.tiltStep}};
        camera.log.clear();
        control.CameraPanTilt(c.dx, c.dy, true);
        EXPECT_EQ(camera.log, c.sets);
    }
    // An unreadable pan range leaves both steps at zero.
    camera.turnSteps = {{P::Tilt, 5}};
    // Tilt's step of 5 is readable and would have given -15, yet a turn of 0 is expected, because
    // the failed pan reading counts for both axes.
    camera.log.clear();
    control.CameraPanTilt(0, 1, true);
    EXPECT_EQ(camera.log, (Log{"turn tilt 0", "wait 500"}));
    // A refused move is reported and the sequence goes on.
    camera.turnSteps = {{P::Pan, 1}, {P::Tilt, 1}};
    camera.turnFails = true;
    camera.reports.clear();
    control.CameraPanTilt(0, 0, false);
    // The last report belongs to the last of the four turns. Four waits of 1000 in the log show
    // that each refusal was followed by its usual pause and the next turn.
    EXPECT_EQ(camera.reports.back(),
              "ERROR: Unable to set CameraControl_Tilt property value to -24. (Error 0x80004005)\n");
    EXPECT_EQ(std::count(camera.log.begin(), camera.log.end(), "wait 1000"), 4);
}

TEST_F(CameraControlTest, OriginAndAbsoluteSequencesTurnByDegrees)
{
    camera.name = QStringLiteral("Orbit");
    // Every step is a turn relative to the present position, so the first pair of large turns sets
    // the place from which the second pair is counted.
    control.CameraPanTilt(0, 0, false);
    EXPECT_EQ(camera.log, (Log{"turn pan 180", "wait 1000", "turn tilt 180", "wait 1000", "turn pan -64",
                               "wait 1000", "turn tilt -24", "wait 1000"}));
    camera.log.clear();
    // Here dy keeps its sign, 10 being sent as 10, unlike the relative moves where a dy of 1 turns
    // tilt by -3.
    control.CameraPanTilt(20, 10, false);
    EXPECT_EQ(camera.log, (Log{"turn pan -180", "wait 500", "turn tilt -180", "wait 500", "turn pan 20",
                               "wait 500", "turn tilt 10", "wait 500"}));
}

TEST_F(CameraControlTest, CommandsDuringASequenceAreDropped)
{
    camera.name = QStringLiteral("Orbit");
    camera.runWaitsAtOnce = false;
    control.CameraPanTilt(0, 0, false);
    EXPECT_TRUE(control.IsBusy());
    EXPECT_FALSE(control.CameraPanTilt(1, 0, true));
    // Zoom is refused as well, although it has no waits of its own.
    EXPECT_FALSE(control.CameraZoom(1, true));
    int steps = 0;
    // A continuation may queue the next one while it runs, so it is taken off the queue before the
    // call and the loop goes on until nothing is left. The fourth one has no turn to make and ends
    // the busy state.
    while (!camera.pending.empty()) {
        auto next = std::move(camera.pending.front());
        camera.pending.pop_front();
        next();
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(control.IsBusy());
    // The refused pan was not kept for later either, or its turn would appear here.
    EXPECT_EQ(std::count(camera.log.begin(), camera.log.end(), "turn pan 3"), 0);
    EXPECT_TRUE(control.CameraPanTilt(1, 0, true));
}

TEST_F(CameraControlTest, Zoom)
{
    // One relative step is worth 10: 100 becomes 110, and 90 is raised to the minimum of 100. The
    // absolute 50 ends at the maximum of 400. On the Orbit an absolute 0 sets nothing, yet the
    // call still returns true.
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
        // The fake stores what it is told to set, so without this a row would start from the zoom
        // the row before it left, such as 400.
        camera.values[P::Zoom].value = 100;
        camera.log.clear();
        camera.reports.clear();
        EXPECT_TRUE(control.CameraZoom(c.zoom, c.relative));
        EXPECT_EQ(camera.log, c.sets);
        const bool vendorReported =
            std::count(camera.reports.begin(), camera.reports.end(),
                       std::string("ERROR: Unable to access IKsPropertySet interface.")) == 1;
        // The right side is a std::string so that the text is compared and not two pointers. The
        // report must appear exactly once for the Orbit; for the USB camera it must not.
        EXPECT_EQ(vendorReported, c.device == std::string("Orbit"));
    }
}

} // namespace
