/*
 * Checks the shell rules and the status line without a window. The rule functions get a fake host
 * that answers their questions from plain fields and logs their requests, so a test sets the
 * fields, makes one call and compares the whole log. The status line tests work the same way with
 * two lambdas, one collecting the shown texts and one supplying a clock that the test moves by
 * hand.
 */
#include "app/shell/ZqShellRules.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Records what the rules ask of the main window.
class FakeHost : public ZqShellHost {
public:
    // Requests in the order they arrive. The tests compare the whole list, so an extra, missing or
    // reordered request fails. The query methods leave no entry here.
    QStringList calls;
    // Set by shellForceExit() and read back through shellExitRequested(), so the rules see their
    // own exit request while they handle the remaining arguments.
    bool exitRequested = false;
    bool hiddenInTray = false;
    bool minimized = false;
    bool visible = true;
    bool recording = false;
    bool showOnImage = true;
    bool showOnVideo = true;
    // One key code per option slot, all 0 at first, which stands for unset. shellHotkey() indexes
    // it without a range check, so a slot must lie between 0 and HotkeyCount - 1.
    std::array<int, HotkeyCount> hotkeys{};
    struct Balloon {
        QString title, text;
        int icon, seconds;
    };
    std::vector<Balloon> balloons;

    QString shellAppName() const override { return QStringLiteral("Orvanta"); }
    void shellRestoreFromTray() override { calls << "restore"; }
    void shellHideToTray() override { calls << "hide"; }
    void shellForceExit() override
    {
        calls << "exit";
        exitRequested = true;
    }
    bool shellExitRequested() const override { return exitRequested; }
    void shellShowBalloon(const QString& title, const QString& text, int icon, int seconds) override
    {
        calls << "balloon";
        balloons.push_back({title, text, icon, seconds});
    }
    void shellErrorBeep(const QString& reason) override { calls << "beep:" + reason; }
    bool shellIsHiddenInTray() const override { return hiddenInTray; }
    bool shellIsMinimized() const override { return minimized; }
    int shellHotkey(int slot) const override { return hotkeys[size_t(slot)]; }
    bool shellShowFormOnImageCapture() const override { return showOnImage; }
    bool shellShowFormOnVideoCapture() const override { return showOnVideo; }
    bool shellIsRecording() const override { return recording; }
    bool shellIsVisible() const override { return visible; }
    void shellTakeSnapshot() override { calls << "snapshot"; }
    void shellTakeBurst() override { calls << "burst"; }
    void shellSelectLivePage() override { calls << "livepage"; }
    void shellProcessPendingEvents() override { calls << "pump"; }
    void shellShowCaptureAlert(const QString& text) override { calls << "alert:" + text; }
    void shellRecordToggle() override { calls << "record"; }
    void shellMinimizeMainWindow() override { calls << "minimize"; }
    void shellStopRecording() override { calls << "stop"; }
    void shellShowLastCapturedFile() override { calls << "lastfile"; }
};

TEST(CommandLine, ArgumentsAreHandledInOrder)
{
    struct Row {
        QStringList args;
        QStringList calls;
    };
    // Matching ignores case but wants the exact single dash: "-SHOW" restores, while "--show" is
    // reported as unknown. An unknown argument does not end the run, so the "-hide" behind it
    // still acts.
    const Row rows[] = {
        {{}, {}},
        {{"-show"}, {"restore"}},
        {{"-SHOW", "-Hide"}, {"restore", "hide"}},
        {{"-hide", "-exit"}, {"hide", "exit"}},
        // The arguments after an exit request are handled too.
        {{"-exit", "-show", "-bogus"}, {"exit", "restore", "balloon", "beep:commandlineerror"}},
        {{"--show", "-hide"}, {"balloon", "beep:commandlineerror", "hide"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        FakeHost host;
        ZQ_ProcessCommandLineArgs(host, row.args);
        EXPECT_EQ(host.calls, row.calls);
    }
}

TEST(CommandLine, UnknownArgumentIsReportedInLowerCase)
{
    FakeHost host;
    // The whole argument is lowered before it is quoted, and its angle brackets come through
    // unchanged: "/Start<b>" is reported as "/start<b>".
    ZQ_ProcessCommandLineArgs(host, {QStringLiteral("/Start<b>")});
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(host.balloons[0].title, QStringLiteral("Orvanta Error"));
    EXPECT_EQ(host.balloons[0].text,
              QStringLiteral("Commandline Error: Didn't understand commandline argument: /start<b>"));
    EXPECT_EQ(host.balloons[0].icon, ZQ_BalloonError);
    EXPECT_EQ(host.balloons[0].seconds, 15);
}

TEST(SecondCopy, WithoutArgumentsTheRunningCopyComesForwardAndWarns)
{
    struct Row {
        bool hiddenInTray, minimized;
        QString sentence;
    };
    // The sentence names the place where the running copy was: tray, taskbar or, for a window that
    // was in neither, nothing. In the last case the closing line follows the first one directly.
    const Row rows[] = {
        {true, false,
         QStringLiteral("When running it may be in the system tray.\r\n (change this in the options).\r\n")},
        {false, true,
         QStringLiteral(
             "When running it may be in minimized to taskbar.\r\n (change this in the options).\r\n")},
        {false, false, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence.toStdString());
        FakeHost host;
        host.hiddenInTray = row.hiddenInTray;
        host.minimized = row.minimized;
        ZQ_InstanceStarted(host, {});
        // The window comes forward before the balloon and the beep, in all three states.
        EXPECT_EQ(host.calls, (QStringList{"restore", "balloon", "beep:singleinstanceerror"}));
        ASSERT_EQ(host.balloons.size(), 1u);
        EXPECT_EQ(host.balloons[0].title, QStringLiteral("Orvanta Warning"));
        EXPECT_EQ(
            host.balloons[0].text,
            QStringLiteral("Only one copy of Orvanta can be run at a time, and you have launched a second "
                           "copy.\r\n") +
                row.sentence + QStringLiteral("\r\n Second instance is exiting now."));
        EXPECT_EQ(host.balloons[0].icon, ZQ_BalloonWarning);
    }
}

// With an argument the start counts as a command for the running copy. The log holds just "hide":
// no restore, although the window is in the tray, and no warning about a second copy.
TEST(SecondCopy, ArgumentsAreACommandLine)
{
    FakeHost host;
    host.hiddenInTray = true;
    ZQ_InstanceStarted(host, {QStringLiteral("-hide")});
    EXPECT_EQ(host.calls, QStringList{"hide"});
}

TEST(Hotkeys, TheFirstMatchingOptionActs)
{
    // Assigned below to slots 0 to 4 in this order, which makes them snapshot, burst, record,
    // visibility and last file.
    enum { F5 = 0x74, F6 = 0x75, F7 = 0x76, F8 = 0x77, F9 = 0x78 };
    struct Row {
        const char* name;
        int code;
        bool visible, recording, showOnImage, showOnVideo;
        QStringList calls;
    };
    // For snapshot and burst the restore depends on showOnImage, not on visibility: the burst row
    // restores a window that is already visible. Starting a recording selects the live page if the
    // window is visible or showOnVideo is set, and a hidden window is then restored and its events
    // pumped before the toggle. Stopping while visible pumps between alert and toggle, which gives
    // the alert a chance to be drawn first. With the window hidden and showOnVideo off, recording
    // starts with no other request.
    const Row rows[] = {
        {"snapshot brings the window back", F5, false, false, true, true, {"restore", "snapshot"}},
        {"snapshot stays in the tray", F5, false, false, false, true, {"snapshot"}},
        {"burst", F6, true, false, true, true, {"restore", "burst"}},
        {"record from the tray", F7, false, false, true, true, {"livepage", "restore", "pump", "record"}},
        {"record, window stays hidden", F7, false, false, true, false, {"record"}},
        {"record, visible window", F7, true, false, true, false, {"livepage", "record"}},
        {"stop while visible",
         F7,
         true,
         true,
         true,
         true,
         {"alert:Stopping video capture..", "pump", "record"}},
        {"stop while hidden", F7, false, true, true, true, {"record"}},
        {"visibility when hidden", F8, false, false, true, true, {"restore"}},
        {"visibility when shown", F8, true, false, true, true, {"minimize"}},
        {"last file from the tray", F9, false, false, true, true, {"stop", "restore", "lastfile"}},
        {"last file", F9, true, false, true, true, {"stop", "lastfile"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHost host;
        host.hotkeys = {F5, F6, F7, F8, F9};
        host.visible = row.visible;
        host.recording = row.recording;
        host.showOnImage = row.showOnImage;
        host.showOnVideo = row.showOnVideo;
        // The return value says that the code matched a slot; which requests follow is checked
        // separately through the log.
        EXPECT_TRUE(ZQ_OnHotkey(host, row.code));
        EXPECT_EQ(host.calls, row.calls);
    }
}

TEST(Hotkeys, UnsetOrUnknownKeysDoNothing)
{
    FakeHost host;
    EXPECT_FALSE(ZQ_OnHotkey(host, 0)); // all options 0: even code 0 matches none
    EXPECT_FALSE(ZQ_OnHotkey(host, 0x74));
    host.hotkeys = {0x74, 0, 0, 0x74, 0}; // the same key twice: only the earlier acts
    EXPECT_TRUE(ZQ_OnHotkey(host, 0x74));
    // Slot 0 wins over slot 3. Had the visibility option acted as well, the visible window would
    // have added "minimize" to the log.
    EXPECT_EQ(host.calls, (QStringList{"restore", "snapshot"}));
}

} // namespace

#include "app/shell/ZqStatusLine.h"

namespace {

// A lasting message rides behind whatever is said after it, state messages
// included, until its time is over; said alone it simply stays.
TEST(StatusLine, ALastingMessageIsCarriedByTheNextOnesForItsTime)
{
    // The fake time, captured by reference, so assigning to it moves the status line's clock at
    // once. It uses the same unit as the 5000 passed to SayLasting().
    std::int64_t now = 0;
    QStringList shown;
    ZqStatusLine line([&](const QString& text) { shown << text; }, [&] { return now; });
    using State = ZqStatusLine::State;

    line.Say(QStringLiteral("Saved: a.avi"));
    // Said at 0 for 5000, so it is carried while the clock is below 5000. It is shown alone here
    // and replaces the plain "Saved: a.avi", which does not come back.
    line.SayLasting(QStringLiteral("a.avi was moved to the trash"), 5000);
    now = 100;
    line.SayWhile(State::ViewerFile, QStringLiteral("Loaded preview of b.avi."));
    now = 300;
    line.Say(QStringLiteral("Initiating capture.."));
    // Text() returns the current message alone, although the shown line also has the carried part
    // behind the separator.
    EXPECT_EQ(line.Text(), QStringLiteral("Initiating capture.."));
    // The end is exclusive: a refresh at 4999 still shows the carried part, and one at 5000 drops
    // it and keeps "Initiating capture..".
    now = 4999;
    line.Refresh();
    now = 5000;
    line.Refresh();
    line.SayWhile(State::ViewerFile, QStringLiteral("Loaded preview of c.avi."));
    // Ending the state empties the line; the earlier "Initiating capture.." is not brought back.
    line.End(State::ViewerFile);
    // Eight calls above, eight texts here: a refresh sends the line again even when it has not
    // changed, as the repeated entry from 4999 shows.
    EXPECT_EQ(shown, (QStringList{"Saved: a.avi", "a.avi was moved to the trash",
                                  "Loaded preview of b.avi.  |  a.avi was moved to the trash",
                                  "Initiating capture..  |  a.avi was moved to the trash",
                                  "Initiating capture..  |  a.avi was moved to the trash",
                                  "Initiating capture..", "Loaded preview of c.avi.", ""}));

    // Nothing said after it: it stays after its time, as a plain message does.
    shown.clear();
    // The clock stands at 5000, so the time is over at 10000 and the refresh at 20000 is well past
    // it.
    line.SayLasting(QStringLiteral("b.avi was deleted"), 5000);
    now = 20000;
    line.Refresh();
    EXPECT_EQ(shown, (QStringList{"b.avi was deleted", "b.avi was deleted"}));

    // A long one is carried in its short form.
    shown.clear();
    // The third argument is used for carrying only. Said alone, the message appears in full, and
    // the short form takes its place once "Recording.." is said.
    line.SayLasting(QStringLiteral("c.avi went to the trash. Its companions stay."), 5000,
                    QStringLiteral("c.avi went to the trash."));
    line.Say(QStringLiteral("Recording.."));
    EXPECT_EQ(shown, (QStringList{"c.avi went to the trash. Its companions stay.",
                                  "Recording..  |  c.avi went to the trash."}));
}

} // namespace
