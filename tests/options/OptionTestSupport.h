#pragma once

#include <QString>

class QWidget;

// The value a control shows, in the words used for first-run defaults
// ("on", "item 2", "15", a text, "Tahoma bold -37 #b9d1ea", "12 lines").
QString ShownValue(QWidget* w);

// As ShownValue, but the whole text of memos, every part of fonts and the
// items of editable lists.
QString FullValue(QWidget* w);

// Gives a control a value unlike its first-run default.
void ChangeValue(QWidget* w);
