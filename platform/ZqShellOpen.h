#pragma once

#include <string>
#include <vector>

// Opens a document, folder or web address with the desktop's handler, or
// starts a program (arguments given, or an executable file that is a binary
// or a script) detached, in folder when one is given. Never goes through a
// shell command line. Returns ZQ_SHELL_OPEN_OK or one of the ZQ_SHELL_ERR_
// values of foundation/Zqutils_win.h.
int ZqShellOpen(const std::string& file, const std::vector<std::string>& arguments,
                const std::string& folder);

// Makes ZqShellOpen the foundation's shell-open hook; called once at start-up.
void ZqInstallShellOpen();
