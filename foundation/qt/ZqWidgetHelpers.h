#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QFileDialog;
class QWidget;

// Shrinks a window to its monitor and moves it back onto it when its top-left
// corner lies outside. A window that only overlaps the right or bottom edge
// stays where it is.
void ZQ_KeepFormOnMonitor(QWidget* form);

// An edit field with a list.
void ZQ_ComboSetEditable(QComboBox* combo);

// A pick list; selects the item matching the text it had, else defaultIndex.
void ZQ_ComboSetListStyle(QComboBox* combo, int defaultIndex);

// Selects the preferred item, else the current text's item (both compared
// without regard to case), else defaultIndex; an index past the items changes
// nothing, -1 clears the selection.
void ZQ_ComboSelect(QComboBox* combo, const QString& currentText, int defaultIndex,
                    const QString& preferredText);

// Replaces the items (cleaned with ZQ_CleanItemText when clean is set). An
// empty list shows emptyListText, and with setEnabled the combo box is
// disabled while empty and enabled otherwise. Then selects as ZQ_ComboSelect
// with the text the combo box had.
void ZQ_FillCombo(QComboBox* combo, const QStringList& items, int defaultIndex, bool clean,
                  const QString& emptyListText, bool setEnabled, const QString& preferredText);

// The same with the items as "\n"-separated lines; empty lines are skipped.
void ZQ_FillComboFromLines(QComboBox* combo, const QString& lines, int defaultIndex, bool clean,
                           const QString& emptyListText, bool setEnabled, const QString& preferredText);

// Copies family, size, pitch, style and text colour from source's font to
// target's where they differ; true when anything changed.
bool ZQ_AssignFontIfDifferent(QWidget* target, const QWidget* source);

// Width of a shown control, 0 for a hidden one.
int ZQ_ControlOuterWidth(const QWidget* control);

// Asks for antialiased rendering of the widget's font.
void ZQ_MakeFontAntialiased(QWidget* widget);

// Gives a file dialog of Qt's own a size at which its sidebar and detail
// columns can be read (within the screen), and widens the size, type and
// date columns to their contents once the folder has been read.
void ZQ_GiveFileDialogRoom(QFileDialog& dialog);
