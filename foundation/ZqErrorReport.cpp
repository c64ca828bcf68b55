/*
 * Keeps one program-wide reporter in a function-local static, created on first use, so its setup
 * does not depend on initialization order; setting an empty reporter brings back the stderr
 * output.
 */
#include "foundation/ZqErrorReport.h"

#include <cstdio>

namespace {

ZqErrorReporter& installedReporter()
{
    static ZqErrorReporter reporter;
    return reporter;
}

} // namespace

void ZQ_SetErrorReporter(ZqErrorReporter reporter)
{
    installedReporter() = std::move(reporter);
}

void ZQ_ReportError(const std::string& text, const std::string& caption)
{
    if (const auto& reporter = installedReporter()) {
        reporter(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
