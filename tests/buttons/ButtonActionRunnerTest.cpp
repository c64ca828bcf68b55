/*
 * Runs button lines through the action runner against a fake host and checks what the runner asked
 * of it. The fake turns most calls into a short string in one log, so comparing logs checks the
 * calls, their arguments and their order together. Its public fields set the state the runner sees
 * and the outcomes it gets, and hooks let a test change that state in the middle of a line.
 * Outcomes of moves and recycles arrive through callbacks, at once or, when the drive is set to
 * hang, when the test releases them.
 */
#include "app/buttons/TZqButtonActionHost.h"
#include "app/buttons/TZqButtonActionRunner.h"
#include "forms/options/OptionControlTable.h"
#include "foundation/TFieldFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using Log = std::vector<std::string>;

// Writes every call down, in order.
class RecordingHost : public TZqButtonActionHost {
public:
    bool recording = false;
    int burst = 0;
    bool preview = false;
    bool secondary = false;
    std::string last;
    // Starts at a value that is neither a cancelled answer (-1) nor no quantity (0), so a test
    // that finds 0 knows the runner set it.
    int quantity = -2;
    // What the quantity question returns; -1 stands for a cancelled question.
    int answer = 0;
    bool moveOk = true;
    bool toolOk = true;
    // Whether StartRecording leads to a running recording. When false, AwaitStartOutcome reports
    // that the start failed.
    bool startWorks = true;
    // In order: whether the file was moved, whether it was already gone, where it went, the reason
    // for a failure, and the companions that stayed behind. The default is a successful move to
    // the trash.
    Recycled recycled{true, false, "/home/u/.local/share/Trash/files/a.avi", "", {}};
    // Where a move says the file ended up. It can differ from the name asked for, as when a001.avi
    // is given for a.avi; left empty, the runner has to work out the path itself.
    std::string movedTo;
    std::string trashFolder = "/trash";
    // Runs inside AskQuantity, while the runner is in the middle of a line.
    std::function<void()> duringQuestion;
    // Runs inside ProcessPendingEvents, between the preparation of the subject window and the
    // start of a recording.
    std::function<void()> duringEvents;
    Log log;

    bool IsRecording() const override { return recording; }
    bool AwaitStartOutcome() override { return recording; }
    int BurstRemaining() const override { return burst; }
    bool OperatorPreviewActive() const override { return preview; }
    std::string LastRecordingFile() const override { return last; }
    // Only calls from the runner are logged. Tests assign the field directly to set up a case, and
    // that leaves no entry, so a "last" entry always comes from the runner. An entry with nothing
    // after "last " means the recording was forgotten.
    void SetLastRecordingFile(const std::string& file) override
    {
        last = file;
        log.push_back("last " + file);
    }
    void SetQuantity(int q) override { quantity = q; }
    void PlayClickSound() override { log.push_back("click"); }
    int AskQuantity() override
    {
        log.push_back("ask");
        if (duringQuestion)
            duringQuestion();
        return answer;
    }
    void ShowTempMessage(const QString& text) override { log.push_back("message " + text.toStdString()); }
    void ShowCaptureAlert(const QString& text) override { log.push_back("alert " + text.toStdString()); }
    // Only logs: recording stays as the test set it, so the host still reports a recording after a
    // stop.
    void StopRecording() override { log.push_back("stop"); }
    void PrepareSubjectWindowForRecording() override { log.push_back("prepare"); }
    void ProcessPendingEvents() override
    {
        log.push_back("events");
        if (duringEvents)
            duringEvents();
    }
    void StartRecording(bool timed) override
    {
        log.push_back(timed ? "start timed" : "start");
        recording = startWorks;
    }
    void TakeVideoSnapshot() override { log.push_back("snapshot"); }
    void TakeVideoSnapshotBurst(int count, int delay) override
    {
        log.push_back("burst " + std::to_string(count) + " " + std::to_string(delay));
    }
    bool IsSecondaryDisplayShown() const override { return secondary; }
    void PreviewLastRecordingOnSecondary(const std::string& f) override { log.push_back("preview2 " + f); }
    void PreviewLastRecording(const std::string& f) override { log.push_back("preview " + f); }
    void PlayInViewer(const std::string& f) override { log.push_back("viewer " + f); }
    std::string GetTrashFolder() const override { return trashFolder; }
    void SetStatusText(const QString& text) override { log.push_back("status " + text.toStdString()); }
    void MoveOrDeleteFileWithCompanions(const std::string& file, const std::string& folder,
                                        Moved then) override
    {
        log.push_back("move " + file + " -> " + folder);
        // The outcome reads moveOk and movedTo when it is delivered, not when the move is asked
        // for. With a hanging drive, a test that changes them before Answered() changes the
        // result.
        Answer([this, then] { then(moveOk, movedTo); });
    }
    void RecycleFile(const std::string& file, bool bin, std::function<void(const Recycled&)> then) override
    {
        log.push_back((bin ? "recycle " : "delete ") + file);
        Answer([this, then] { then(recycled); });
    }
    // With a drive that does not answer, the outcome waits for Answered().
    bool driveHangs = false;
    // Outcomes held back while driveHangs is set, in the order they were asked for.
    std::vector<std::function<void()>> unanswered;
    void Answer(std::function<void()> outcome)
    {
        if (driveHangs)
            unanswered.push_back(std::move(outcome));
        else
            outcome();
    }
    void Answered()
    {
        // The list is emptied before the outcomes run, so an outcome that asks for another move or
        // recycle adds to a fresh list and not to the one being walked. Such a new request waits
        // for the next call.
        for (auto& outcome : std::exchange(unanswered, {}))
            outcome();
    }
    void LogOperation(const std::string& line) override { log.push_back("log " + line); }
    bool RunCustomToolFile(const std::string& tool, const std::string& file, int index) override
    {
        // The quantity is read from the host at the moment the tool runs, so the "q" at the end of
        // the entry shows what the tool would have seen.
        log.push_back("tool " + tool + " " + std::to_string(index) + " " + file + " q" +
                      std::to_string(quantity));
        return toolOk;
    }
    void RunCommandLineAsTool(const std::string& program, const std::string& args, int show,
                              const std::string& file) override
    {
        log.push_back("app " + program + " [" + args + "] " + std::to_string(show) + " " + file);
    }
    void CameraPanTilt(int dx, int dy, bool rel) override
    {
        log.push_back("pantilt " + std::to_string(dx) + " " + std::to_string(dy) + (rel ? " rel" : " abs"));
    }
    void CameraZoom(int z, bool rel) override
    {
        log.push_back("zoom " + std::to_string(z) + (rel ? " rel" : " abs"));
    }
};

// Finds a button line among the program's defaults by the start of its label, so the tests below
// follow the lines that are really shipped as defaults. A missing label fails the test but lets it
// go on with an empty line.
std::string DefaultLine(const char* label)
{
    for (const QString& line : DefaultSubjectButtonLines())
        if (line.startsWith(QStringLiteral("label=") + QLatin1String(label)))
            return line.toStdString();
    ADD_FAILURE() << "no default line " << label;
    return std::string();
}

class ButtonActionRunnerTest : public ::testing::Test {
protected:
    // Declared before the runner, which is built on it; members are built in the order of their
    // declaration. GoogleTest makes a new fixture for each test, but the cases looped over inside
    // one test share this pair, which is why the loops reset what they depend on.
    RecordingHost host;
    TZqButtonActionRunner runner{host};
};

// It starts before recycling, and says which file went where: the recording
// alone, its companions stay.
TEST_F(ButtonActionRunnerTest, EraseAndReRecordStartsBeforeRecyclingAndSaysWhatWentWhere)
{
    const std::string clip = "/media/day/a.avi";
    host.last = clip;
    host.recycled.stayed = {"a.avi.jpg", "a.avi.dat"};
    EXPECT_TRUE(runner.ExecuteButtonAction(DefaultLine("Erase and Re-record")));
    const std::string said = "The last recording " + clip +
                             " was moved to the trash: /home/u/.local/share/Trash/files/a.avi. Its companion "
                             "files stay in " +
                             "/media/day: a.avi.jpg, a.avi.dat.";
    // The order matters: the new take is started first and the old file is recycled only after
    // that. The same sentence goes to the status line and the log, and the last recording is
    // forgotten at the end.
    EXPECT_EQ(host.log, (Log{"click", "prepare", "events", "start timed", "recycle " + clip, "status " + said,
                             "log " + said, "last "}));

    // Nothing moved: it says so, and that the file is still there, and it
    // stays the last recording.
    host.log.clear();
    host.last = "/media/b.avi";
    // The move fails with a reason, which the message quotes in brackets. No "last" entry may
    // follow.
    host.recycled = {false, false, "", "no trash can take it here", {}};
    runner.ExecuteButtonAction("action=RecycleLastVideoRecording");
    const std::string failed =
        "ERROR: the last recording /media/b.avi could not be moved to the trash (no trash "
        "can take it here); it is still there.";
    EXPECT_EQ(host.log, (Log{"click", "recycle /media/b.avi", "status " + failed, "log " + failed}));
    EXPECT_EQ(host.last, "/media/b.avi");
    host.log.clear();
    host.last = "/media/c.avi";
    // The file was already gone, so the recycle counts as done although nothing was moved. Entry 2
    // of the log is the status text, after the click and the recycle.
    host.recycled = {true, true, "", "", {}};
    runner.ExecuteButtonAction("action=RecycleLastVideoRecording");
    EXPECT_EQ(host.log[2],
              "status The last recording /media/c.avi was no longer there: nothing was moved to the trash.");
}

// A new take that did not start replaces nothing: the subject keeps the last one.
TEST_F(ButtonActionRunnerTest, EraseAndReRecordKeepsTheLastTakeWhenTheNewOneDidNotStart)
{
    host.last = "/media/a.avi";
    // StartRecording then leaves recording false, so the runner is told that the start failed and
    // must stop before the recycle.
    host.startWorks = false;
    runner.ExecuteButtonAction(DefaultLine("Erase and Re-record"));
    EXPECT_EQ(host.log, (Log{"click", "prepare", "events", "start timed"}));
    EXPECT_EQ(host.last, "/media/a.avi");
}

TEST_F(ButtonActionRunnerTest, PrintLineAsksMovesRunsTheToolAndForgets)
{
    host.last = "/media/day/a.avi";
    host.answer = 3;
    // The drive gives the file another name than it had. The tool and the last recording must both
    // use this name and not one put together from the folder and a.avi.
    host.movedTo = "/media/day/Printed/a001.avi";
    EXPECT_TRUE(runner.ExecuteButtonAction(DefaultLine("Print my Flipbook")));
    // The message holds a backslash and an n as two characters, passed on as they stand in the
    // button line, not a line break. The quantity is asked first, since a cancelled question has
    // to stop the line before anything is moved.
    EXPECT_EQ(host.log,
              (Log{"click", "ask", "message Thank you!\\nPlease pick up your book outside.",
                   "status Moving '/media/day/a.avi' to dir '/media/day/Printed'",
                   "move /media/day/a.avi -> /media/day/Printed", "last /media/day/Printed/a001.avi",
                   "tool Quillmorrow.tool 1 /media/day/Printed/a001.avi q3", "last "}));
    EXPECT_EQ(host.quantity, 3);

    // The next line starts again from no quantity.
    host.log.clear();
    runner.ExecuteButtonAction("action=ForgetLastVideoRecording");
    EXPECT_EQ(host.quantity, 0);
}

TEST_F(ButtonActionRunnerTest, PrintLineWhoseToolCannotRunKeepsItsStepsAndFails)
{
    host.last = "/media/day/a.avi";
    host.answer = 1;
    host.movedTo = "/media/day/Printed/a.avi";
    // The steps before and after the tool still run, down to forgetting the recording; the failure
    // shows only in the return value.
    host.toolOk = false;
    EXPECT_FALSE(runner.ExecuteButtonAction(DefaultLine("Print my Flipbook")));
    EXPECT_EQ(host.log, (Log{"click", "ask", "message Thank you!\\nPlease pick up your book outside.",
                             "status Moving '/media/day/a.avi' to dir '/media/day/Printed'",
                             "move /media/day/a.avi -> /media/day/Printed", "last /media/day/Printed/a.avi",
                             "tool Quillmorrow.tool 1 /media/day/Printed/a.avi q1", "last "}));
}

// The steps after a move go on once the drive has done it, on the moved file;
// meanwhile the window's other lines run, but none that acts on the last
// recording (it is said), and a take saved meanwhile stays the last.
TEST_F(ButtonActionRunnerTest, PrintLineGoesOnOnceTheDriveAnswers)
{
    host.last = "/media/day/a.avi";
    host.answer = 3;
    host.movedTo = "/media/day/Printed/a001.avi";
    host.driveHangs = true;
    EXPECT_TRUE(runner.ExecuteButtonAction(DefaultLine("Print my Flipbook")));
    // The click, the question, the message, the status text and the move. The line counts as
    // successful at this point, although its tool has not run yet.
    EXPECT_EQ(host.log.size(), 5u);
    EXPECT_EQ(host.log.back(), "move /media/day/a.avi -> /media/day/Printed");
    EXPECT_TRUE(runner.IsWaitingForDrive());

    host.log.clear();
    // A refused line plays no click and asks nothing: each of the two attempts leaves only its
    // status text and log line.
    EXPECT_FALSE(runner.ExecuteButtonAction(DefaultLine("Print my Flipbook")));
    EXPECT_FALSE(runner.ExecuteButtonAction("action=Recording.PreviewLast"));
    const std::string refused =
        "The last recording /media/day/a.avi is still waiting for its drive to answer: "
        "the button's action was not run.";
    EXPECT_EQ(host.log, (Log{"status " + refused, "log " + refused, "status " + refused, "log " + refused}));
    host.log.clear();
    // A camera action does not touch the last recording, so it runs in full during the wait.
    EXPECT_TRUE(runner.ExecuteButtonAction("action=CameraControl.Zoom | option.zoom=1"));
    EXPECT_EQ(host.log, (Log{"click", "zoom 1 rel"}));

    host.log.clear();
    // The tool entry below prints the host's quantity, so it is set to the value expected there.
    host.quantity = 3;
    host.Answered();
    EXPECT_EQ(host.log, (Log{"last /media/day/Printed/a001.avi",
                             "tool Quillmorrow.tool 1 /media/day/Printed/a001.avi q3", "last "}));
    EXPECT_FALSE(runner.IsWaitingForDrive());

    // A take saved while the move waited stays the last recording; the
    // tool still runs on the moved file.
    host.log.clear();
    host.last = "/media/day/b.avi";
    host.answer = 1;
    host.movedTo = "/media/day/Printed/b.avi";
    runner.ExecuteButtonAction(DefaultLine("Print my Flipbook"));
    // Assigned directly, as if a new take had been saved while b.avi was still being moved.
    host.last = "/media/day/c.avi";
    host.Answered();
    // The tool entry is the final one, so no call to forget the last recording came after it. The
    // runner may clear or replace the last recording only while that is still the file it set out
    // to move.
    EXPECT_EQ(host.log.back(), "tool Quillmorrow.tool 1 /media/day/Printed/b.avi q1");
    EXPECT_EQ(host.last, "/media/day/c.avi");
}

// Erase and Re-record starts the new take at once; the old one is forgotten
// once the drive has recycled it, unless a newer take is the last by then, or
// it could not be recycled.
TEST_F(ButtonActionRunnerTest, EraseAndReRecordDoesNotWaitForTheRecycle)
{
    // The cases differ in whether the recycle works and whether a newer take has become the last
    // recording by the time the drive answers. Only a successful recycle with no newer take leaves
    // the last recording empty.
    struct Case {
        const char* name;
        bool recycled;
        bool newTakeSaved;
        std::string lastAfter;
    } cases[] = {
        {"recycled", true, false, ""},
        {"recycled after the new take was saved", true, true, "/media/new.avi"},
        {"not recycled", false, false, "/media/old.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        // The previous pass left a recording running, and a start is ignored unless the host is
        // idle.
        host.recording = false;
        host.last = "/media/old.avi";
        host.driveHangs = true;
        host.recycled = {c.recycled, false, "", c.recycled ? "" : "no trash can take it here", {}};
        EXPECT_TRUE(runner.ExecuteButtonAction(DefaultLine("Erase and Re-record")));
        // The new take is already started while the recycle is still unanswered; nothing has been
        // reported or forgotten yet.
        EXPECT_EQ(host.log, (Log{"click", "prepare", "events", "start timed", "recycle /media/old.avi"}));
        if (c.newTakeSaved) {
            // A take is saved when its recording ends, so both fields change together.
            host.recording = false;
            host.last = "/media/new.avi";
        }
        host.Answered();
        EXPECT_EQ(host.last, c.lastAfter);
        // Entry 5 is the first one after the five checked above: the status text that reports the
        // outcome.
        EXPECT_NE(host.log[5].find(c.recycled ? "was moved to the trash" : "could not be moved"),
                  std::string::npos);
    }
}

TEST_F(ButtonActionRunnerTest, CancelledQuantityRunsNothing)
{
    host.last = "/media/a.avi";
    // A cancelled question ends the line with false. Nothing is moved, no tool runs, and the
    // recording stays the last one, so the button can be pressed again.
    host.answer = -1;
    EXPECT_FALSE(runner.ExecuteButtonAction(DefaultLine("Print my Flipbook")));
    EXPECT_EQ(host.log, (Log{"click", "ask"}));
    EXPECT_EQ(host.quantity, 0);
    EXPECT_EQ(host.last, "/media/a.avi");
}

TEST_F(ButtonActionRunnerTest, ALineArrivingWhileAnotherRunsIsIgnored)
{
    host.answer = 2;
    // The second line arrives from inside the question of the first. It must return false without
    // even a click, and the first must then go on to its message as if nothing had happened.
    host.duringQuestion = [this] { EXPECT_FALSE(runner.ExecuteButtonAction("action=Recording.Start")); };
    EXPECT_TRUE(runner.ExecuteButtonAction("option.askquantity | TempMessage=hi"));
    EXPECT_EQ(host.log, (Log{"click", "ask", "message hi"}));
    // The runner has to be free again afterwards, or every later line would be ignored.
    EXPECT_FALSE(runner.IsRunning());
}

TEST_F(ButtonActionRunnerTest, RecordingStartsOnlyWhenStillIdle)
{
    // A burst begins while pending events are handled. The runner must look at the state again
    // after that call: the preparation is logged, but no start follows.
    host.duringEvents = [this] { host.burst = 2; };
    runner.ExecuteButtonAction("action=Recording.Start");
    EXPECT_EQ(host.log, (Log{"click", "prepare", "events"}));

    host.log.clear();
    host.recording = true;
    // The fake still reports a recording after the stop, and the burst set above is still counted,
    // so the start in the same line finds the host busy and does not even prepare the window.
    runner.ExecuteButtonAction("action=Recording.Stop | action=Recording.Start");
    EXPECT_EQ(host.log, (Log{"click", "alert Stopping video capture..", "stop"}));
}

TEST_F(ButtonActionRunnerTest, Snapshots)
{
    // A plain snapshot becomes a burst when option.burst, a delay or a count above 1 is given.
    // Values left out are passed as -1, except that a delay alone means a burst of one:
    // capturedelay=2000 gives "burst 1 2000". A count of 1 without option.burst stays a plain
    // snapshot.
    struct Case {
        const char* items;
        const char* call;
    } cases[] = {
        {"", "snapshot"},
        {"| option.capturedelay=2000", "burst 1 2000"},
        {"| option.burstcount=3", "burst 3 -1"},
        {"| option.burstcount=1", "snapshot"},
        {"| option.burst", "burst -1 -1"},
        {"| option.burst | option.burstcount=1", "burst 1 -1"},
        {"| option.burst | option.capturedelay=1000 | option.burstcount=3", "burst 3 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        host.log.clear();
        runner.ExecuteButtonAction(std::string("action=Recording.Snapshot ") + c.items);
        EXPECT_EQ(host.log, (Log{"click", c.call}));
    }
    host.log.clear();
    // One snapshot of a burst is still to come, so a new one is not taken; only the click remains.
    host.burst = 1;
    runner.ExecuteButtonAction("action=Recording.Snapshot");
    EXPECT_EQ(host.log, (Log{"click"}));
}

TEST_F(ButtonActionRunnerTest, PreviewsAndPlayback)
{
    // With no last recording, neither action reaches the host.
    runner.ExecuteButtonAction("action=Recording.PreviewLast | action=Playback.PlayLast");
    EXPECT_EQ(host.log, (Log{"click"}));

    host.last = "/m/a.avi";
    // PreviewLast goes to the secondary display when one is shown and to the main one otherwise.
    // PreviewLastOperator stays on the main one even then, and PlayLast uses the viewer.
    struct Case {
        bool secondary;
        const char* line;
        Log calls;
    } cases[] = {
        {false, "action=Recording.PreviewLast", {"click", "preview /m/a.avi"}},
        {true, "action=Recording.PreviewLast", {"click", "preview2 /m/a.avi"}},
        {true, "action=Recording.PreviewLastOperator", {"click", "preview /m/a.avi"}},
        {false, "action=Playback.PlayLast", {"click", "viewer /m/a.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.log.clear();
        host.secondary = c.secondary;
        runner.ExecuteButtonAction(c.line);
        EXPECT_EQ(host.log, c.calls);
    }
}

TEST_F(ButtonActionRunnerTest, MovingTrashingDeletingAndRecycling)
{
    // The target folder is taken relative to the recording's own folder and defaults to Archive
    // there. "..\\Done" in the source is ..\Done in the line: the backslash works as a separator,
    // and from /m/d it leads to /m/Done. When a move succeeds without naming a new path, the
    // file's name is added to the target folder, giving /m/Done/a.avi; with an empty trash folder
    // the recording is forgotten instead. A failed move leaves the last recording unchanged.
    struct Case {
        const char* line;
        bool moveOk;
        std::string movedTo;
        std::string trash;
        Log calls;
        std::string lastAfter;
    } cases[] = {
        {"action=MoveLastVideoRecording",
         true,
         "/m/d/Archive/a.avi",
         "/trash",
         {"click", "status Moving '/m/d/a.avi' to dir '/m/d/Archive'", "move /m/d/a.avi -> /m/d/Archive",
          "last /m/d/Archive/a.avi"},
         "/m/d/Archive/a.avi"},
        {"action=MoveLastVideoRecording | moveto=..\\Done",
         true,
         "",
         "/trash",
         {"click", "status Moving '/m/d/a.avi' to dir '/m/Done'", "move /m/d/a.avi -> /m/Done",
          "last /m/Done/a.avi"},
         "/m/Done/a.avi"},
        {"action=MoveLastVideoRecording | moveto=/abs",
         false,
         "",
         "/trash",
         {"click", "status Moving '/m/d/a.avi' to dir '/abs'", "move /m/d/a.avi -> /abs"},
         "/m/d/a.avi"},
        {"action=TrashLastVideoRecording",
         true,
         "/trash/a.avi",
         "/trash",
         {"click", "status Moving '/m/d/a.avi' to dir '/trash'", "move /m/d/a.avi -> /trash",
          "last /trash/a.avi"},
         "/trash/a.avi"},
        {"action=TrashLastVideoRecording",
         true,
         "",
         "",
         {"click", "status Moving '/m/d/a.avi' to dir ''", "move /m/d/a.avi -> ", "last "},
         ""},
        {"action=PermanentlyDeleteLastVideoRecording",
         true,
         "",
         "",
         {"click", "delete /m/d/a.avi", "status The last recording /m/d/a.avi was deleted.",
          "log The last recording /m/d/a.avi was deleted.", "last "},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.log.clear();
        // Set again in each pass, because the runner changes it after a successful move or delete.
        host.last = "/m/d/a.avi";
        host.moveOk = c.moveOk;
        host.movedTo = c.movedTo;
        host.trashFolder = c.trash;
        runner.ExecuteButtonAction(c.line);
        EXPECT_EQ(host.log, c.calls);
        EXPECT_EQ(host.last, c.lastAfter);
    }
}

TEST_F(ButtonActionRunnerTest, ToolsAndPrograms)
{
    runner.ExecuteButtonAction(
        "runtool=Quillmorrow.tool | toolindex=1 | runapp=/bin/app | runapp.args=-v %FILE%");
    // With no last recording the tool is skipped, but the program still runs with an empty file
    // name. %FILE% reaches the host unreplaced, and the show state is 0 when the line gives none.
    EXPECT_EQ(host.log, (Log{"click", "app /bin/app [-v %FILE%] 0 "}));
    host.log.clear();
    host.last = "/m/a.avi";
    // An empty tool name runs no tool, even though there is now a recording to give it.
    runner.ExecuteButtonAction("runtool= | runapp=/bin/app | runapp.showstate=2");
    EXPECT_EQ(host.log, (Log{"click", "app /bin/app [] 2 /m/a.avi"}));
}

TEST_F(ButtonActionRunnerTest, OnlyTheFirstCameraActionRuns)
{
    // Which action wins does not depend on its place in the line: Origin runs although Zoom stands
    // before it. Reset is one action with two calls, zoom first and then pan and tilt. A delta
    // left out counts as 0, and an action the runner does not carry out, such as Recording.Save
    // here, leaves just the click.
    struct Case {
        const char* line;
        Log calls;
    } cases[] = {
        {"action=CameraControl.MoveAbs | option.deltax=20 | option.deltay=10",
         {"click", "pantilt 20 10 abs"}},
        {"action=CameraControl.Move | option.deltay=-1", {"click", "pantilt 0 -1 rel"}},
        {"action=CameraControl.Zoom | action=CameraControl.Origin", {"click", "pantilt 0 0 abs"}},
        {"action=CameraControl.ZoomAbs | option.zoom=5", {"click", "zoom 5 abs"}},
        {"action=CameraControl.Zoom | option.zoom=-1", {"click", "zoom -1 rel"}},
        {"action=CameraControl.Reset", {"click", "zoom 0 abs", "pantilt 0 0 abs"}},
        {"action=Recording.Save", {"click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.log.clear();
        runner.ExecuteButtonAction(c.line);
        EXPECT_EQ(host.log, c.calls);
    }
}

TEST_F(ButtonActionRunnerTest, VisibilityRules)
{
    // The parts of the host's state that decide whether a button is shown and can be pressed.
    struct State {
        bool recording;
        int burst;
        bool preview;
        const char* last;
    };
    // In previewing there is a last recording, so a playback button disabled in that state is
    // disabled by the preview and not by a missing file.
    const State idle{false, 0, false, ""}, idleWithLast{false, 0, false, "/m/a.avi"},
        recording{true, 0, false, "/m/a.avi"}, bursting{false, 2, false, ""},
        previewing{false, 0, true, "/m/a.avi"};
    // A disabled button stays visible unless its line has option.hidedisabled. For
    // option.disableifrecording, a burst under way and an operator preview count as recording too.
    // Actions bring rules of their own: Stop needs a recording, Start and Snapshot need an idle
    // host, and previews need a last recording.
    struct Case {
        const char* line;
        State state;
        bool visible;
        bool enabled;
    } cases[] = {
        {"option.disableiflastvideo", idleWithLast, true, false},
        {"option.disableiflastvideo", idle, true, true},
        {"option.disableifnolastvideo | option.hidedisabled", idle, false, false},
        {"option.disableifrecording", bursting, true, false},
        {"option.disableifrecording", previewing, true, false},
        {"action=Recording.Stop | option.hidedisabled", idle, false, false},
        {"action=Recording.Stop | option.hidedisabled", recording, true, true},
        {"action=Recording.Start", bursting, true, false},
        {"action=Recording.PreviewLast", idle, true, false},
        {"action=Recording.PreviewLastOperator", idleWithLast, true, true},
        {"action=Playback.PlayLast", previewing, true, false},
        {"action=Recording.Snapshot", recording, true, false},
        {"action=Recording.Snapshot", idle, true, true},
        {"option.disabled | option.hidedisabled", idle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.recording = c.state.recording;
        host.burst = c.state.burst;
        host.preview = c.state.preview;
        host.last = c.state.last;
        TFieldFile line;
        line.LoadFromString(c.line);
        bool visible = true;
        // The caller works out option.disabled and passes it in as the starting value; the check
        // then has to hide such a button when the line asks for that, as the last case shows.
        bool enabled = !line.HasField("option.disabled");
        runner.CheckButtonVisibility(line, visible, enabled);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(enabled, c.enabled);
    }
}

} // namespace
