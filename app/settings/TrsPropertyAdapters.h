#pragma once

#include "app/settings/TrsStorage.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

// How a saved property path ("Checked", "Items", "Font.Style"...) maps to a Qt
// object. Each adapter serves one (class, property) pair and gives the value
// in the shape the settings file holds: booleans as "True"/"False" strings,
// lists as one text of CR LF ended lines, hot keys as Windows shortcut numbers,
// colours as Windows colour numbers, pages as their objectName.
using TrsPropertyGetter = std::function<std::optional<TrsValue>(QObject*)>;
// False when the value does not convert; the property is then unchanged.
using TrsPropertySetter = std::function<bool(QObject*, const TrsValue&)>;

// Adds an adapter for objects that inherit cls; it is tried before the
// built-in ones, so a widget class of one's own can take over a property.
void ZQ_RegisterPropertyAdapter(const QMetaObject* cls, const std::string& property, TrsPropertyGetter get,
                                TrsPropertySetter set);

enum class TrsPropertyResult { Applied, Unconvertible, NoAdapter };

// Without an adapter, a Qt property of the same name with a lower-case first
// letter ("checked", "path", "hotKey") is used when the object has one.
std::optional<TrsValue> ZQ_ReadVclProperty(QObject* object, const std::string& property);
TrsPropertyResult ZQ_WriteVclProperty(QObject* object, const std::string& property, const TrsValue& value);

// The lines of a list value: split at CR, LF or CR LF; a final line break adds no line.
QStringList ZQ_SplitSettingsLines(const std::string& text);
// The list index the settings stored for a list that did not have it (a
// monitor that is not connected, say): none is selected, and saving writes
// the stored one back. Empty when the list's own index counts.
std::optional<int> ZQ_StoredItemIndex(const QObject* combo);
// Each line followed by CR LF.
std::string ZQ_JoinSettingsLines(const QStringList& lines);

class QSplitter;
// The split a splitter starts with. Until it is first shown, the settings
// read these sizes back (unless others were loaded), and a stored pane size
// too small to show a pane is replaced by this split.
void ZQ_SetSplitterDefaultSizes(QSplitter* splitter, const QList<int>& sizes);
