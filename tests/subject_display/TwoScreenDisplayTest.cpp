#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "platform/ZqFakePlatform.h"
#include "platform/capture/DualDisplay.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/VideoView.h"
#include "tests/support/Eventually.h"
#include "tests/support/FindProgram.h"
#include "tests/support/SubjectWindows.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using orvanta::test::TempDir;

// Bound of the waits for the X server and the window manager: only a hang
// crosses it, however busy the machine.
constexpr int kSettleMs = 20000;

using orvanta::test::FindProgram;

// An Xvfb on the first free display number from 50 up: two X screens, or
// one wide screen that xrandr splits into two monitors (left and right half,
// the right one listed first, neither primary).
class TwoScreenXvfb {
public:
    enum class Layout { TwoXScreens, SplitScreen };
    bool Start(Layout layout = Layout::TwoXScreens)
    {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty())
            return false;
        // The server takes a free display number itself and writes it to the
        // pipe once it accepts clients: tests that start side by side never
        // meet on one server.
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string writeEnd = std::to_string(fds[1]);
        // Without -noreset the monitors would go with the last client.
        std::vector<const char*> argv{xvfb.c_str(), "-displayfd", writeEnd.c_str(),
                                      "-nolisten",  "tcp",        "-noreset"};
        if (layout == Layout::TwoXScreens)
            argv.insert(argv.end(), {"-screen", "0", "800x600x24", "-screen", "1", "1280x720x24"});
        else
            argv.insert(argv.end(), {"-screen", "0", "2560x800x24"});
        argv.push_back(nullptr);
        pid_t pid = 0;
        const bool spawned =
            posix_spawn(&pid, xvfb.c_str(), nullptr, nullptr, const_cast<char**>(argv.data()), environ) == 0;
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        // A generous bound: only a server that hangs takes it.
        while (spawned && poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!spawned)
            return false;
        if (number.empty()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return false;
        }
        m_pid = pid;
        m_display = ":" + number;
        return true;
    }
    ~TwoScreenXvfb()
    {
        if (m_pid) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

    // Splits the one screen of SplitScreen into its two monitors.
    bool Split() const
    {
        const std::string xrandr = FindProgram("xrandr");
        if (xrandr.empty())
            return false;
        setenv("DISPLAY", m_display.c_str(), 1);
        const auto run = [&](std::vector<const char*> argv) {
            argv.insert(argv.begin(), xrandr.c_str());
            argv.push_back(nullptr);
            pid_t pid = 0;
            int status = 0;
            return posix_spawn(&pid, xrandr.c_str(), nullptr, nullptr, const_cast<char**>(argv.data()),
                               environ) == 0 &&
                   waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        return run({"--setmonitor", "RIGHT", "1280/340x800/210+1280+0", "none"}) &&
               run({"--setmonitor", "LEFT", "1280/340x800/210+0+0", "screen"});
    }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

// Openbox on the server's first screen, as on an operator's desktop (it
// looks after one X screen; the second stays without a window manager).
class OpenboxSession {
public:
    bool Start()
    {
        const std::string openbox = FindProgram("openbox");
        const std::string xdotool = FindProgram("xdotool");
        if (openbox.empty() || xdotool.empty())
            return false;
        const char* argv[] = {openbox.c_str(), "--sm-disable", nullptr};
        if (posix_spawn(&m_pid, openbox.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return false;
        // Up to 30 s for its own window, made once it manages the screen.
        for (int i = 0; i < 600; ++i) {
            QProcess search;
            search.start(
                QString::fromStdString(xdotool),
                {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("openbox")});
            if (search.waitForFinished(2000) && search.exitCode() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~OpenboxSession()
    {
        if (m_pid) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = 0;
};

// The application on the server named by DISPLAY.
struct XcbApplication {
    int argc = 1;
    char name[21] = "test_subject_display";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    XcbApplication() { app.setQuitOnLastWindowClosed(false); }
};

// Xvfb in the given layout with openbox on it, named by DISPLAY; empty when
// it is up, else why the test cannot run.
std::string StartDesktop(TwoScreenXvfb& xvfb, OpenboxSession& openbox, TwoScreenXvfb::Layout layout)
{
    if (!xvfb.Start(layout))
        return "no Xvfb to run";
    if (layout == TwoScreenXvfb::Layout::SplitScreen && !xvfb.Split())
        return "xrandr could not split the screen";
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!openbox.Start())
        return "no openbox and xdotool to run";
    return {};
}

// The main window with fake desktop services on the server's real screens.
std::unique_ptr<TMainForm>
StartMainForm(const TempDir& program, const TempDir& config, ZqFakePlatform& fakes,
              std::function<orvanta::capture::CaptureEngine*(QObject*)> camera = {})
{
    ApplicationInfo::Fill();
    TMainFormSetup setup = orvanta::test::FakeMainFormSetup(program, config, fakes);
    setup.services.screens = std::make_unique<ZqQtScreens>();
    if (camera)
        setup.makeCaptureEngine = std::move(camera);
    auto form = std::make_unique<TMainForm>(std::move(setup));
    MainForm = form.get();
    form->DoInitialize();
    form->FinishStartup();
    return form;
}

// The window the X server sends keys to now, as xdotool finds it (0 while
// none or the pointer's has them).
WId XFocus()
{
    QProcess focus;
    focus.start(QString::fromStdString(FindProgram("xdotool")), {QStringLiteral("getwindowfocus")});
    if (!focus.waitForFinished(kSettleMs) || focus.exitCode() != 0)
        return 0;
    return focus.readAllStandardOutput().trimmed().toULongLong();
}

// Presses key as a keyboard does, once the X server sends keys to window.
// Qt may count the window as focused before the server does: while the
// window manager still moves the focus, a key would go astray.
::testing::AssertionResult PressKeyInto(const QWidget* window, const char* key)
{
    if (!QTest::qWaitFor([&] { return XFocus() == window->winId(); }, kSettleMs))
        return ::testing::AssertionFailure() << "the X server's keyboard focus never reached the window for " << key;
    QProcess::execute(QString::fromStdString(FindProgram("xdotool")),
                      {QStringLiteral("key"), QString::fromLatin1(key)});
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(TwoScreenDisplay, SubjectWindowShowsTheLiveTestPatternOnTheSecondScreen)
{
    TwoScreenXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to run";
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    XcbApplication application;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);

    TempDir program, config;
    ZqFakePlatform fakes{};
    orvanta::test::SubjectWindows windows;
    {
        auto form = StartMainForm(program, config, fakes, [](QObject* parent) {
            return new orvanta::capture::GstCaptureEngine(parent);
        });
        form->FillMonitorList();
        ASSERT_EQ(form->ComboBoxSecondaryMonitorId->count(), 2);

        orvanta::capture::CaptureEngine* camera = form->VideoGrabber;
        ASSERT_NE(camera, nullptr);
        if (camera->state() == orvanta::capture::CaptureState::Down) {
            camera->refreshDeviceLists();
            const int pattern =
                static_cast<int>(camera->videoDevices().indexOf(QStringLiteral("Test Pattern (built-in)")));
            ASSERT_GE(pattern, 0);
            camera->setVideoDevice(pattern);
            camera->setAudioDevice(-1);
            camera->setAudioRecording(false);
            QSignalSpy started(camera, &orvanta::capture::CaptureEngine::previewStarted);
            ASSERT_TRUE(camera->startPreview());
            ASSERT_TRUE(started.wait(10000));
        }

        // The shipped default background.
        form->BackgroundsFolder =
            std::string(ORVANTA_TEST_SOURCE_DIR) + "/resources/program/Etc/backgrounds/";
        form->ApplySubjectBackground();
        EXPECT_TRUE(OverlayForm->HasBackgroundImage());

        form->ComboBoxSecondaryMonitorId->setCurrentIndex(1);
        form->CheckBoxShowSecondaryDisplay->setChecked(true);
        QScreen* second = QGuiApplication::screens().at(1);
        ASSERT_TRUE(OverlayForm->isVisible());
        EXPECT_EQ(OverlayForm->screen(), second);
        ASSERT_EVENTUALLY_EQ(OverlayForm->geometry(), second->geometry(), kSettleMs);

        // The live picture reaches the panel of the subject window.
        orvanta::capture::VideoView* view = camera->dualDisplay()->view();
        EXPECT_EQ(view->parentWidget(), OverlayForm->VidPanel);
        ASSERT_EVENTUALLY(!view->image().isNull(), 10000);
        ASSERT_EVENTUALLY(OverlayForm->VidPanel->isVisible(), 2000);
        const QRect panel = OverlayForm->VidPanel->geometry();
        QImage shot;
        const auto pictureShown = [&] {
            shot = second->grabWindow(0).toImage();
            const QColor centre = shot.pixelColor(panel.center());
            return centre != QColor(Qt::white) && centre != QColor(Qt::black);
        };
        ASSERT_EVENTUALLY(pictureShown(), kSettleMs);
        if (const char* file = std::getenv("ORVANTA_SUBJECT_SHOT"))
            shot.save(QString::fromLocal8Bit(file));

        form->CheckBoxShowSecondaryDisplay->setChecked(false);
        EXPECT_FALSE(OverlayForm->isVisible());
        EXPECT_NE(view->parentWidget(), OverlayForm->VidPanel);

        camera->stopPreview();
        form->ShutdownSecondaryDisplay();
        form.reset();
        MainForm = nullptr;
    }
}

// Shown over the operator's window, the subject window has the keyboard
// without a click: Esc (pressed through the X server, as a keyboard does)
// switches it off at once. On a monitor of its own (here the second X screen,
// where no window manager hands the focus over) it leaves the keyboard to the
// operator, whose F1 switches it off again.
TEST(TwoScreenDisplay, TheSubjectWindowTakesTheKeyboardWhenShown)
{
    TwoScreenXvfb xvfb;
    OpenboxSession openbox;
    if (const std::string why = StartDesktop(xvfb, openbox, TwoScreenXvfb::Layout::TwoXScreens); !why.empty())
        GTEST_SKIP() << why;
    XcbApplication application;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);

    TempDir program, config;
    ZqFakePlatform fakes{};
    orvanta::test::SubjectWindows windows;
    auto form = StartMainForm(program, config, fakes);
    form->show();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kSettleMs));
    form->FillMonitorList();
    ASSERT_EQ(form->ComboBoxSecondaryMonitorId->count(), 2);

    OptionsForm->Control<QCheckBox>(QStringLiteral("CheckBoxAllowSecondaryOnPrimary"))->setChecked(true);
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(0);
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    ASSERT_TRUE(OverlayForm->isVisible());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == OverlayForm->windowHandle(); }, kSettleMs));
    ASSERT_TRUE(PressKeyInto(OverlayForm, "Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs));
    EXPECT_FALSE(OverlayForm->isVisible());

    form->activateWindow();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kSettleMs));
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(1);
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    ASSERT_TRUE(OverlayForm->isVisible());
    EXPECT_EQ(OverlayForm->screen(), QGuiApplication::screens().at(1));
    ASSERT_TRUE(PressKeyInto(form.get(), "F1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs))
        << "the operator's F1 did not reach the main window";
    EXPECT_FALSE(OverlayForm->isVisible());
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    ASSERT_TRUE(OverlayForm->isVisible());

    // Moved onto the operator's monitor while shown, it covers the main
    // window: it takes the keyboard there too, and Esc switches it off.
    form->activateWindow();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kSettleMs));
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(0);
    ASSERT_TRUE(OverlayForm->isVisible()) << "the subject window was lost on its way";
    EXPECT_EQ(OverlayForm->screen(), QGuiApplication::screens().at(0));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == OverlayForm->windowHandle(); }, kSettleMs));
    ASSERT_TRUE(PressKeyInto(OverlayForm, "Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs));

    form->CheckBoxShowSecondaryDisplay->setChecked(false);
    form->ShutdownSecondaryDisplay();
    form.reset();
    MainForm = nullptr;
}

namespace {

// The main window's monitor as the window system has it, once it is shown.
int MonitorOf(const QWidget* window)
{
    return static_cast<int>(QGuiApplication::screens().indexOf(window->screen()));
}

} // namespace

// One wide screen split into two monitors, none of them primary. On a first
// start the window manager puts the main window where it likes; F1 then puts
// the subject window on the other half and the operator keeps the keyboard
// (a second F1 switches it off). Started again with the display left on, the
// subject window comes back there and still leaves the keyboard alone.
TEST(SplitScreenDisplay, TheSubjectGoesToTheOtherHalfAndTheOperatorKeepsTheKeyboard)
{
    TwoScreenXvfb xvfb;
    OpenboxSession openbox;
    if (const std::string why = StartDesktop(xvfb, openbox, TwoScreenXvfb::Layout::SplitScreen); !why.empty())
        GTEST_SKIP() << why;
    XcbApplication application;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);

    TempDir program, config;
    ZqFakePlatform fakes{};
    QPoint mainAt;
    {
        orvanta::test::SubjectWindows windows;
        auto form = StartMainForm(program, config, fakes);
        form->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kSettleMs));
        mainAt = form->pos();
        const int main = MonitorOf(form.get());

        ASSERT_TRUE(PressKeyInto(form.get(), "F1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return OverlayForm->isVisible(); }, kSettleMs));
        EXPECT_NE(MonitorOf(OverlayForm), main) << "the subject window covers the operator's";
        const QRect other = QGuiApplication::screens().at(1 - main)->geometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return OverlayForm->geometry() == other; }, kSettleMs));
        ASSERT_TRUE(PressKeyInto(form.get(), "F1"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs))
            << "the operator's F1 did not reach the main window";

        form->CheckBoxShowSecondaryDisplay->setChecked(true);
        ASSERT_TRUE(form->SaveSettings());
        form->CheckBoxShowSecondaryDisplay->setChecked(false);
        form->ShutdownSecondaryDisplay();
        form.reset();
        MainForm = nullptr;
    }
    {
        orvanta::test::SubjectWindows windows;
        auto form = StartMainForm(program, config, fakes);
        EXPECT_TRUE(form->IsSecondaryDisplayShown());
        form->move(mainAt);
        form->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kSettleMs));
        ASSERT_TRUE(OverlayForm->isVisible());
        EXPECT_NE(MonitorOf(OverlayForm), MonitorOf(form.get()));
        ASSERT_TRUE(PressKeyInto(form.get(), "F1"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs))
            << "the operator's F1 did not reach the main window";

        form->ShutdownSecondaryDisplay();
        form.reset();
        MainForm = nullptr;
    }
}
