/*
 * Turns the option tables into pages of widgets. BuildOptionPage walks OptionControls() in order,
 * picks the entries of one page and lays them out in a scrolling column. For each of them
 * CreateControl makes the widget that suits its kind, names it after the entry and has
 * ResetOptionControl put in the default value. ResetOptionControl can also be called later on its
 * own and casts without checking, so both switches must pair a kind with the same widget class.
 * The order of the table decides the order on the page, apart from group members, which join their
 * group's box.
 */
#include "app/options/OptionPageBuilder.h"

#include "app/ApplicationInfo.h"
#include "app/options/TOptionsFontButton.h"
#include "app/settings/ZqColorPickCombo.h"
#include "app/settings/ZqFontButton.h"
#include "app/settings/ZqPathEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace {

ZqFontRecord MakeFontRecord(const OptionFontSpec& f)
{
    ZqFontRecord record;
    record.Name = f.name.toStdString();
    record.Height = f.height;
    record.Styles = f.bold ? ZqFontRecord::fsBold : 0;
    record.Color = f.color;
    return record;
}

// A hot key is one key with its modifiers: keep only the first of a sequence.
QKeySequenceEdit* MakeHotKeyEdit(QWidget* parent)
{
    auto* edit = new QKeySequenceEdit(parent);
    // setKeySequence emits this signal again, but then with a count of 1, so the second call does
    // nothing. Typing Ctrl+K, Ctrl+C leaves Ctrl+K.
    QObject::connect(edit, &QKeySequenceEdit::keySequenceChanged, edit, [edit](const QKeySequence& keys) {
        if (keys.count() > 1)
            edit->setKeySequence(QKeySequence(keys[0]));
    });
    return edit;
}

QWidget* CreateControl(const OptionControlSpec& s, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (s.kind) {
    case OptionKind::CheckBox:
        w = new QCheckBox(s.caption, parent);
        break;
    case OptionKind::CheckGroup: {
        auto* box = new QGroupBox(s.caption, parent);
        // BuildOptionPage later fetches this box's layout, casts it to QFormLayout and puts the
        // group's members in it, so the form must be made here.
        box->setCheckable(true);
        (new QFormLayout(box))->setRowWrapPolicy(QFormLayout::WrapLongRows);
        w = box;
        break;
    }
    case OptionKind::List:
    case OptionKind::TemplateList:
    case OptionKind::HistoryList: {
        auto* combo = new QComboBox(parent);
        // A List offers fixed choices. The other two take typed text: Enter puts it on top of a
        // HistoryList and leaves the items of a TemplateList as they are.
        combo->setEditable(s.kind != OptionKind::List);
        if (s.kind == OptionKind::HistoryList)
            combo->setInsertPolicy(QComboBox::InsertAtTop);
        else if (s.kind == OptionKind::TemplateList)
            combo->setInsertPolicy(QComboBox::NoInsert);
        // The width is reckoned from 20 characters, not from the longest item, so one long entry
        // does not force the page wide.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(20);
        w = combo;
        break;
    }
    case OptionKind::Number:
    case OptionKind::SpinNumber: {
        auto* spin = new QSpinBox(parent);
        // The range has to be in place before ResetOptionControl sets the value: a new spin box
        // allows 0 to 99, and a default of 500 would end up as 99.
        if (s.kind == OptionKind::Number)
            spin->setRange(INT_MIN, INT_MAX);
        else
            spin->setRange(s.minimum, s.maximum);
        spin->setMinimumWidth(110);
        spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        w = spin;
        break;
    }
    case OptionKind::Text:
        w = new QLineEdit(parent);
        break;
    case OptionKind::Path:
        w = new ZqPathEdit(IsFolderPathControl(s) ? ZqPathEdit::Mode::Folder : ZqPathEdit::Mode::File,
                           parent);
        break;
    case OptionKind::HotKey:
        w = MakeHotKeyEdit(parent);
        break;
    case OptionKind::Colour:
        w = new ZqColorPickCombo(parent);
        break;
    case OptionKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(s.minimum, s.maximum);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(10);
        w = slider;
        break;
    }
    case OptionKind::Lines: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        w = memo;
        break;
    }
    case OptionKind::FontButton:
        w = new TOptionsFontButton(s.caption, parent);
        break;
    case OptionKind::LogView: {
        auto* log = new QPlainTextEdit(parent);
        log->setReadOnly(true);
        log->setLineWrapMode(QPlainTextEdit::NoWrap);
        w = log;
        break;
    }
    case OptionKind::Button:
        w = new QPushButton(s.caption, parent);
        break;
    }
    w->setObjectName(s.name);
    ResetOptionControl(w, s);
    return w;
}

// The field with the program's hint beside it (what the current codec
// accepts, for instance); the hint starts empty.
QWidget* WithHintLabel(QWidget* field, const QString& hintName, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    field->setParent(row);
    layout->addWidget(field);
    auto* hint = new QLabel(row);
    hint->setObjectName(hintName);
    hint->setTextFormat(Qt::PlainText);
    layout->addWidget(hint, 1);
    return row;
}

// Controls that take a whole row rather than a label and a field.
bool IsFullRow(OptionKind kind)
{
    switch (kind) {
    case OptionKind::CheckBox:
    case OptionKind::CheckGroup:
    case OptionKind::FontButton:
    case OptionKind::Button:
    case OptionKind::LogView:
        return true;
    default:
        return false;
    }
}

bool IsWideField(OptionKind kind)
{
    return kind == OptionKind::List || kind == OptionKind::TemplateList || kind == OptionKind::HistoryList ||
           kind == OptionKind::Path;
}

// A wide field (list or path) behind a long label, or a list with a long
// item, is squeezed until its text is cut off. On a page with either, every
// wide field gets its label above it and takes the whole width, so the page
// stays aligned.
bool PageStacksWideFields(int pageNumber)
{
    // One long text is enough for the whole page. A caption of 29 characters or an item of 49
    // triggers it; 28 and 48 do not. Hidden controls count as well, while the captions of other
    // kinds, such as check boxes, are ignored.
    for (const auto& s : OptionControls()) {
        if (s.page != pageNumber || !IsWideField(s.kind))
            continue;
        if (s.caption.size() > 28)
            return true;
        for (const QString& item : s.items)
            if (item.size() > 48)
                return true;
    }
    return false;
}

// Chosen by the page's name; the empty string for other pages tells BuildOptionPage to make no
// label. The label shows rich text, so the version and the web address are escaped before they go
// in.
QString PageIntroText(const QString& pageName)
{
    if (pageName == QLatin1String("TabSheetGeneralInfo")) {
        const ApplicationInfo& info = ApplicationInfo::Instance();
        QString text =
            QObject::tr("<h3>Orvanta %1</h3>"
                        "<p>Records video clips and still pictures from a camera into a folder of media "
                        "files, and lets you browse, view, annotate and process them, while the person "
                        "in front of the camera watches the subject window on a second screen.</p>"
                        "<p>Choose a page to change the program's options. Accept applies "
                        "the changes and closes this window, Apply applies them and keeps it open, "
                        "Cancel brings back the options as they were when this window was opened.</p>")
                .arg(info.VersionText.toHtmlEscaped());
        if (!info.WebPage.isEmpty())
            text += QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                        .arg(info.WebPage.toHtmlEscaped(), QObject::tr("Visit the product's web page"));
        return text;
    }
    if (pageName == QLatin1String("TabSheetDefaultMissingNodePage"))
        return QObject::tr("Choose one of the sub-pages on the left for specific options..");
    if (pageName == QLatin1String("TabSheetCameraControls"))
        return QObject::tr("Pan, tilt and zoom controls for cameras that offer them.");
    if (pageName == QLatin1String("Internal_TabSheetSubjectWindow0"))
        return QObject::tr("How the subject window shares the operator's screen.");
    if (pageName == QLatin1String("TabSheetInternal"))
        return QObject::tr("Values kept between runs.");
    return QString();
}

} // namespace

// Searches the whole name and minds the case: a Path called "BackupDir" or "FolderForClips" picks
// a folder, one called "LogFile" a file. Renaming a control can therefore change its mode.
bool IsFolderPathControl(const OptionControlSpec& spec)
{
    return spec.kind == OptionKind::Path &&
           (spec.name.contains(QLatin1String("Dir")) || spec.name.contains(QLatin1String("Folder")));
}

// The widget must have been made for the same kind, as a wrong cast would go unnoticed. Change
// signals are not blocked here, so handlers connected by then hear the reset.
void ResetOptionControl(QWidget* w, const OptionControlSpec& s)
{
    switch (s.kind) {
    case OptionKind::CheckBox:
        static_cast<QCheckBox*>(w)->setChecked(s.defaultValue != 0);
        break;
    case OptionKind::CheckGroup:
        static_cast<QGroupBox*>(w)->setChecked(s.defaultValue != 0);
        break;
    case OptionKind::List:
    case OptionKind::TemplateList:
    case OptionKind::HistoryList: {
        auto* combo = static_cast<QComboBox*>(w);
        // Without clear, a second reset would list the items twice.
        combo->clear();
        combo->addItems(s.items);
        if (s.kind == OptionKind::List) {
            combo->setCurrentIndex(s.defaultValue);
            if (s.deviceList)
                combo->setEnabled(false); // only the placeholder until devices are listed
        } else {
            // Filling an empty combo box selects its first item; -1 undoes that, and the default
            // text then goes into the edit field without having to be one of the items.
            combo->setCurrentIndex(-1);
            combo->setEditText(s.defaultText);
        }
        break;
    }
    case OptionKind::Number:
    case OptionKind::SpinNumber:
        static_cast<QSpinBox*>(w)->setValue(s.defaultValue);
        break;
    case OptionKind::Text:
        static_cast<QLineEdit*>(w)->setText(s.defaultText);
        break;
    case OptionKind::Path:
        static_cast<ZqPathEdit*>(w)->SetPath(s.defaultText);
        break;
    case OptionKind::HotKey:
        static_cast<QKeySequenceEdit*>(w)->clear();
        break;
    case OptionKind::Colour:
        static_cast<ZqColorPickCombo*>(w)->SetActiveColor(s.defaultValue);
        break;
    case OptionKind::Slider:
        static_cast<QSlider*>(w)->setValue(s.defaultValue);
        break;
    case OptionKind::Lines:
        static_cast<QPlainTextEdit*>(w)->setPlainText(s.defaultLines.join(QLatin1Char('\n')));
        break;
    case OptionKind::FontButton:
        // CreateControl made a TOptionsFontButton, so this cast holds only as long as that class
        // derives from ZqFontButton.
        static_cast<ZqFontButton*>(w)->SetFontRecord(MakeFontRecord(s.font));
        break;
    case OptionKind::LogView:
        static_cast<QPlainTextEdit*>(w)->clear();
        break;
    case OptionKind::Button:
        break;
    }
}

void BuildOptionPage(QWidget* page, int pageNumber)
{
    // Pages count from 1 and the table from 0, so page 1 is entry 0; the caller must not pass 0.
    const auto& pageSpec = OptionPages().at(pageNumber - 1);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);

    const QString intro = PageIntroText(pageSpec.name);
    if (!intro.isEmpty()) {
        auto* label = new QLabel(intro, body);
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        // Its links go through the window's desktop open, which says when it fails.
        label->setObjectName(QStringLiteral("LabelPageIntro"));
        column->addWidget(label);
    }

    const bool stackWide = PageStacksWideFields(pageNumber);
    QFormLayout* loose = nullptr; // form for controls outside any group
    // Holds two sorts of key: the title of a plain group and the name of a CheckGroup. A
    // CheckGroup must stand before its members in the table; otherwise the first member finds no
    // entry and gets a plain box made for it.
    QMap<QString, QFormLayout*> groups;
    bool stretchy = false;

    for (const auto& s : OptionControls()) {
        if (s.page != pageNumber)
            continue;
        const bool tall = s.group.isEmpty() && (s.kind == OptionKind::Lines || s.kind == OptionKind::LogView);
        QFormLayout* form = nullptr;
        if (tall || s.kind == OptionKind::CheckGroup) {
            // Ends the current loose form, so that loose controls after this widget start a new
            // one below it. With a loose control A, a Lines field L and a loose control B, the
            // column holds A's form, L, then B's form.
            loose = nullptr;
        } else if (!s.group.isEmpty()) {
            // A later member joins the box made earlier, even when loose controls stand between
            // them in the table, and so appears above those controls.
            form = groups.value(s.group);
            if (!form) {
                // The title is trimmed but the key is not, so groups "Files" and "Files " become
                // two boxes with the same visible title.
                auto* box = new QGroupBox(s.group.trimmed(), body);
                form = new QFormLayout(box);
                form->setRowWrapPolicy(QFormLayout::WrapLongRows);
                column->addWidget(box);
                groups.insert(s.group, form);
                loose = nullptr;
            }
        } else {
            if (!loose) {
                loose = new QFormLayout;
                loose->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
                // A long label puts its field on the next line.
                loose->setRowWrapPolicy(QFormLayout::WrapLongRows);
                column->addLayout(loose);
            }
            form = loose;
        }
        QWidget* w = CreateControl(s, body);
        if (s.kind == OptionKind::CheckGroup) {
            column->addWidget(w);
            groups.insert(s.name, static_cast<QFormLayout*>(w->layout()));
            loose = nullptr;
            continue;
        }
        if (tall) {
            // Multi-line fields take the page's spare height.
            if (!s.caption.isEmpty()) {
                auto* label = new QLabel(s.caption, body);
                label->setBuddy(w);
                column->addWidget(label);
            }
            column->addWidget(w, 1);
            stretchy = true;
        } else if (IsFullRow(s.kind)) {
            form->addRow(w);
        } else {
            auto* label = new QLabel(s.caption, body);
            label->setObjectName(s.name + QStringLiteral("Label"));
            // The buddy link lets a shortcut letter in the caption move the focus to the field,
            // which a label cannot take itself.
            label->setBuddy(w);
            if (stackWide && IsWideField(s.kind)) {
                form->addRow(label);
                form->addRow(w);
                // Label and field have a row each here, so hiding takes two calls: the label's row
                // goes now, the field's row in the check after these branches.
                if (s.hidden)
                    form->setRowVisible(label, false);
            } else if (!s.hintLabel.isEmpty()) {
                form->addRow(label, WithHintLabel(w, s.hintLabel, body));
            } else {
                form->addRow(label, w);
            }
        }
        if (s.hidden)
            form->setRowVisible(w, false);
    }
    // No field claims the spare height, so an empty stretch takes it and keeps the controls at the
    // top.
    if (!stretchy)
        column->addStretch(1);
}
