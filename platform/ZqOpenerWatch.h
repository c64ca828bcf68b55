#pragma once

#include <QString>

#include <functional>

// The desktop's opener (xdg-open) started for a path or address and watched
// until it ends: the open call returns at once, and an opener that ends with
// a status other than 0 (no program found, the program failed) is told to
// the failure handler later, on the GUI thread.
enum class ZqOpenerStart {
    Started,
    // No opener of our own to run (none installed, or a sandbox whose portal
    // Qt must be asked): the caller uses QDesktopServices.
    NotAvailable,
    CouldNotStart,
};
ZqOpenerStart ZqStartWatchedOpener(const QString& target);

// target as given to ZqStartWatchedOpener; status the opener's exit status
// (-1 when it was killed by a signal).
using ZqOpenerFailureHandler = std::function<void(const QString& target, int status)>;
// One handler for the whole program; an empty one reports nothing.
void ZqSetOpenerFailureHandler(ZqOpenerFailureHandler handler);
