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
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvanta::test::TempDir;

// Bound of the waits for the X server and the window manager: only a hang
// crosses it, however busy the machine.
constexpr int kSettleMs = 20000;

using orvanta::test::FindProgram;

// An Xvfb with two screens on the first free display number from 50 up.
class TwoScreenXvfb {
public:
    bool Start()
    {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty())
            return false;
        for (int n = 50; n < 100; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string display = ":" + std::to_string(n);
            const char* argv[] = {xvfb.c_str(), display.c_str(), "-screen",   "0",   "800x600x24", "-screen",
                                  "1",          "1280x720x24",   "-nolisten", "tcp", nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, xvfb.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
                return false;
            // Up to 30 s for the server's socket (a busy machine is slow to
            // start it); an early exit means the number was taken.
            for (int i = 0; i < 600; ++i) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = 0;
                    break;
                }
                if (fs::exists(socket)) {
                    m_pid = pid;
                    m_display = display;
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        return false;
    }
    ~TwoScreenXvfb()
    {
        if (m_pid) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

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

// Shown, the subject window has the keyboard without a click: on the
// operator's own monitor Esc (pressed through the X server, as a keyboard
// does) switches it off at once, and on the second X screen, where no window
// manager hands the focus over, it takes the focus as well.
TEST(TwoScreenDisplay, TheSubjectWindowTakesTheKeyboardWhenShown)
{
    TwoScreenXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to run";
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    OpenboxSession openbox;
    if (!openbox.Start())
        GTEST_SKIP() << "no openbox and xdotool to run";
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
    QProcess::execute(QString::fromStdString(FindProgram("xdotool")),
                      {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs));
    EXPECT_FALSE(OverlayForm->isVisible());

    form->activateWindow();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kSettleMs));
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(1);
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    ASSERT_TRUE(OverlayForm->isVisible());
    EXPECT_EQ(OverlayForm->screen(), QGuiApplication::screens().at(1));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == OverlayForm->windowHandle(); }, kSettleMs));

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
    QProcess::execute(QString::fromStdString(FindProgram("xdotool")),
                      {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->IsSecondaryDisplayShown(); }, kSettleMs));

    form->CheckBoxShowSecondaryDisplay->setChecked(false);
    form->ShutdownSecondaryDisplay();
    form.reset();
    MainForm = nullptr;
}
