#pragma once

#include "foundation/Zqutils_win.h"

#include <string>
#include <vector>

// One command ready to start: a program with its arguments, or a shell verb
// ("open", "edit", "explore", "find", "print") on a target.
struct TZqToolCommand {
    std::string operation = "open";
    // The program path, or the verb's target.
    std::string program;
    std::vector<std::string> arguments;
    // Empty: the started program keeps our current folder.
    std::string workingFolder;
    // Show command of the tool's "windowstate"; a desktop on Linux decides the
    // window state itself, so starting does not use it.
    int showCommand = ZQ_SW_SHOWNORMAL;
    // True when operation is a shell verb applied to program as its target.
    bool verb = false;
    // A program written as a bare name ("ffmpeg"): looked for beside the tool
    // file, then on the search path; program is the first when it is on
    // neither.
    bool searched = false;
};

// Starts tool commands without waiting for them. Tests use a recording fake.
class TZqToolLauncher {
public:
    virtual ~TZqToolLauncher() = default;
    // Greater than 32 when the command was started, otherwise one of the
    // ZQ_SHELL_ERR_ values of foundation/Zqutils_win.h.
    virtual int Launch(const TZqToolCommand& command) = 0;
    // The process id of the program the last Launch started; 0 when it
    // started none, or handed its target to the desktop.
    virtual long long StartedProcess() const { return 0; }
};
