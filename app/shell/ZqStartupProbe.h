#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the probe may do to the window for one more measured step.
struct ZqStartupProbeHooks {
    std::function<void(const QString& folder)> selectFolder;
    std::function<void(const QString& file)> openFile;
    // Lists every folder of the tree below the top folder.
    std::function<void()> listTree;
    // A listing or a picture is still on its way.
    std::function<bool()> busy;
    // Starts a take; true once it records.
    std::function<void()> record;
    std::function<bool()> recording;
};

// Start-up timing for the start-up benchmark, off unless the environment
// variable ORVANTA_STARTUP_LOG names a file. Then one line is appended to it
// at the first paint of the window, "first-paint <microseconds since the
// epoch>", and one when its thumbnail view has shown its first folder with
// every visible picture loaded, "strip-filled <microseconds> <items>". Half a
// second later follows "longest-block <microseconds> <longest microseconds>":
// the longest time the event loop did not run from the first paint to then,
// followed by the window thread's own processor time within that gap.
// Nothing else changes.
//
// ORVANTA_STARTUP_STEP adds one measured step after that: "switch:<folder>"
// shows another folder, "open:<file>" opens a file in the viewer, "tree"
// lists every folder of the tree and waits through its re-reads,
// "arrive:<items>" waits for the strip to show that many items (the bench
// adds the files), and "hold:<ms>" holds the window's thread that long, as a
// call into a drive that stopped answering would (the end must not need it);
// "record[:<ms>]" starts a take and settles once it records (after holding
// the window's thread ms long then). The probe logs "step-start" as it begins, "step-filled
// <microseconds> <items>" when the strip or viewer has settled (for "tree"
// after 7 seconds), and half a second later "step-block <microseconds>
// <longest microseconds>" for the event loop over the step.
void ZQ_InstallStartupProbe(QWidget* window, ZqStartupProbeHooks hooks = {});

// With ORVANTA_STARTUP_LOG set, ORVANTA_STARTUP_SLOW=<ms> keeps the window's
// thread busy that long at the end of start-up, before it takes what later
// copies sent, as a start-up on a busy machine is slow; it logs "slow-start"
// as it begins. Nothing otherwise.
void ZQ_StartupProbeSlowStart();
