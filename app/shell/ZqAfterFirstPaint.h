#pragma once

#include <functional>

class QWidget;

// Runs work once, in the event-loop turn after the widget's first paint (so
// what the paint showed is on screen before the work starts).
void ZQ_RunAfterFirstPaint(QWidget* widget, std::function<void()> work);
