#pragma once

#include <functional>
#include <string>

// Where the foundation sends errors that must reach the user. The program
// installs a modal message box; tests capture the texts. Without a reporter
// the text goes to the standard error stream.
using ZqErrorReporter = std::function<void(const std::string& text, const std::string& caption)>;

void ZQ_SetErrorReporter(ZqErrorReporter reporter);
void ZQ_ReportError(const std::string& text, const std::string& caption);
