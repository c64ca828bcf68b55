#pragma once

#include <QKeyCombination>

// Hot-key codes as the settings files store them: a key code in the low byte and
// ZqGlobalHotkeys::ShiftFlag / CtrlFlag / AltFlag.

// Code of a Qt key with modifiers; 0 when the key has no code.
int ZQ_HotkeyFromQt(QKeyCombination key);
// Qt key of a code; Qt::Key_unknown when the code names no key.
QKeyCombination ZQ_HotkeyToQt(int code);
// X11 keysym of the key part of a code, 0 when unknown.
unsigned long ZQ_HotkeyKeysym(int code);
