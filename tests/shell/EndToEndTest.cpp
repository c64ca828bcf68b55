#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using orvanta::test::TempDir;
namespace fs = std::filesystem;

// Polls (bounded) for something the program does in its own process.
template <class Pred> bool waitFor(Pred pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// The program's environment inside home: its own runtime and settings
// folders, no display, Qt's offscreen platform.
QProcessEnvironment programEnvironment(const TempDir& home)
{
    const fs::path runtime = home.path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.str()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.file(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home.file(".local/share")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

TEST(EndToEnd, SecondStartWithExitEndsTheRunningCopyWithItsSettingsSaved)
{
    TempDir home;
    const fs::path runtime = home.path() / "run";
    const QProcessEnvironment env = programEnvironment(home);
    const QString program = QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));

    const std::string settings = home.file("Documents/Kelvane/Orvanta/Orvanta.ini");
    const std::string socket = (runtime / "orvanta-instance").string();
    ASSERT_TRUE(waitFor([&] { return fs::exists(settings) && fs::exists(socket); }, 30000));

    // Handing the arguments over needs no display.
    QProcessEnvironment noDisplay = env;
    noDisplay.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess second;
    second.setProcessEnvironment(noDisplay);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {QStringLiteral("-exit")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);

    const bool ended = first.waitForFinished(15000);
    if (!ended)
        first.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // The placement is written only by the save at exit, never by the seeding.
    const std::string text = TempDir::read(settings);
    const auto section = text.find("[MainForm.rsPropSaver]\r\n");
    ASSERT_NE(section, std::string::npos) << text;
    const auto next = text.find("\r\n[", section);
    EXPECT_NE(text.substr(section, next == std::string::npos ? std::string::npos : next - section)
                  .find("FormPlacement="),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(socket));
}

TEST(EndToEnd, WithoutADisplayANewCopySaysSoAndEndsWithTwo)
{
    TempDir home;
    QProcessEnvironment env = programEnvironment(home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.start(QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta"), {QStringLiteral("-show")});
    ASSERT_TRUE(copy.waitForFinished(15000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 2);
    EXPECT_TRUE(copy.readAllStandardError().contains("no display found"));
    EXPECT_FALSE(fs::exists(home.file("Documents/Kelvane/Orvanta/Orvanta.ini")));
}

} // namespace
