#pragma once

class QString;

// The program ends because its session does (SIGTERM, the end of the
// desktop session): from then on nothing waits on the operator. Boxes that
// are open are closed, boxes that would open are written on stderr instead,
// and the process ends within a bound however its shutdown goes.
class ZqSessionEnd {
public:
    static constexpr int BoundMs = 8000;

    // Marks the end, closes every modal dialog (now, and any that opens
    // later) and ends the process boundMs from now if it still runs. Only
    // the first call does anything; it returns at once.
    static void begin(int boundMs = BoundMs);
    static bool requested();
    // Closes the modal dialogs that are open, newest first, as their Cancel
    // or Escape would; returns how many.
    static int closeOpenDialogs();
    // What a box would have said: a line on stderr.
    static void report(const QString& title, const QString& text);
};
