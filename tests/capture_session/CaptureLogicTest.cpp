/*
 * Checks the rules behind capturing as plain input and output, without a window, a capture device
 * or a real clock. Many tests walk a table of cases, with SCOPED_TRACE telling which row failed.
 * The countdown tests carry state: TimedCountdown works on variables owned by CountdownFixture, so
 * each OnTick call builds on the one before and the order of ticks matters. The data file test
 * writes real files to a temporary folder and reads them back with TFieldFile.
 */
#include "app/capture/CaptureNaming.h"
#include "app/capture/CapturePreviewRule.h"
#include "app/capture/RecordingInfoFile.h"
#include "app/capture/TimedCountdown.h"
#include "foundation/TFieldFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The rows pin down the order of precedence: not initialised, exit and session end force a
// disconnect; then a recording or a snapshot forces a connection; then autoConnect decides, 1 for
// connected and 2 for not; then the secondary display, the hidden window and the live page. Many
// rows set two inputs that pull in opposite directions, so swapping two rules in the code makes a
// row fail.
TEST(CapturePreviewRuleTest, FirstMatchingCaseDecides)
{
    using In = CapturePreviewRule::Inputs;
    // Each row changes only what it names and leaves the rest at the defaults. The "live page" row
    // relies on those defaults meaning initialised and with a visible window.
    auto with = [](auto change) {
        In in;
        change(in);
        return in;
    };
    struct Case {
        const char* name;
        In in;
        bool connected;
    };
    const Case cases[] = {
        {"not initialised", with([](In& i) {
             i.initialized = false;
             i.recording = true;
         }),
         false},
        {"exit beats recording", with([](In& i) {
             i.exitRequested = true;
             i.recording = true;
         }),
         false},
        {"session end", with([](In& i) {
             i.sessionEnding = true;
             i.autoConnect = 1;
         }),
         false},
        {"recording beats 'never'", with([](In& i) {
             i.recording = true;
             i.autoConnect = 2;
         }),
         true},
        {"snapshot beats 'never'", with([](In& i) {
             i.snapshotInProgress = true;
             i.autoConnect = 2;
         }),
         true},
        {"keep connected, hidden window", with([](In& i) {
             i.autoConnect = 1;
             i.windowVisible = false;
         }),
         true},
        {"never, live page", with([](In& i) {
             i.autoConnect = 2;
             i.videoPageShown = true;
         }),
         false},
        {"secondary display, hidden window", with([](In& i) {
             i.secondaryDisplayOn = true;
             i.windowVisible = false;
         }),
         true},
        {"hidden window, live page", with([](In& i) {
             i.windowVisible = false;
             i.videoPageShown = true;
         }),
         false},
        {"live page", with([](In& i) { i.videoPageShown = true; }), true},
        {"other page", with([](In&) {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CapturePreviewRule::ShouldBeConnected(c.in), c.connected);
    }
}

// Separators, control characters and the listed punctuation each become one underscore, and so
// does a whole ".." pair: "../../etc" gives four underscores before "etc". A leading dot is
// replaced as well, while a single dot inside, as in "Dr. Who", stays.
TEST(CaptureNamingTest, IdentifiersCannotLeaveTheFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Smith", "Smith"},
        {"../../etc/passwd", "____etc_passwd"},
        {"..", "_"},
        {".hidden", "_hidden"},
        {"a/b\\c", "a_b_c"},
        {"x|y;z*", "x_y_z_"},
        {"tab\there", "tab_here"},
        {"Dr. Who", "Dr. Who"},
    };
    for (const auto& [raw, safe] : cases) {
        SCOPED_TRACE(raw);
        const std::string got = CaptureNaming::SafeIdentifier(raw);
        EXPECT_EQ(got, safe);
        // Checked apart from the expected text, so a wrong entry in the table cannot let a path
        // through.
        EXPECT_EQ(got.find('/'), std::string::npos);
        EXPECT_EQ(got.find(".."), std::string::npos);
    }
    // The joining underscore appears only between two non-empty parts. Both parts are made safe
    // too: "../a" becomes "__a" and "b/.." becomes "b__", joined as "__a_b__".
    EXPECT_EQ(CaptureNaming::ComposeIdentifier("Smith", "take2"), "Smith_take2");
    EXPECT_EQ(CaptureNaming::ComposeIdentifier("Smith", ""), "Smith");
    EXPECT_EQ(CaptureNaming::ComposeIdentifier("", "take2"), "take2");
    EXPECT_EQ(CaptureNaming::ComposeIdentifier("", ""), "");
    EXPECT_EQ(CaptureNaming::ComposeIdentifier("../a", "b/.."), "__a_b__");
}

TEST(CaptureNamingTest, BurstNames)
{
    // The number goes in before the extension, padded to four digits. The third call covers a file
    // directly under the root, where the folder is just "/".
    EXPECT_EQ(CaptureNaming::BurstPictureName("/m/2024/shot.jpg", 1), "/m/2024/shot_0001.jpg");
    EXPECT_EQ(CaptureNaming::BurstPictureName("/m/shot.jpg", 12), "/m/shot_0012.jpg");
    EXPECT_EQ(CaptureNaming::BurstPictureName("/shot.jpg", 3), "/shot_0003.jpg");
    std::string folder, prefix;
    // The folder keeps its trailing slash and the prefix ends in an underscore with the extension
    // dropped; spaces in the name are kept.
    CaptureNaming::DeviceBurstTarget("/m/d/Smith_10 15 02 AM.jpg", folder, prefix);
    EXPECT_EQ(folder, "/m/d/");
    EXPECT_EQ(prefix, "Smith_10 15 02 AM_");
}

// The countdown's state as the main window keeps it.
struct CountdownFixture {
    int ticks = 0, nice = 0, lastShown = 0;
    double ratio = 0;
    bool real = false, post = false;
    std::int64_t start = 0, end = 0, stop = 0, markStart = 0, markEnd = 0;
    std::string text;
    // Bound to the fields above, so a test can set them directly and read the results there. It
    // stays last because members are initialised in the order of declaration.
    TimedCountdown c{{ticks, nice, ratio, real, post, start, end, stop, markStart, markEnd, text, lastShown}};
};

TEST(TimedCountdownTest, PreRollTable)
{
    struct Case {
        int preWarning, nice;
        int ticks;
        double ratio;
        std::vector<std::string> shown;
    };
    // Four ticks make one pre-warning second, and 0 seconds still gives four ticks. The ratio is
    // the nice count divided by the ticks, or the real seconds when the nice count is 0. The
    // number shown is the ticks left times the ratio, rounded up: with 20 ticks and 0.5, 20 and 19
    // show 10, then 18 shows 9. With no pre-warning the nice count is not used and the ratio is 1.
    const Case cases[] = {
        {0, 10, 4, 1.0, {"4", "3", "2"}},
        {1, 2, 4, 0.5, {"2", "2", "1"}},
        {5,
         10,
         20,
         0.5,
         {"10", "10", "9", "9", "8", "8", "7", "7", "6", "6", "5", "5", "4", "4", "3", "3", "2", "2", "1"}},
        {2, 0, 8, 0.25, {"2", "2", "2", "2", "1", "1", "1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.preWarning);
        CountdownFixture f;
        TimedCountdown::Settings s;
        s.preWarningSeconds = k.preWarning;
        s.niceCountdown = k.nice;
        f.c.PreparePreRoll(s);
        EXPECT_EQ(f.ticks, k.ticks);
        EXPECT_DOUBLE_EQ(f.ratio, k.ratio);
        std::vector<std::string> shown;
        // One tick short of the total, because the last one starts the real phase, which the check
        // of f.real below must not see.
        for (int i = 0; i < k.ticks - 1; ++i) {
            const auto t = f.c.OnTick(s, 0, 0, "");
            ASSERT_TRUE(t.showAlert);
            EXPECT_EQ(t.alertText, "Starting in");
            shown.push_back(t.alertSecond);
        }
        EXPECT_EQ(shown, k.shown);
        EXPECT_FALSE(f.real);
    }
}

TEST(TimedCountdownTest, RealPhaseOnAFakeClock)
{
    CountdownFixture f;
    TimedCountdown::Settings s;
    s.durationSeconds = 7;
    s.postBufferMs = 1000;
    s.displayMode = 1;
    s.showTimerWhenRemaining = 3;
    f.c.PreparePreRoll(s);
    // One tick left makes the next OnTick the start of the real phase, without running the
    // pre-roll.
    f.ticks = 1;
    f.lastShown = 0; // a previous take ended on second 0

    std::int64_t now = 10'000;
    auto t = f.c.OnTick(s, now, 5'000'000, "Starting in 1");
    EXPECT_TRUE(t.realStart);
    EXPECT_TRUE(f.real);
    EXPECT_EQ(f.start, 10'000);
    // Times are in milliseconds: 10'000 + 7 * 1000 = 17'000 for the end, and the post buffer of
    // 1000 moves the stop to 18'000.
    EXPECT_EQ(f.end, 17'000);
    EXPECT_EQ(f.stop, 18'000);
    EXPECT_EQ(f.markStart, 5'000'000);
    EXPECT_EQ(t.alertText, "Recording now.");
    // The alert line's caption, as the form shows it.
    std::string caption = t.alertText;

    struct Step {
        std::int64_t at;
        bool alert;
        std::string text;
    };
    // Seconds left are rounded up, and a text comes only when that number changes: 2.75 s and 2.5
    // s both give 3, 1.9 s gives 2, and 0.01 s still gives 1. At 12'000 there are 5 s left, more
    // than the 3 at which the countdown begins.
    const Step steps[] = {
        {12'000, false, ""},                     // still "Recording now."
        {14'250, true, "Recording ending in 3"}, // 2.75 s left
        {14'500, false, ""},                     // same whole second
        {15'100, true, "Recording ending in 2"},
        {16'100, true, "Recording ending in 1"},
        {16'990, false, ""},
        {17'000, true, "Recording ended."},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.at);
        t = f.c.OnTick(s, st.at, 70'000'000, caption);
        EXPECT_EQ(t.showAlert, st.alert);
        if (st.alert) {
            EXPECT_EQ(t.alertText, st.text);
            // Replaced only when an alert is shown, so each tick is given the text that is really
            // on display.
            caption = t.alertText;
        }
    }
    // t still holds the result of the last row, so the row at 17'000 has to stay last.
    EXPECT_TRUE(t.lengthEnded);
    EXPECT_TRUE(f.post);
    EXPECT_EQ(f.markEnd, 70'000'000);
    // The length has ended but the post buffer is running: recording goes on until the clock
    // reaches 18'000.
    EXPECT_FALSE(f.c.OnTick(s, 17'900, 0, f.text).stopRecording);
    t = f.c.OnTick(s, 18'000, 0, f.text);
    EXPECT_TRUE(t.stopRecording);
    EXPECT_TRUE(t.stopTimer);
    EXPECT_FALSE(f.real);
    // A tick after the end only switches the timer off.
    t = f.c.OnTick(s, 18'250, 0, f.text);
    EXPECT_TRUE(t.stopTimer);
    EXPECT_FALSE(t.stopRecording);
}

TEST(TimedCountdownTest, DisplayModes)
{
    struct Case {
        int mode;
        double remaining;
        std::string text;
    };
    // Mode 0 counts frames, 2.5 * 30 = 75. Mode 1 rounds seconds up, 2.3 to 3. Mode 2 counts
    // tenths and cuts the rest, 23.5 to 23. Mode 3 rounds to one decimal, 2.36 to 2.4.
    const Case cases[] = {
        {0, 2.5, "Recording ending in 75"},
        {1, 2.3, "Recording ending in 3"},
        {2, 2.35, "Recording ending in 23"},
        {3, 2.36, "Recording ending in 2.4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        CountdownFixture f;
        TimedCountdown::Settings s;
        s.displayMode = k.mode;
        s.frameRate = 30;
        // Matches no number in the table, so no row can count as already shown.
        f.lastShown = -1;
        std::string text;
        ASSERT_TRUE(f.c.EndingText(s, k.remaining, text));
        EXPECT_EQ(text, k.text);
    }
}

TEST(TimedCountdownTest, ShortDurationShowsEndCountdownFromTheFirstRealTick)
{
    CountdownFixture f;
    TimedCountdown::Settings s;
    s.durationSeconds = 2;
    s.showTimerWhenRemaining = 3;
    // Two seconds is already below the limit of 3, so the tick that starts recording shows the end
    // countdown in place of "Recording now."
    f.ticks = 1;
    const auto t = f.c.OnTick(s, 0, 0, "");
    EXPECT_EQ(t.alertText, "Recording ending in 3");
}

TEST(RecordingInfoFileTest, DataFileTable)
{
    orvanta::test::TempDir dir;
    struct Case {
        const char* name;
        RecordingInfoFile::Values v;
        std::map<std::string, std::string> fields;
    };
    // Marks go in as units of 100 ns and come out as whole milliseconds: 12'345'678 becomes 1234.
    // The fifth value is subtracted from the start, 1234 - 500 = 734, and the sixth is added to
    // the end, 8234 + 200 = 8434. A start below zero is held at 0, as 200 - 1000 is in "clamped".
    // With the first flag false no marks are written, whatever the bias.
    RecordingInfoFile::Values plain{"Orvanta 1.03.01", false, 0, 0, 0, 200, false};
    RecordingInfoFile::Values timed{"Orvanta 1.03.01", true, 12'345'678, 82'345'678, 0, 200, false};
    RecordingInfoFile::Values biased{"Orvanta 1.03.01", true, 12'345'678, 82'345'678, 500, -100, false};
    RecordingInfoFile::Values clamped{"Orvanta 1.03.01", true, 2'000'000, 9'000'000, 1000, 0, true};
    const Case cases[] = {
        {"plain",
         plain,
         {{"comment.creator", "Orvanta 1.03.01"}, {"fileversion", "1.0"}, {"playback.deinterlace", "0"}}},
        {"timed",
         timed,
         {{"comment.creator", "Orvanta 1.03.01"},
          {"fileversion", "1.0"},
          {"mark.start", "1234"},
          {"mark.end", "8434"},
          {"playback.deinterlace", "0"}}},
        {"biased",
         biased,
         {{"comment.creator", "Orvanta 1.03.01"},
          {"fileversion", "1.0"},
          {"mark.start", "734"},
          {"mark.end", "8134"},
          {"playback.deinterlace", "0"}}},
        {"clamped, de-interlace",
         clamped,
         {{"comment.creator", "Orvanta 1.03.01"},
          {"fileversion", "1.0"},
          {"mark.start", "0"},
          {"mark.end", "900"},
          {"playback.deinterlace", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string media = dir.str() + "/clip.avi";
        {
            // An old data file is replaced, not merged.
            std::ofstream old(media + ".dat");
            old << "@old.key=1\n";
        }
        ASSERT_TRUE(RecordingInfoFile::Write(media, c.v));
        TFieldFile read;
        ASSERT_TRUE(read.LoadFromFile(media + ".dat"));
        std::map<std::string, std::string> got(read.GetFields().begin(), read.GetFields().end());
        // Left out because the table does not list it. The maps must otherwise match exactly, so a
        // leftover old.key would fail the row.
        got.erase("filename");
        EXPECT_EQ(got, c.fields);
    }
    // A missing folder is reported as failure.
    EXPECT_FALSE(RecordingInfoFile::Write(dir.str() + "/missing-folder/clip.avi", plain));
}

TEST(RecordingInfoFileTest, BiasParsing)
{
    // Reads the leading number, after an optional sign or space, and ignores what follows it. Text
    // without a number gives 0, so it cannot be told apart from a bias of 0.
    const std::pair<const char*, int> cases[] = {{"", 0},      {"200", 200}, {"-150", -150}, {"+40", 40},
                                                 {"12ab", 12}, {"abc", 0},   {"-", 0},       {" 7", 7}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RecordingInfoFile::ParseBiasMs(text), value);
    }
}

} // namespace
