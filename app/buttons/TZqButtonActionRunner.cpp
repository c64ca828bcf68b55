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

struct RunningFlag {
    explicit RunningFlag(bool& flag) : Flag(flag) { Flag = true; }
    ~RunningFlag() { Flag = false; }
    bool& Flag;
};

} // namespace

bool TZqButtonActionRunner::IsBusy() const
{
    return Host.IsRecording() || Host.BurstRemaining() > 0 || Host.OperatorPreviewActive();
}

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
    if (Running || Host.EndUnderWay())
        return false;
    RunningFlag running(Running);

    Host.PlayClickSound();
    TFieldFile line;
    line.LoadFromString(text);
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
            startFailed = !Host.AwaitStartOutcome();
        }
    }

    if (has("Recording.Snapshot") && !IsBusy()) {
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

    const bool trash = has("TrashLastVideoRecording");
    if ((trash || has("MoveLastVideoRecording")) && !Host.LastRecordingFile().empty())
        MoveLastRecording(line, trash);

    if (has("PermanentlyDeleteLastVideoRecording") && !Host.LastRecordingFile().empty()) {
        RecycleLastRecording(false);
        Host.SetLastRecordingFile(std::string());
    }

    // A tool that cannot run leaves the later steps to run, and fails the line.
    bool toolRan = true;
    if (line.HasField("runtool")) {
        const std::string toolFile = line.GetValue("runtool");
        if (!Host.LastRecordingFile().empty() && !toolFile.empty())
            toolRan =
                Host.RunCustomToolFile(toolFile, Host.LastRecordingFile(), line.GetValueInt("toolindex", 0));
    }
    if (line.HasField("runapp"))
        Host.RunCommandLineAsTool(line.GetValue("runapp"), line.GetValue("runapp.args"),
                                  line.GetValueInt("runapp.showstate", 0), Host.LastRecordingFile());

    if (has("ForgetLastVideoRecording"))
        Host.SetLastRecordingFile(std::string());

    // Forgotten only once it is gone: one that could not be recycled stays reachable.
    if (has("RecycleLastVideoRecording") && !Host.LastRecordingFile().empty() && !startFailed &&
        RecycleLastRecording(true))
        Host.SetLastRecordingFile(std::string());

    RunCameraAction(line);
    return toolRan;
}

void TZqButtonActionRunner::MoveLastRecording(const TFieldFile& line, bool toTrash)
{
    const std::string last = Host.LastRecordingFile();
    const std::filesystem::path lastPath(last);
    std::string target;
    if (toTrash) {
        target = Host.GetTrashFolder();
    } else {
        std::string moveTo = ZqForwardSlashes(line.GetValue("moveto"));
        if (moveTo.empty())
            moveTo = "Archive";
        target = ZQ_CombinePaths(moveTo, lastPath.parent_path().string());
    }
    Host.SetStatusText(QStringLiteral("Moving '") + Q(last) + QStringLiteral("' to dir '") + Q(target) +
                       QStringLiteral("'"));
    std::string newPath;
    if (!Host.MoveOrDeleteFileWithCompanions(last, target, newPath))
        return; // the recording is still where it was
    if (target.empty())
        Host.SetLastRecordingFile(std::string()); // gone to the desktop's trash
    else
        Host.SetLastRecordingFile(newPath.empty() ? target + "/" + lastPath.filename().string() : newPath);
}

bool TZqButtonActionRunner::RecycleLastRecording(bool toTrash)
{
    const std::string last = Host.LastRecordingFile();
    const TZqButtonActionHost::Recycled recycled = Host.RecycleFile(last, toTrash);
    std::string text;
    // Where the take went, without the companions that stayed.
    std::string went;
    if (recycled.missing) {
        text = "The last recording " + last + " was no longer there: nothing was " +
               (toTrash ? "moved to the trash." : "deleted.");
    } else if (!recycled.done) {
        text = "ERROR: the last recording " + last +
               (toTrash ? " could not be moved to the trash" : " could not be deleted") +
               (recycled.why.empty() ? std::string() : " (" + recycled.why + ")") + "; it is still there.";
    } else {
        text = "The last recording " + last +
               (toTrash ? " was moved to the trash" +
                              (recycled.trashedTo.empty() ? std::string() : ": " + recycled.trashedTo)
                        : std::string(" was deleted")) +
               ".";
        went = text;
        // The file goes alone: its companions, if any, stay where they were.
        std::string stayed;
        for (const char* extension : {".jpg", ".dat", ".txt"}) {
            std::error_code error;
            const std::filesystem::path companion(last + extension);
            if (std::filesystem::symlink_status(companion, error).type() !=
                    std::filesystem::file_type::not_found &&
                !error)
                stayed += (stayed.empty() ? "" : ", ") + companion.filename().string();
        }
        if (!stayed.empty())
            text += " Its companion files stay in " + std::filesystem::path(last).parent_path().string() +
                    ": " + stayed + ".";
    }
    // A re-record says at once "Initiating capture…" and shows the next clip.
    Host.SetLastingStatusText(Q(text), Q(went.empty() ? text : went));
    Host.LogOperation(text);
    return recycled.done || recycled.missing;
}

void TZqButtonActionRunner::RunCameraAction(const TFieldFile& line)
{
    const int dx = line.GetValueInt("option.deltax", 0);
    const int dy = line.GetValueInt("option.deltay", 0);
    const int zoom = line.GetValueInt("option.zoom", 0);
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
