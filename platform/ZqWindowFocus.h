#pragma once

class QWidget;

// Gives a shown top-level window the keyboard, on whichever X screen it is:
// through the window manager where one looks after that screen, and by
// setting the X input focus directly on a screen that none looks after (a
// second X screen, where activation requests reach nobody).
void ZQ_TakeKeyboardFocus(QWidget* window);
