#pragma once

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
    bool ExecuteButtonAction(const std::string& line);
    bool IsRunning() const { return Running; }

private:
    void MoveLastRecording(const TFieldFile& line, bool toTrash);
    // The last recording alone, into the trash or deleted; says which file
    // went where, and which companions stayed. True when it is gone.
    bool RecycleLastRecording(bool toTrash);
    void RunCameraAction(const TFieldFile& line);

    TZqButtonActionHost& Host;
    bool Running = false;
};
