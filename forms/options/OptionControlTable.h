#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The options dialog is described by data: its pages, the tree beside them and
// every setting control with its kind, caption, items and first-run default.
// The dialog builds its widgets from these tables, and tests compare the
// built widgets against them.

enum class OptionKind {
    CheckBox,
    CheckGroup,   // a group box with a check box in its title
    List,         // pick list; the item index is the value
    TemplateList, // editable list; the items are suggestions
    HistoryList,  // editable list that keeps recently used texts
    Number,       // whole number
    SpinNumber,   // whole number within a range
    Text,
    Path, // path text with a browse button, kept unresolved
    HotKey,
    Colour,
    Slider,
    Lines,      // multi-line text
    FontButton, // a button whose own font is the setting
    LogView,    // read-only view of the operations log
    Button      // an action, not a setting
};

// Colours are Windows colour numbers, as settings files hold them.
struct OptionFontSpec {
    QString name;
    int height = 0; // as stored: negative pixels at 96 pixels per inch
    bool bold = false;
    int32_t color = 0;
};

struct OptionControlSpec {
    QString name;
    OptionKind kind = OptionKind::CheckBox;
    int page = 0;    // number of the page in OptionPages(), from 1
    QString caption; // label, check-box caption, group title or button text
    QStringList items;
    int defaultValue = 0; // checked (0/1), item index, number, position or colour
    QString defaultText;
    QStringList defaultLines;
    OptionFontSpec font;
    int minimum = 0;
    int maximum = 0;
    bool stored = true;      // written to settings files
    bool hidden = false;     // kept and stored but never shown
    bool deviceList = false; // filled from the capture devices at run time
    QString group;           // the check group (by name) or titled box that holds it
    QString hintLabel;       // name of a label beside the field that the program fills
};

struct OptionPageSpec {
    QString name;
    QString caption; // a tree node of the same text leads to the page
};

struct OptionTreeNodeSpec {
    QString text;
    QString parent; // "" for a top node
};

// Pages in page-control order.
const std::vector<OptionPageSpec>& OptionPages();
// Tree nodes in display order, each parent before its children.
const std::vector<OptionTreeNodeSpec>& OptionTreeNodes();
// Every control of every page.
const std::vector<OptionControlSpec>& OptionControls();
const OptionControlSpec* FindOptionControl(const QString& name);

// The default subject-button definitions.
QStringList DefaultSubjectButtonLines();
