#pragma once

class QString;

// The program ends because its session does (SIGTERM, the end of the
// desktop session): from then on nothing waits on the operator. Boxes that
// are open are closed, boxes that would open are written on stderr instead,
// and the process ends within a bound however its shutdown goes.
class ZqSessionEnd {
public:
    static constexpr int BoundMs = 8000;
    // The bound of armCutOff, the same as the session end's.
    static constexpr int CutOffSeconds = BoundMs / 1000;

    // Marks the end, closes every modal dialog (now, and any that opens
    // later) and ends the process boundMs from now if it still runs. Only
    // the first call does anything; it returns at once.
    static void begin(int boundMs = BoundMs);
    static bool requested();
    // Ends the process CutOffSeconds from now unless it has ended by then,
    // whatever its window's thread is doing. Safe in a signal handler and on
    // any thread; only the first call arms it. Needs installCutOff().
    static void armCutOff();
    // Installs what armCutOff() relies on (a thread that waits for it, the
    // threads that close files on drives that may not answer, a SIGALRM
    // handler); once, first thing in main(), before other threads start.
    // Also lets the process end, whatever way it returns, without waiting
    // for the close of a file on a drive that stopped answering.
    static void installCutOff();
    // Closes the modal dialogs that are open, newest first, as their Cancel
    // or Escape would; returns how many.
    static int closeOpenDialogs();
    // What a box would have said: a line on stderr.
    static void report(const QString& title, const QString& text);
};
