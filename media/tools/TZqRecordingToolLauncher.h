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

    std::vector<TZqToolCommand> commands;
    int result = ZQ_SHELL_OPEN_OK;
};
