#include "platform/capture/AviRepair.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/HangingDrive.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs a copy to its end, expecting the exit code; returns what it wrote on stderr.
QByteArray expectEndWith(const QProcessEnvironment& env, const QStringList& arguments, int exitCode,
                         const std::function<void()>& inChild = {})
{
    QProcess copy;
    copy.setProcessEnvironment(env);
    if (inChild)
        copy.setChildProcessModifier(inChild);
    copy.start(QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta"), arguments);
    const bool ended = copy.waitForFinished(60000);
    if (!ended)
        copy.kill();
    EXPECT_TRUE(ended);
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), exitCode);
    return copy.readAllStandardError();
}

// Starts a copy with its start-up probe logging into home and one more
// setting of the probe, and waits until the probe logs mark.
::testing::AssertionResult startProbed(QProcess& copy, const TempDir& home, const QProcessEnvironment& env,
                                       const char* setting, const char* value, const char* mark)
{
    QProcessEnvironment probed = env;
    const std::string probe = home.file("startup.log");
    probed.insert(QStringLiteral("ORVANTA_STARTUP_LOG"), QString::fromStdString(probe));
    probed.insert(QString::fromLatin1(setting), QString::fromLatin1(value));
    copy.setProcessEnvironment(probed);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta"), {});
    if (!copy.waitForStarted(10000))
        return ::testing::AssertionFailure() << "did not start";
    if (!waitFor([&] { return TempDir::read(probe).find(mark) != std::string::npos; }, 60000))
        return ::testing::AssertionFailure() << "no " << mark << " in " << TempDir::read(probe) << "\n"
                                             << copy.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

// Starts a copy, ends it with a second start's "-exit" and checks that the
// settings were saved and the socket removed.
void exitEndsTheRunningCopy(const TempDir& home, const QProcessEnvironment& env, const std::string& socket,
                            bool whileStarting = false)
{
    const QString program = QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));

    const std::string settings = home.file("Documents/Kelvane/Orvanta/Orvanta.ini");
    ASSERT_TRUE(
        waitFor([&] { return (whileStarting || fs::exists(settings)) && fs::exists(socket); }, 30000));

    // Handing the arguments over needs no display.
    QProcessEnvironment noDisplay = env;
    noDisplay.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess second;
    second.setProcessEnvironment(noDisplay);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {QStringLiteral("-exit")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);

    // Only a hang crosses this: a start-up on a busy machine takes long.
    const bool ended = first.waitForFinished(90000);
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

TEST(EndToEnd, SecondStartWithExitEndsTheRunningCopyWithItsSettingsSaved)
{
    TempDir home;
    exitEndsTheRunningCopy(home, programEnvironment(home),
                           (home.path() / "run" / "orvanta-instance").string());
}

// The running copy takes the arguments while it still starts up and acts
// on them once its window is ready.
TEST(EndToEnd, ExitSentWhileTheRunningCopyStartsEndsItOnceReady)
{
    TempDir home;
    exitEndsTheRunningCopy(home, programEnvironment(home),
                           (home.path() / "run" / "orvanta-instance").string(), true);
}

// Without a runtime folder, another user's folder in the shared temporary
// folder where ours belongs must not switch the rule off.
TEST(EndToEnd, AnotherUsersFolderInTheTemporaryFolderDoesNotSwitchTheRuleOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's folder";
    TempDir home;
    QProcessEnvironment env = programEnvironment(home);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(home.file("tmp")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(home.file("cache")));
    const std::string own = "orvanta-" + std::to_string(::getuid());
    const std::string planted = home.file("tmp/" + own);
    fs::create_directories(planted);
    fs::permissions(planted, fs::perms::all);
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);

    exitEndsTheRunningCopy(home, env, home.file("cache/" + own + "/instance"));
    EXPECT_TRUE(fs::is_empty(planted));
}

// A process of the user holds the socket and never answers: a start must
// neither vanish without a word nor open a second copy.
TEST(EndToEnd, MuteListenerMakesAStartFailWithAMessage)
{
    TempDir home;
    const QProcessEnvironment env = programEnvironment(home);
    const std::string path = (home.path() / "run" / "orvanta-instance").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    for (const char* platform : {"", "offscreen"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment startEnv = env;
        if (*platform)
            startEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        else
            startEnv.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QByteArray error = expectEndWith(startEnv, {QStringLiteral("-exit")}, 1);
        EXPECT_TRUE(error.contains("gave no receipt")) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("process %1").arg(::getpid()).toUtf8()))
            << error.toStdString();
    }
    ::close(listener);
    EXPECT_FALSE(fs::exists(home.file("Documents/Kelvane/Orvanta/Orvanta.ini")));
}

// The "-exit" comes while a start-up is slow, as on a busy machine, but
// works all along: the copy is healthy, and ends in order once ready, with
// its settings saved, however long after the bound of a held end that is.
TEST(EndToEnd, ExitSentDuringASlowStartUpEndsItInOrder)
{
    TempDir home;
    const QProcessEnvironment env = programEnvironment(home);
    QProcess first;
    ASSERT_TRUE(startProbed(first, home, env, "ORVANTA_STARTUP_SLOW", "12000", "slow-start"));

    expectEndWith(env, {QStringLiteral("-exit")}, 0);
    // Only a hang crosses this.
    const bool ended = first.waitForFinished(90000);
    if (!ended)
        first.kill();
    const QByteArray output = first.readAll();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(first.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("ended without waiting further")) << output.toStdString();
    EXPECT_NE(TempDir::read(home.file("Documents/Kelvane/Orvanta/Orvanta.ini")).find("FormPlacement="),
              std::string::npos);
}

// A copy started without XDG_RUNTIME_DIR (over ssh, from cron) looks for the
// socket elsewhere, yet runs on the same settings: it hands its arguments to
// the running copy and never starts as a second one, whose start-up would
// take the running copy's notes for those of crashed takes.
TEST(EndToEnd, CopyWithoutTheRuntimeFolderHandsOverToTheCopyOnTheSameSettings)
{
    TempDir home;
    const QProcessEnvironment env = programEnvironment(home);
    QProcess first;
    QProcessEnvironment firstEnv = env;
    const std::string painted = home.file("startup.log");
    firstEnv.insert(QStringLiteral("ORVANTA_STARTUP_LOG"), QString::fromStdString(painted));
    first.setProcessEnvironment(firstEnv);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return fs::exists(painted) && fs::file_size(painted) > 0; }, 30000));
    // Planted once the running copy has started: only a second start-up would settle it.
    fs::create_directories(home.file("Documents/Kelvane/Orvanta/RecordingJournal"));
    const std::string note =
        home.write("Documents/Kelvane/Orvanta/RecordingJournal/take-0123456789abcdef.take",
                   "@take=" + home.file("gone.avi") + "\n");

    QProcessEnvironment elsewhere = env;
    elsewhere.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    fs::create_directories(home.file("tmp"));
    elsewhere.insert(QStringLiteral("TMPDIR"), QString::fromStdString(home.file("tmp")));
    elsewhere.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(home.file("cache")));
    QProcessEnvironment cron = elsewhere;
    cron.remove(QStringLiteral("QT_QPA_PLATFORM"));
    expectEndWith(cron, {QStringLiteral("-show")}, 0);
    expectEndWith(elsewhere, {QStringLiteral("-exit")}, 0);

    const bool ended = first.waitForFinished(15000);
    if (!ended)
        first.kill();
    ASSERT_TRUE(ended) << "the -exit did not reach the running copy";
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(fs::exists(note));
    EXPECT_FALSE(fs::exists(home.file("tmp/orvanta-" + std::to_string(::getuid()) + "/instance")));
}

// Becomes user (and its group of the same number) in a child about to start
// the program.
std::function<void()> runAs(uid_t user)
{
    if (user == ::geteuid())
        return {};
    return [user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(127);
    };
}

// Whether a child can become user and start the program from there.
bool canRunProgramAs(uid_t user)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (const auto becomeUser = runAs(user))
            becomeUser();
        ::_exit(::access(ORVANTA_TEST_PROGRAM_DIR "/orvanta", X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A settings folder that cannot be written (mounted read-only; here its
// mode, which stops everyone but root, so root runs the copies as another
// user): a copy started without XDG_RUNTIME_DIR still finds the running one
// and hands over. The running one, sent SIGTERM or a later copy's "-exit"
// while a box waits for OK, ends within seconds and without a click, with
// what it could not save, and why, on stderr.
void readOnlySettingsFolderEndsWithoutAClick(bool byExit)
{
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    if (!canRunProgramAs(user))
        GTEST_SKIP() << "cannot run the program as user " << user
                     << ", whom a read-only folder stops (root writes to it anyway)";
    TempDir home;
    QProcessEnvironment env = programEnvironment(home);
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(home.file("tmp")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(home.file("cache")));
    fs::create_directories(home.file("tmp"));
    const std::string settings = home.file("Documents/Kelvane/Orvanta");
    fs::create_directories(settings);
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        ASSERT_EQ(::chown(entry.path().c_str(), user, user), 0);
    ASSERT_EQ(::chown(home.path().c_str(), user, user), 0);
    fs::permissions(settings,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    if (const auto becomeUser = runAs(user))
        first.setChildProcessModifier(becomeUser);
    first.start(QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Offscreen a box is not seen, but its text goes to stderr as it opens.
    QByteArray output;
    ASSERT_TRUE(waitFor(
        [&] {
            first.waitForReadyRead(100);
            output += first.readAll();
            return output.contains("ERROR CREATING LOG FILE") || first.state() == QProcess::NotRunning;
        },
        60000))
        << output.toStdString();
    ASSERT_EQ(first.state(), QProcess::Running) << output.toStdString();

    QProcessEnvironment elsewhere = env;
    elsewhere.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    expectEndWith(elsewhere, {QStringLiteral("-show")}, 0, runAs(user));

    QElapsedTimer ending;
    ending.start();
    if (byExit)
        expectEndWith(env, {QStringLiteral("-exit")}, 0, runAs(user));
    else
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0);
    const bool ended = first.waitForFinished(10000 - int(ending.elapsed()));
    if (!ended)
        first.kill();
    output += first.readAll();
    ASSERT_TRUE(ended) << "still running 10 s after the end was asked for:\n" << output.toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("settings could not be saved")) << output.toStdString();
    EXPECT_TRUE(output.contains(QByteArray("Orvanta.ini: ") + std::strerror(EACCES))) << output.toStdString();
}

TEST(EndToEnd, ReadOnlySettingsFolderKeepsOneCopyAndASignalEndsItWhateverBoxIsOpen)
{
    readOnlySettingsFolderEndsWithoutAClick(false);
}

TEST(EndToEnd, ReadOnlySettingsFolderAndAnExitSentWhileTheStartUpBoxStandsEndItWithoutAClick)
{
    readOnlySettingsFolderEndsWithoutAClick(true);
}

// The window's thread is held (the probe's "hold" step, as a call into a
// drive that stopped answering would hold it): SIGTERM, SIGINT and a later
// copy's "-exit" still end the program, by the cut-off, saying so.
void endsWhileItsWindowIsHeld(const std::function<void(QProcess&, const QProcessEnvironment&)>& askToEnd)
{
    TempDir home;
    const QProcessEnvironment env = programEnvironment(home);
    QProcess first;
    ASSERT_TRUE(startProbed(first, home, env, "ORVANTA_STARTUP_STEP", "hold:60000", "step-start"));

    QElapsedTimer ending;
    ending.start();
    askToEnd(first, env);
    // Only an end that waits for the held thread crosses this; the cut-off's
    // line and status tell its end from an orderly one.
    const bool ended = first.waitForFinished(30000);
    if (!ended)
        first.kill();
    const QByteArray output = first.readAll();
    ASSERT_TRUE(ended) << "still running " << ending.elapsed() << " ms after the end was asked for:\n"
                       << output.toStdString();
    EXPECT_EQ(first.exitCode(), 1);
    EXPECT_TRUE(output.contains("ended without waiting further")) << output.toStdString();
}

TEST(EndToEnd, SigtermEndsTheProgramWhileItsWindowIsHeld)
{
    endsWhileItsWindowIsHeld(
        [](QProcess& first, const QProcessEnvironment&) { ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0); });
}

TEST(EndToEnd, ExitFromALaterCopyEndsTheProgramWhileItsWindowIsHeld)
{
    endsWhileItsWindowIsHeld(
        [](QProcess&, const QProcessEnvironment& env) { expectEndWith(env, {QStringLiteral("-exit")}, 0); });
}

// A take runs on a drive that then stops answering every call: SIGTERM and
// a later copy's "-exit" still end the program in order, its settings saved.
// The end of a process waits for the close of every file it still has open,
// so the take's file must not be left for it. With the window's thread held
// as well, the cut-off ends it, and must not wait for that close either. The
// take is kept for the next start in both. With heldFiles, the program also
// holds that many more files open on the drive from its start (inherited),
// as a long session may.
void endsDuringATakeOnAHungDrive(const std::function<void(QProcess&, const QProcessEnvironment&)>& askToEnd,
                                 bool windowHeld = false, int heldFiles = 0)
{
    orvanta::test::HangingDrive drive;
    ORVANTA_REQUIRE_HANGING_DRIVE(drive);
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink");
    TempDir home;
    const QProcessEnvironment env = programEnvironment(home);
    fs::create_directories(home.file("Documents/Kelvane/Orvanta"));
    std::ofstream(home.file("Documents/Kelvane/Orvanta/Orvanta.ini"), std::ios::binary)
        << "[OptionsForm.rsPropSaver]\r\n"
        << "JamPathEdit_MediaDirectory.Path=\"" << drive.Path() << "\"\r\n"
        << "CUSTOM_LastManuallySetVideoDevice=\"Test Pattern (built-in)\"\r\n"
        << "CUSTOM_LastManuallySetVideoFormat=\"320x240 I420 (30 fps)\"\r\n"
        << "CUSTOM_LastManuallySetAudioDevice=\"Test Tone (built-in)\"\r\n";
    QProcessEnvironment firstEnv = env;
    const std::string probe = home.file("startup.log");
    firstEnv.insert(QStringLiteral("ORVANTA_STARTUP_LOG"), QString::fromStdString(probe));
    firstEnv.insert(QStringLiteral("ORVANTA_STARTUP_STEP"), windowHeld ? QStringLiteral("record:60000") : QStringLiteral("record"));
    QProcess first;
    first.setProcessEnvironment(firstEnv);
    first.setProcessChannelMode(QProcess::MergedChannels);
    std::vector<std::string> held;
    for (int i = 0; i < heldFiles; ++i)
        held.push_back(drive.Path() + "/held" + std::to_string(i) + ".txt");
    first.setChildProcessModifier([&held] {
        for (const std::string& file : held)
            if (::open(file.c_str(), O_RDWR | O_CREAT, 0644) < 0)
                ::_exit(127);
    });
    first.start(QStringLiteral(ORVANTA_TEST_PROGRAM_DIR "/orvanta"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const auto takeBytes = [&] {
        std::error_code error;
        uintmax_t bytes = 0;
        for (auto it = fs::recursive_directory_iterator(drive.BackingPath(), error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".avi")
                bytes += it->file_size(error);
        return bytes;
    };
    // Recording, with frames of the take on the drive.
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = TempDir::read(probe);
            return log.find(windowHeld ? "step-start" : "step-filled") != std::string::npos && takeBytes() > 1000000;
        },
        60000))
        << TempDir::read(probe) << first.readAll().toStdString();
    // Bounded well past the test's own bound: before then only the program's
    // end can let the drive's calls go.
    drive.Hang(40000);
    // A thread of the program waits for the drive.
    const std::string tasks = "/proc/" + std::to_string(first.processId()) + "/task";
    ASSERT_TRUE(waitFor(
        [&] {
            std::error_code error;
            for (const auto& task : fs::directory_iterator(tasks, error))
                if (TempDir::read((task.path() / "wchan").string()).find("request_wait_answer") != std::string::npos)
                    return true;
            return false;
        },
        10000));

    QElapsedTimer ending;
    ending.start();
    askToEnd(first, env);
    // Only an end that waits for the drive crosses this: before the hang's
    // own bound, nothing but the program's end lets the drive's calls go.
    const bool ended = first.waitForFinished(30000);
    const qint64 took = ending.elapsed();
    ::testing::Test::RecordProperty("endMs", std::to_string(took));
    drive.Release();
    if (!ended) {
        first.kill();
        first.waitForFinished(15000);
    }
    const QByteArray output = first.readAll();
    ASSERT_TRUE(ended) << "still running " << took << " ms after the end was asked for:\n" << output.toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output.toStdString();
    const std::string settings = TempDir::read(home.file("Documents/Kelvane/Orvanta/Orvanta.ini"));
    if (windowHeld) {
        // Nothing on the window's thread ran: the cut-off ended it, and says so.
        EXPECT_EQ(first.exitCode(), 1) << output.toStdString();
        EXPECT_TRUE(output.contains("ended without waiting further")) << output.toStdString();
    } else {
        // An orderly end, which saves the settings on its way (the placement
        // is written only by the save at the end), with no cut-off.
        EXPECT_EQ(first.exitCode(), 0) << "after " << took << " ms:\n" << output.toStdString();
        EXPECT_FALSE(output.contains("ended without waiting further")) << output.toStdString();
        EXPECT_NE(settings.find("FormPlacement="), std::string::npos) << settings;
    }
    // Either way the take is kept, with its note for the next start, which
    // repairs it into a clip that plays.
    std::string take;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(drive.BackingPath(), error))
        if (entry.path().extension() == ".avi")
            take = entry.path().string();
    ASSERT_FALSE(take.empty()) << "the take is gone";
    bool noted = false;
    for (const auto& note : fs::directory_iterator(home.file("Documents/Kelvane/Orvanta/RecordingJournal"), error))
        noted = noted || TempDir::read(note.path().string()).find(fs::path(take).filename().string()) != std::string::npos;
    EXPECT_TRUE(noted) << "no note names " << take;
    const orvanta::capture::AviRepair::Result repaired = orvanta::capture::AviRepair::repair(take);
    EXPECT_TRUE(repaired.usable()) << take << ": " << repaired.error << ", " << repaired.chunks << " chunks";
    EXPECT_GT(repaired.seconds, 0.0);
}

TEST(EndToEnd, SigtermEndsTheProgramDuringATakeOnADriveThatStoppedAnswering)
{
    endsDuringATakeOnAHungDrive(
        [](QProcess& first, const QProcessEnvironment&) { ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0); });
}

TEST(EndToEnd, SigtermEndsTheProgramDuringATakeOnADriveThatStoppedAnsweringWithItsWindowHeld)
{
    endsDuringATakeOnAHungDrive(
        [](QProcess& first, const QProcessEnvironment&) { ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0); },
        true);
}

// Each file on such a drive left in the process's table at its end would
// keep the process until the drive answers, however many there are.
TEST(EndToEnd, SigtermEndsTheProgramWithTwelveMoreFilesOpenOnADriveThatStoppedAnswering)
{
    for (const bool windowHeld : {false, true}) {
        SCOPED_TRACE(windowHeld ? "window held: the cut-off" : "the orderly end");
        endsDuringATakeOnAHungDrive(
            [](QProcess& first, const QProcessEnvironment&) { ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0); },
            windowHeld, 12);
    }
}

TEST(EndToEnd, ExitEndsTheProgramDuringATakeOnADriveThatStoppedAnswering)
{
    endsDuringATakeOnAHungDrive(
        [](QProcess&, const QProcessEnvironment& env) { expectEndWith(env, {QStringLiteral("-exit")}, 0); });
}

TEST(EndToEnd, WithoutADisplayANewCopySaysSoAndEndsWithTwo)
{
    TempDir home;
    QProcessEnvironment env = programEnvironment(home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    EXPECT_TRUE(expectEndWith(env, {QStringLiteral("-show")}, 2).contains("no display found"));
    EXPECT_FALSE(fs::exists(home.file("Documents/Kelvane/Orvanta/Orvanta.ini")));
}

} // namespace
