#pragma once

#include "media/tools/TZqToolLauncher.h"

// Starts programs with QProcess::startDetached (never through a shell, so no
// argument is ever read as shell syntax); no descriptor of ours above the
// standard three reaches the program. The verbs "open", "edit" and
// "explore" open their target with the desktop; "find" and "print" have no
// desktop counterpart and fail.
class TZqProcessToolLauncher : public TZqToolLauncher {
public:
    int Launch(const TZqToolCommand& command) override;
    long long StartedProcess() const override { return m_started; }

private:
    long long m_started = 0;
};
