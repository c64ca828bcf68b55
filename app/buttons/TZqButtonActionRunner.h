#pragma once

#include <memory>
#include <string>

class TFieldFile;
class TZqButtonActionHost;

// Runs the action items of a button line and decides, from the capture
// session's state, which buttons are usable. Both bars use it, so a line means
// the same on either.
class TZqButtonActionRunner {
public:
    explicit TZqButtonActionRunner(TZqButtonActionHost& host) : Host(host) {}

    // Recording, burst images still to take, or a preview on the second display.
    bool IsBusy() const;
    // Lowers visible and enabled by the line's options and actions.
    void CheckButtonVisibility(const TFieldFile& line, bool& visible, bool& enabled) const;
    // False when the quantity question was cancelled, or when another line is
    // still running (a hot key during the quantity question): that line is
    // then ignored; false too when its tool could not run (the other steps
    // still ran).
    // The steps after a move, delete or recycle of the last recording go on
    // once its drive has done it, and a line that would act on the last
    // recording meanwhile is refused (and said).
    bool ExecuteButtonAction(const std::string& line);
    bool IsRunning() const { return Running; }
    // A move, delete or recycle of the last recording waits for its drive.
    bool IsWaitingForDrive() const { return !Waiting.empty(); }

private:
    struct Line;
    // Runs the steps of a line from step on, up to the first that waits for
    // a drive; that one goes on with the next.
    void Continue(const std::shared_ptr<Line>& run, int step);
    // The line's file becomes file; the last recording follows only if it
    // is still the line's (a take saved meanwhile stays the last).
    void Adopt(Line& run, const std::string& file);
    void MoveLastRecording(const std::shared_ptr<Line>& run, bool toTrash);
    // The line's file alone, into the trash or deleted; says which file went
    // where, and which companions stayed, then goes on with next.
    void RecycleLastRecording(const std::shared_ptr<Line>& run, bool toTrash, int next);
    void RunCameraAction(const TFieldFile& line);

    TZqButtonActionHost& Host;
    bool Running = false;
    // The last recording while a step on it waits for its drive.
    std::string Waiting;
};
