// The operator's whole day on a real X server with two screens: the real
// program's windows, the GStreamer test devices and the shipped files, driven
// through their widgets.

#include "tests/e2e/OperatorDay.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <cstdlib>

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
