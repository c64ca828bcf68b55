// The operator's whole day on a real X server with two screens: the real
// program's windows, the GStreamer test devices and the shipped files, driven
// through their widgets.

#include "tests/e2e/OperatorDay.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using orvanta::e2e::OperatorDay;

TEST(OperatorDayTest, RecordsBrowsesProcessesAndComesBack)
{
    orvanta::e2e::TwoScreenServer server;
    if (!orvanta::e2e::TwoScreenServer::Available())
        GTEST_SKIP() << "no Xvfb to run";
    ASSERT_TRUE(server.Start()) << "Xvfb did not come up";
    orvanta::test::TempDir home;
    orvanta::e2e::UseFreshHome(home.str());
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "test_e2e";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);

    OperatorDay day(home.str());
    ASSERT_NO_FATAL_FAILURE(day.FirstStartPicksTheTestDevices());
    ASSERT_NO_FATAL_FAILURE(day.RecordsClipsAndStills());
    ASSERT_NO_FATAL_FAILURE(day.BrowsesAndPlaysBetweenMarkers());
    ASSERT_NO_FATAL_FAILURE(day.SubjectWindowOnTheSecondScreen());
    ASSERT_NO_FATAL_FAILURE(day.ToolsAndFileOperations());
    ASSERT_NO_FATAL_FAILURE(day.ExitAndStartAgain());
}

namespace {

// The X screens of a run and the recording size, from the environment when
// set there (to look at other sizes by hand), else the smaller subject screen.
std::string EnvOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

} // namespace

TEST(OperatorDayTest, SubjectDrivesTheirRoadAndTheOperatorKeepsTheirMonitor)
{
    if (!orvanta::e2e::TwoScreenServer::Available())
        GTEST_SKIP() << "no Xvfb to run";
    orvanta::test::TempDir home;
    orvanta::e2e::UseFreshHome(home.str());
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "test_e2e";
    char* argv[] = {name, nullptr};
    OperatorDay day(home.str());
    {
        orvanta::e2e::TwoScreenServer server(
            {"1280x800x24", EnvOr("ORVANTA_E2E_SUBJECT_SCREEN", "1280x720") + "x24"});
        ASSERT_TRUE(server.Start()) << "Xvfb did not come up";
        setenv("DISPLAY", server.Display().c_str(), 1);
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        // The program goes before its application object, however the steps end.
        const std::unique_ptr<OperatorDay, void (*)(OperatorDay*)> end(&day,
                                                                       [](OperatorDay* d) { d->End(); });
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_NO_FATAL_FAILURE(day.FirstStartPicksTheTestDevices(
            QString::fromStdString(EnvOr("ORVANTA_E2E_VIDEO_FORMAT", "640x480 I420 (30 fps)"))));
        ASSERT_NO_FATAL_FAILURE(day.SubjectTakesAndPrintsOnTheSecondScreen());
        ASSERT_NO_FATAL_FAILURE(day.ExitsWithTheSubjectOnTheSecondScreen());
    }
    orvanta::e2e::TwoScreenServer server(std::vector<std::string>{"1280x800x24"});
    ASSERT_TRUE(server.Start()) << "Xvfb did not come up";
    setenv("DISPLAY", server.Display().c_str(), 1);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const std::unique_ptr<OperatorDay, void (*)(OperatorDay*)> end(&day, [](OperatorDay* d) { d->End(); });
    ASSERT_NO_FATAL_FAILURE(day.OneScreenLeavesTheOperatorsMonitorFree());
}
