#include "platform/ZqSoundPlayer.h"
#include "tests/support/HangingDrive.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using orvanta::test::HangingDrive;

// A short mono 16-bit WAV of silence.
void WriteWav(const std::string& path)
{
    const std::uint32_t samples = 4410, rate = 44100, data = samples * 2;
    auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, 36 + data);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, rate);
    u32(o, rate * 2);
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, data);
    o << std::string(data, '\0');
}

// Whether this process has path open (the player's file source does while
// it plays).
bool OpenHere(const std::string& path)
{
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(fd.path(), readError) == path)
            return true;
    }
    return false;
}

// A capture sound on a drive that stopped answering: the window asks for it
// and goes on; only the newest sound asked for plays once the drive answers.
TEST(GstSoundPlayer, ASoundOnADriveThatDoesNotAnswerHoldsNoCaller)
{
    HangingDrive drive;
    ORVANTA_REQUIRE_HANGING_DRIVE(drive);
    WriteWav(drive.BackingPath() + "/first.wav");
    WriteWav(drive.BackingPath() + "/second.wav");
    const std::string first = drive.Path() + "/first.wav";
    const std::string second = drive.Path() + "/second.wav";

    ZqGstSoundPlayer player;
    EXPECT_FALSE(player.play()) << "nothing loaded";

    drive.Hang();
    QElapsedTimer took;
    took.start();
    player.load(QString::fromStdString(first));
    EXPECT_TRUE(player.play());
    player.load(QString::fromStdString(second));
    EXPECT_TRUE(player.play());
    // Only a hang crosses this: the drive holds every call for 20 s.
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_TRUE(drive.Hung());

    drive.Release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return OpenHere(second); }, 20000)) << "the newest sound did not play";
    EXPECT_FALSE(OpenHere(first));
}

// Going away does not wait for a drive that holds the player's thread.
TEST(GstSoundPlayer, EndsWhileItsDriveDoesNotAnswer)
{
    HangingDrive drive;
    ORVANTA_REQUIRE_HANGING_DRIVE(drive);
    WriteWav(drive.BackingPath() + "/click.wav");
    QElapsedTimer took;
    {
        auto player = std::make_unique<ZqGstSoundPlayer>();
        player->load(QString::fromStdString(drive.Path() + "/click.wav"));
        drive.Hang();
        took.start();
        EXPECT_TRUE(player->play());
    }
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_TRUE(drive.Hung());
}

} // namespace
