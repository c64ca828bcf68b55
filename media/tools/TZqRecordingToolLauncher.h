#pragma once

#include "media/tools/TZqToolLauncher.h"

#include <vector>

// For tests: records every command and answers result without starting anything.
class TZqRecordingToolLauncher : public TZqToolLauncher {
public:
    int Launch(const TZqToolCommand& command) override
    {
        commands.push_back(command);
        return result;
    }
    long long StartedProcess() const override { return result > 32 ? process : 0; }

    std::vector<TZqToolCommand> commands;
    int result = ZQ_SHELL_OPEN_OK;
    // What every started command reports as its process (0: none).
    long long process = 0;
};
