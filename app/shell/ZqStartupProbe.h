#pragma once

class QWidget;

// Start-up timing for the start-up benchmark, off unless the environment
// variable ORVANTA_STARTUP_LOG names a file. Then one line is appended to it
// at the first paint of the window, "first-paint <microseconds since the
// epoch>", and one when its thumbnail view has shown its first folder with
// every visible picture loaded, "strip-filled <microseconds> <items>". Half a
// second later follows "longest-block <microseconds> <longest microseconds>":
// the longest time the event loop did not run from the first paint to then.
// Nothing else changes.
void ZQ_InstallStartupProbe(QWidget* window);
