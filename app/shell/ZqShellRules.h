#pragma once

#include "app/shell/ZqShellHost.h"

// The shell's rules for the command line, a second start and the hot keys.

// Handles each argument in order ("-show", "-hide", "-exit", compared in lower
// case); an unknown one is reported and skipped. Nothing after an exit request
// is handled.
void ZQ_ProcessCommandLineArgs(ZqShellHost& host, const QStringList& args);

// A later copy started: its arguments are handled as a command line; without
// any, the running copy comes forward and says that only one copy can run.
void ZQ_InstanceStarted(ZqShellHost& host, const QStringList& args);

// Acts on the first hot-key option that equals code; false when none does.
bool ZQ_OnHotkey(ZqShellHost& host, int code);

// Balloon icon kinds.
enum { ZQ_BalloonNone = 0, ZQ_BalloonInformation = 1, ZQ_BalloonWarning = 2, ZQ_BalloonError = 3 };
