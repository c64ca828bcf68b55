#pragma once

class QApplication;

// The application-wide settings of the process entry: names, icon, "C"
// numbers, and no quitting when the last window closes (starting in the tray
// and closing the options dialog must not end the program).
void ZQ_ConfigureApplication(QApplication& app);
