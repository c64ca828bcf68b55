#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

// What the button actions need of the main window. Paths are UTF-8 with '/'.
class TZqButtonActionHost {
public:
    virtual ~TZqButtonActionHost() = default;

    // ---- capture-session state
    virtual bool IsRecording() const = 0;
    // The program is ending: no button line runs any more.
    virtual bool EndUnderWay() const { return false; }
    virtual int BurstRemaining() const = 0;
    virtual bool OperatorPreviewActive() const = 0;
    virtual std::string LastRecordingFile() const = 0;
    virtual void SetLastRecordingFile(const std::string& file) = 0;
    virtual void SetQuantity(int quantity) = 0;

    // ---- the steps of a line
    virtual void PlayClickSound() = 0;
    // The subject's answer, -1 for "CANCEL".
    virtual int AskQuantity() = 0;
    virtual void ShowTempMessage(const QString& text) = 0;
    virtual void ShowCaptureAlert(const QString& text) = 0;
    virtual void StopRecording() = 0;
    // Resets the subject window for a new recording: its colours, its video
    // panel hidden, its top and bottom texts emptied.
    virtual void PrepareSubjectWindowForRecording() = 0;
    virtual void ProcessPendingEvents() = 0;
    virtual void StartRecording(bool timed) = 0;
    // The start just asked for goes on from later events: waits until it
    // records into its file or has ended; true when it records.
    virtual bool AwaitStartOutcome() = 0;
    virtual void TakeVideoSnapshot() = 0;
    // -1 for count or delay: the options' value.
    virtual void TakeVideoSnapshotBurst(int count, int delayMs) = 0;
    virtual bool IsSecondaryDisplayShown() const = 0;
    virtual void PreviewLastRecordingOnSecondary(const std::string& file) = 0;
    virtual void PreviewLastRecording(const std::string& file) = 0;
    // Switches to the viewer page and opens the file there, a video straight
    // in the player.
    virtual void PlayInViewer(const std::string& file) = 0;
    // Empty when the desktop's trash is used.
    virtual std::string GetTrashFolder() const = 0;
    virtual void SetStatusText(const QString& text) = 0;
    // A message that what follows at once must not hide (where a take went);
    // the lines that follow carry its short form.
    virtual void SetLastingStatusText(const QString& text, const QString& /*carried*/)
    {
        SetStatusText(text);
    }
    // Moves the file and its companions into folder, or with an empty folder
    // sends them to the trash, off the window's thread. then runs on the
    // window's thread once the drive has done it (at once when it answered
    // in time), with whether it was done and where the file went (empty when
    // not known); never, when the window closes first.
    using Moved = std::function<void(bool done, const std::string& newPath)>;
    virtual void MoveOrDeleteFileWithCompanions(const std::string& file, const std::string& folder,
                                                Moved then) = 0;
    struct Recycled {
        bool done = false;
        bool missing = false;            // there was no such file
        std::string trashedTo;           // where in the trash it went
        std::string why;                 // what went wrong
        std::vector<std::string> stayed; // names of its companions left where it was
    };
    // The file alone: into the trash, or deleted for good; off the window's
    // thread, then as above.
    virtual void RecycleFile(const std::string& file, bool toRecycleBin,
                             std::function<void(const Recycled&)> then) = 0;
    // A line for the operations log, dated.
    virtual void LogOperation(const std::string& line) = 0;
    // False when the tool file or its item is missing (the operator was told).
    virtual bool RunCustomToolFile(const std::string& toolFile, const std::string& file, int toolIndex) = 0;
    virtual void RunCommandLineAsTool(const std::string& program, const std::string& arguments, int showState,
                                      const std::string& file) = 0;
    virtual void CameraPanTilt(int dx, int dy, bool relative) = 0;
    virtual void CameraZoom(int zoom, bool relative) = 0;
};
