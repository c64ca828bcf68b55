#pragma once

class QApplication;

// The application-wide settings of the process entry: names, icon, "C"
// numbers, and no quitting when the last window closes (starting in the tray
// and closing the options dialog must not end the program).
void ZQ_ConfigureApplication(QApplication& app);

// Whether a window can be opened at all: a display (X11 or Wayland) or a Qt
// platform chosen by the environment or by "-platform" among the arguments.
// Without one the program ends with a message instead of Qt's abort.
bool ZQ_HasWindowSystem(int argc, char** argv);
