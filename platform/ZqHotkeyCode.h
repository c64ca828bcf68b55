#pragma once

// Hot-key codes as the settings files store them: a key code in the low byte
// and ZqGlobalHotkeys::ShiftFlag / CtrlFlag / AltFlag.

// X11 keysym of the key part of a code, 0 when unknown.
unsigned long ZQ_HotkeyKeysym(int code);
