/*
 * Carries out the steps named in a button's text line by calling the host in a fixed order,
 * whatever order the line lists them in. Capture, preview and playback steps run straight through
 * in ExecuteButtonAction; the steps on the last recording's file run in Continue, which stops at a
 * move or delete and is called again from the host's callback. A shared Line object carries the
 * file name across those waits. Running keeps a second line out while ExecuteButtonAction runs,
 * Waiting keeps out lines that need a file still being moved.
 */
#include "app/buttons/TZqButtonActionRunner.h"

#include "app/buttons/TZqButtonActionHost.h"
#include "app/buttons/ZqButtonDefinitions.h"
#include "foundation/TFieldFile.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/qt/ZqPathText.h"

#include <filesystem>

namespace {

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

// Picks the lines refused while a file operation waits. Lines with runtool or runapp count too,
// because they are handed the last recording's path.
bool ActsOnLastRecording(const TFieldFile& line)
{
    for (const char* name :
         {"Recording.PreviewLast", "Playback.PlayLast", "MoveLastVideoRecording", "TrashLastVideoRecording",
          "PermanentlyDeleteLastVideoRecording", "ForgetLastVideoRecording", "RecycleLastVideoRecording"})
        if (ZQ_HasButtonAction(line, name))
            return true;
    return line.HasField("runtool") || line.HasField("runapp");
}

// Clears the flag on each way out of ExecuteButtonAction, a cancelled question included; a flag
// left set would refuse every later line.
struct RunningFlag {
    explicit RunningFlag(bool& flag) : Flag(flag) { Flag = true; }
    ~RunningFlag() { Flag = false; }
    bool& Flag;
};

} // namespace

// A line whose steps go on after a wait for a drive.
struct TZqButtonActionRunner::Line {
    TFieldFile line;
    // The last recording as the line's steps know it: a move's new place.
    std::string file;
    bool startFailed = false;
    bool toolRan = true;
};

bool TZqButtonActionRunner::IsBusy() const
{
    return Host.IsRecording() || Host.BurstRemaining() > 0 || Host.OperatorPreviewActive();
}

// Starts from the values the caller passes in and can turn them off but not on. Example: a line
// with Recording.Start and option.hidedisabled, while recording, loses enabled at the Start test
// and visible at the last one, which therefore has to stay last.
void TZqButtonActionRunner::CheckButtonVisibility(const TFieldFile& line, bool& visible, bool& enabled) const
{
    const bool busy = IsBusy();
    const bool haveLast = !Host.LastRecordingFile().empty();
    if (line.HasField("option.disableiflastvideo") && haveLast)
        enabled = false;
    if (line.HasField("option.disableifnolastvideo") && !haveLast)
        enabled = false;
    if (line.HasField("option.disableifrecording") && busy)
        enabled = false;
    if (ZQ_HasButtonAction(line, "Recording.Stop") && !Host.IsRecording())
        enabled = false;
    if (ZQ_HasButtonAction(line, "Recording.Start") && busy)
        enabled = false;
    if (ZQ_HasButtonAction(line, "Recording.PreviewLast") ||
        ZQ_HasButtonAction(line, "Recording.PreviewLastOperator") ||
        ZQ_HasButtonAction(line, "Playback.PlayLast")) {
        if (busy || !haveLast)
            enabled = false;
    }
    if (ZQ_HasButtonAction(line, "Recording.Snapshot") && busy)
        enabled = false;
    if (line.HasField("option.hidedisabled") && !enabled)
        visible = false;
}

bool TZqButtonActionRunner::ExecuteButtonAction(const std::string& text)
{
    // The quantity question and ProcessPendingEvents can let another click or hot key in before
    // this line is through.
    if (Running || Host.EndUnderWay())
        return false;
    RunningFlag running(Running);

    auto run = std::make_shared<Line>();
    TFieldFile& line = run->line;
    line.LoadFromString(text);
    if (!Waiting.empty() && ActsOnLastRecording(line)) {
        // Its steps would act on a file that is not yet where it goes.
        const std::string said =
            "The last recording " + Waiting +
            " is still waiting for its drive to answer: the button's action was not run.";
        Host.SetStatusText(Q(said));
        Host.LogOperation(said);
        return false;
    }
    Host.PlayClickSound();
    // An answer given for an earlier line must not carry over to one that asks nothing.
    Host.SetQuantity(0);
    auto has = [&line](const char* name) { return ZQ_HasButtonAction(line, name); };

    if (line.HasField("option.askquantity")) {
        const int quantity = Host.AskQuantity();
        if (quantity == -1) {
            Host.SetQuantity(0);
            return false;
        }
        Host.SetQuantity(quantity);
    }

    const std::string message = line.GetValue("TempMessage");
    if (!message.empty())
        Host.ShowTempMessage(Q(message));

    // Stop goes before Start, so one line holding both can end a recording and begin the next,
    // provided nothing else keeps the session busy.
    if (has("Recording.Stop") && Host.IsRecording()) {
        Host.ShowCaptureAlert(QStringLiteral("Stopping video capture.."));
        Host.StopRecording();
    }

    // A take asked for that did not start replaces nothing: the last one stays.
    bool startFailed = false;
    if (has("Recording.Start") && !IsBusy()) {
        Host.PrepareSubjectWindowForRecording();
        Host.ProcessPendingEvents();
        // Events handled just now may have started something, or the end.
        if (Host.EndUnderWay()) {
            startFailed = true;
        } else if (!IsBusy()) {
            Host.StartRecording(line.HasField("option.timed"));
            // Waiting here settles startFailed before the steps below; RecycleLastVideoRecording
            // depends on it.
            startFailed = !Host.AwaitStartOutcome();
        }
    }

    if (has("Recording.Snapshot") && !IsBusy()) {
        // Missing numbers stay -1. With neither number nor option.burst set, count becomes 1 and a
        // single snapshot is taken; burstcount 3 alone gives a burst of 3 at the options' delay;
        // capturedelay 500 alone goes through the burst call with count 1, as the single call
        // takes no delay.
        int count = line.GetValueInt("option.burstcount", -1);
        const int delay = line.GetValueInt("option.capturedelay", -1);
        if (line.HasField("option.burst")) {
            Host.TakeVideoSnapshotBurst(count, delay);
        } else {
            if (count == -1)
                count = 1;
            if (count == 1 && delay == -1)
                Host.TakeVideoSnapshot();
            else
                Host.TakeVideoSnapshotBurst(count, delay);
        }
    }

    if (has("Recording.PreviewLast") && !Host.LastRecordingFile().empty()) {
        if (Host.IsSecondaryDisplayShown())
            Host.PreviewLastRecordingOnSecondary(Host.LastRecordingFile());
        else
            Host.PreviewLastRecording(Host.LastRecordingFile());
    }
    if (has("Recording.PreviewLastOperator") && !Host.LastRecordingFile().empty())
        Host.PreviewLastRecording(Host.LastRecordingFile());
    if (has("Playback.PlayLast") && !Host.LastRecordingFile().empty())
        Host.PlayInViewer(Host.LastRecordingFile());

    // Read after the capture steps, so it is the host's last recording as they left it. From here
    // the steps go by run->file, which a newer take does not change.
    run->file = Host.LastRecordingFile();
    run->startFailed = startFailed;
    Continue(run, 10);
    return run->toolRan;
}

// The numbers are entry points, each falling into the next. Example: a line with
// MoveLastVideoRecording and runapp enters at 10, starts the move and returns; the callback enters
// at 11, finds no delete, and 12 starts the program with the file's new path. Step 16 has no case
// of its own and lands in default, which leaves the camera action.
void TZqButtonActionRunner::Continue(const std::shared_ptr<Line>& run, int step)
{
    const TFieldFile& line = run->line;
    auto has = [&line](const char* name) { return ZQ_HasButtonAction(line, name); };
    switch (step) {
    case 10:
        if ((has("TrashLastVideoRecording") || has("MoveLastVideoRecording")) && !run->file.empty())
            return MoveLastRecording(run, has("TrashLastVideoRecording"));
        [[fallthrough]];
    case 11:
        if (has("PermanentlyDeleteLastVideoRecording") && !run->file.empty())
            return RecycleLastRecording(run, false, 12);
        [[fallthrough]];
    case 12:
        // A tool that cannot run leaves the later steps to run, and fails the line.
        if (line.HasField("runtool")) {
            const std::string toolFile = line.GetValue("runtool");
            // With no last recording, or an empty runtool, the tool is passed over and the line
            // still counts as run.
            if (!run->file.empty() && !toolFile.empty())
                run->toolRan = Host.RunCustomToolFile(toolFile, run->file, line.GetValueInt("toolindex", 0));
        }
        // Unlike runtool this also runs with no last recording; the file is then empty.
        if (line.HasField("runapp"))
            Host.RunCommandLineAsTool(line.GetValue("runapp"), line.GetValue("runapp.args"),
                                      line.GetValueInt("runapp.showstate", 0), run->file);
        // Forgetting drops the name and leaves the file on the disk. It also empties run->file, so
        // a recycle in the same line is skipped.
        if (has("ForgetLastVideoRecording"))
            Adopt(*run, std::string());
        // Not after a take asked for that did not start: the subject keeps this one.
        if (has("RecycleLastVideoRecording") && !run->file.empty() && !run->startFailed)
            return RecycleLastRecording(run, true, 16);
        [[fallthrough]];
    default:
        RunCameraAction(line);
    }
}

void TZqButtonActionRunner::Adopt(Line& run, const std::string& file)
{
    // Compared before run.file changes. Example: the line moves a.mp4 and b.mp4 is saved
    // meanwhile; the host's last recording is now b.mp4, so it stays, and the line alone takes the
    // new path.
    if (Host.LastRecordingFile() == run.file)
        Host.SetLastRecordingFile(file);
    run.file = file;
}

void TZqButtonActionRunner::MoveLastRecording(const std::shared_ptr<Line>& run, bool toTrash)
{
    const std::string last = run->file;
    const std::filesystem::path lastPath(last);
    std::string target;
    if (toTrash) {
        target = Host.GetTrashFolder();
    } else {
        std::string moveTo = ZqForwardSlashes(run->line.GetValue("moveto"));
        if (moveTo.empty())
            moveTo = "Archive";
        target = ZQ_CombinePaths(moveTo, lastPath.parent_path().string());
    }
    Host.SetStatusText(QStringLiteral("Moving '") + Q(last) + QStringLiteral("' to dir '") + Q(target) +
                       QStringLiteral("'"));
    // Set before the call, because the host may run the callback at once; set afterwards, it would
    // stay filled and refuse later lines.
    Waiting = last;
    Host.MoveOrDeleteFileWithCompanions(
        last, target,
        [this, run, target, name = lastPath.filename().string()](bool done, const std::string& to) {
            Waiting.clear();
            // Not done: the recording is still where it was.
            if (done) {
                // An empty target means the desktop's trash, with no path to follow. Otherwise the
                // host's path counts or, when it gives none, folder plus name: target
                // clips/Archive and a.mp4 give clips/Archive/a.mp4.
                if (target.empty())
                    Adopt(*run, std::string()); // gone to the desktop's trash
                else
                    Adopt(*run, to.empty() ? target + "/" + name : to);
            }
            // A failed move goes on too, with run->file unchanged, so the later steps act on the
            // file in its old place.
            Continue(run, 11);
        });
}

void TZqButtonActionRunner::RecycleLastRecording(const std::shared_ptr<Line>& run, bool toTrash, int next)
{
    const std::string last = run->file;
    Waiting = last;
    Host.RecycleFile(
        last, toTrash, [this, run, toTrash, next, last](const TZqButtonActionHost::Recycled& recycled) {
            Waiting.clear();
            std::string text;
            // Where the take went, without the companions that stayed.
            std::string went;
            // Missing is tested first: the text for a failure says that the file is still there,
            // which would be untrue of a missing one.
            if (recycled.missing) {
                text = "The last recording " + last + " was no longer there: nothing was " +
                       (toTrash ? "moved to the trash." : "deleted.");
            } else if (!recycled.done) {
                text = "ERROR: the last recording " + last +
                       (toTrash ? " could not be moved to the trash" : " could not be deleted") +
                       (recycled.why.empty() ? std::string() : " (" + recycled.why + ")") +
                       "; it is still there.";
            } else {
                text = "The last recording " + last +
                       (toTrash ? " was moved to the trash" +
                                      (recycled.trashedTo.empty() ? std::string() : ": " + recycled.trashedTo)
                                : std::string(" was deleted")) +
                       ".";
                went = text;
                // The file goes alone: its companions, if any, stay where they were.
                std::string stayed;
                for (const std::string& name : recycled.stayed)
                    stayed += (stayed.empty() ? "" : ", ") + name;
                if (!stayed.empty())
                    text += " Its companion files stay in " +
                            std::filesystem::path(last).parent_path().string() + ": " + stayed + ".";
            }
            // A re-record says at once "Initiating capture…" and shows the next clip.
            Host.SetLastingStatusText(Q(text), Q(went.empty() ? text : went));
            Host.LogOperation(text);
            // Forgotten only once it is gone: one that could not be recycled stays
            // reachable; a deleted one is forgotten all the same.
            if (recycled.done || recycled.missing || !toTrash)
                Adopt(*run, std::string());
            Continue(run, next);
        });
}

void TZqButtonActionRunner::RunCameraAction(const TFieldFile& line)
{
    const int dx = line.GetValueInt("option.deltax", 0);
    const int dy = line.GetValueInt("option.deltay", 0);
    const int zoom = line.GetValueInt("option.zoom", 0);
    // The first match wins, so a line does one camera action. Missing numbers count as 0: MoveAbs
    // with just deltax 10 goes to 10, 0, while Move with the same goes 10 from where it is and
    // leaves the other axis alone.
    if (ZQ_HasButtonAction(line, "CameraControl.MoveAbs")) {
        Host.CameraPanTilt(dx, dy, false);
    } else if (ZQ_HasButtonAction(line, "CameraControl.Move")) {
        Host.CameraPanTilt(dx, dy, true);
    } else if (ZQ_HasButtonAction(line, "CameraControl.Origin")) {
        Host.CameraPanTilt(0, 0, false);
    } else if (ZQ_HasButtonAction(line, "CameraControl.ZoomAbs")) {
        Host.CameraZoom(zoom, false);
    } else if (ZQ_HasButtonAction(line, "CameraControl.Zoom")) {
        Host.CameraZoom(zoom, true);
    } else if (ZQ_HasButtonAction(line, "CameraControl.Reset")) {
        Host.CameraZoom(0, false);
        Host.CameraPanTilt(0, 0, false);
    }
}
