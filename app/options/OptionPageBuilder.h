#pragma once

#include "forms/options/OptionControlTable.h"

class QWidget;

// Creates the controls of page `pageNumber` (from 1) inside `page`, each named
// after its table entry and set to its first-run default.
void BuildOptionPage(QWidget* page, int pageNumber);

// Puts one built control back to its first-run default.
void ResetOptionControl(QWidget* control, const OptionControlSpec& spec);

// True for path fields that name a folder rather than a file.
bool IsFolderPathControl(const OptionControlSpec& spec);
