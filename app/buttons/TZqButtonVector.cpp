/*
 * Builds a bar's controls from its definition lines and turns clicks and hot keys back into those
 * lines. BuildButtons makes a control for each line of a known type, puts it in the row or at a
 * free position, and appends it to Controls, Definitions and ClassNames, which share one index. A
 * click finds its line by the index stored on the button, a hot key by searching for a usable line
 * with that key; both end in TriggerAction, which hands a copy to the owner's callback. That
 * callback may rebuild the bar, so controls are then freed later.
 */
#include "app/buttons/TZqButtonVector.h"

#include "app/buttons/TZqBarButton.h"
#include "app/buttons/TZqBarPanel.h"
#include "app/buttons/ZqButtonDefinitions.h"
#include "app/settings/ZqFontButton.h"
#include "foundation/TFieldFile.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqWidgetHelpers.h"
#include "platform/ZqGlobalHotkeys.h"

#include <QHBoxLayout>
#include <QImageReader>

namespace {

const char* const kTag = "Tag";

QPixmap LoadPicture(const std::string& path)
{
    if (path.empty() || !ZQ_FileExists(path))
        return QPixmap();
    // A file that is not a readable picture leaves the button without one.
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// Gives -1 for a null object or one without the property, which ButtonClick takes as no line.
int Tag(const QObject* control)
{
    bool ok = false;
    const int tag = control ? control->property(kTag).toInt(&ok) : -1;
    return ok ? tag : -1;
}

} // namespace

TZqButtonVector::TZqButtonVector() = default;

TZqButtonVector::~TZqButtonVector()
{
    FreeAll();
}

void TZqButtonVector::FreeAll()
{
    // Goes first, because it still clears the codes from the manager that is deleted next.
    DestroyButtons();
    if (OwnsHotKeys)
        delete HotKeys;
    HotKeys = nullptr;
    OwnsHotKeys = false;
}

void TZqButtonVector::SetImageFolders(const std::string& pictureFolder, const std::string& configFolder)
{
    PictureFolder = pictureFolder;
    PictureConfigFolder = configFolder;
}

// Takes over the manager, or makes an X11 one when given none. RegisterHotKey and ResumeHotKeys
// are what put codes into it, so it should be in place before the bar is built.
void TZqButtonVector::CreateHotKeyManager(std::unique_ptr<ZqGlobalHotkeys> manager)
{
    if (OwnsHotKeys)
        delete HotKeys;
    HotKeys = manager ? manager.release() : new ZqX11GlobalHotkeys();
    OwnsHotKeys = true;
    QObject::connect(HotKeys, &ZqGlobalHotkeys::pressed, HotKeys, [this](int code) { HotKeyPressed(code); });
}

void TZqButtonVector::DestroyButtons()
{
    if (HotKeys)
        HotKeys->clear();
    // Last line first: a control placed on a panel of an earlier line goes
    // before that panel.
    for (auto it = Controls.rbegin(); it != Controls.rend(); ++it) {
        QWidget* control = *it;
        if (!control)
            continue;
        control->hide();
        control->setParent(nullptr);
        // Inside an action the clicked button may still be on the call stack, and deleting it at
        // once would pull it away under its own signal; it goes when control is back in the event
        // loop.
        if (TriggerDepth > 0)
            control->deleteLater();
        else
            delete control;
    }
    Controls.clear();
    Definitions.clear();
    ClassNames.clear();
    HotkeyMapper.Clear();
}

void TZqButtonVector::PrepareRowLayout()
{
    if (!RowPanel)
        return;
    auto* row = qobject_cast<QBoxLayout*>(RowPanel->layout());
    if (!row) {
        // A widget holds one layout, so one of a different kind has to go before the box can be
        // set.
        delete RowPanel->layout();
        row = new QHBoxLayout(RowPanel);
        row->setSizeConstraint(QLayout::SetNoConstraint);
    }
    while (QLayoutItem* item = row->takeAt(0))
        delete item;
    // The panel's frame takes 2 pixels a side; each button keeps Margin on
    // every side.
    row->setContentsMargins(Margin + 2, Margin + 2, Margin + 2, Margin + 2);
    row->setSpacing(2 * Margin);
}

// Returns a control without a parent, which the caller has to place, or null for an unknown type.
// minimum comes back as the picture's size, 0 by 0 without one.
QWidget* TZqButtonVector::CreateControl(const TFieldFile& line, const std::string& kind,
                                        const QString& caption, const std::string& picture,
                                        QSize& minimum) const
{
    const std::string place = ZQ_LowerCase(line.GetValue("glyphpos", "top"));
    const QPixmap pixmap = LoadPicture(picture);
    minimum = pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();

    if (kind == "panel") {
        auto* panel = new TZqBarPanel();
        panel->SetCaption(caption);
        if (!pixmap.isNull()) {
            panel->SetPicture(pixmap);
            // Leaves room for the caption: a 200 by 100 picture asks for 200 by 150.
            if (!caption.isEmpty())
                minimum.rheight() += 50;
        }
        return panel;
    }

    TZqBarButton::Look look;
    if (kind == "glow")
        look = TZqBarButton::Look::Glow;
    else if (kind == "glass")
        look = TZqBarButton::Look::Glass;
    else if (kind == "smooth")
        look = TZqBarButton::Look::Smooth;
    else if (kind == "shape")
        look = TZqBarButton::Look::Shape;
    else
        return nullptr;

    auto* button = new TZqBarButton(look);
    button->setText(caption);
    using P = TZqBarButton::PicturePlace;
    if (look == TZqBarButton::Look::Shape) {
        button->SetPicturePlace(place == "top" ? P::Top : place == "bottom" ? P::Bottom : P::Center);
        if (!picture.empty() && ZQ_FileExists(picture)) {
            const QPixmap up = LoadPicture(ZQ_FindSuffixVariantFile(picture, "_up", picture));
            button->SetPicture(up);
            button->SetShapePictures(LoadPicture(ZQ_FindSuffixVariantFile(picture, "_down", picture)),
                                     LoadPicture(ZQ_FindSuffixVariantFile(picture, "_hot", picture)),
                                     LoadPicture(ZQ_FindSuffixVariantFile(picture, "_disabled", picture)));
            minimum = up.isNull() ? QSize(0, 0) : up.deviceIndependentSize().toSize();
        }
    } else {
        button->SetPicturePlace(place == "left" ? P::Left : place == "bottom" ? P::Bottom : P::Top);
        button->SetPicture(pixmap);
        button->SetWordWrap(look == TZqBarButton::Look::Glow);
    }
    if (auto* setting = qobject_cast<const ZqFontButton*>(ButtonFont)) {
        // The options' font button carries the caption colour in its record.
        button->setFont(setting->SettingFont());
        QPalette palette = button->palette();
        palette.setColor(button->foregroundRole(), setting->SettingColor());
        button->setPalette(palette);
    } else if (ButtonFont) {
        ZQ_AssignFontIfDifferent(button, ButtonFont);
    }
    return button;
}

void TZqButtonVector::BuildButtons()
{
    DestroyButtons();
    PrepareRowLayout();
    auto* row = RowPanel ? qobject_cast<QBoxLayout*>(RowPanel->layout()) : nullptr;

    for (const std::string& text : ZQ_SplitButtonDefinitionLines(DefinitionText)) {
        TFieldFile line;
        line.LoadFromString(text);
        bool visible = true;
        bool enabled = true;
        GetButtonState(line, visible, enabled);

        const QString caption = QString::fromStdString(ZQ_ButtonCaption(line));
        std::string picture = line.GetValue("image");
        if (!picture.empty())
            picture = ZQ_ResolveFolderPath(picture, std::string(), PictureFolder, PictureConfigFolder,
                                           PictureFolder, std::string(), false);
        if (!ZQ_FileExists(picture))
            picture.clear();
        const std::string kind = line.GetValue("buttontype", "glow");
        const int width = line.GetValueInt("width", DefaultWidth);
        const int height = line.GetValueInt("height", DefaultHeight);
        const std::string parentId = line.GetValue("parent");
        // The lines below have no controls yet, so a panel's line has to come before those of its
        // buttons.
        QWidget* parentControl = parentId.empty() ? nullptr : FindControlById(parentId);

        QSize minimum;
        QWidget* control = CreateControl(line, kind, caption, picture, minimum);
        // A skipped line takes no index: after lines of type glow, an unknown type and glass, the
        // glass button is number 1.
        if (!control)
            continue;
        if (auto* button = qobject_cast<TZqBarButton*>(control))
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, button] { ButtonClick(button); });
        if (line.HasField("option.noclick"))
            enabled = false;

        // The picture can enlarge the control, and the line cannot shrink it below the picture:
        // width 100 and height 40 with a 128 by 32 picture give 128 by 40.
        const QSize size(std::max(width, minimum.width()), std::max(height, minimum.height()));
        control->setMinimumSize(minimum);
        // A free position needs both x and y. Without them the control joins the row and parent
        // has no effect.
        if (line.HasField("x") && line.HasField("y") && OwnerForm) {
            control->setParent(parentControl ? parentControl : OwnerForm);
            control->setGeometry(line.GetValueInt("x"), line.GetValueInt("y"), size.width(), size.height());
            control->raise();
        } else {
            control->setParent(RowPanel);
            control->setFixedSize(size);
            if (row)
                row->addWidget(control, 0, Qt::AlignLeft | Qt::AlignTop);
        }
        control->setEnabled(enabled);
        control->setVisible(visible);
        const int index = int(Controls.size());
        // The index is taken before the appends and must match the place this control gets in the
        // three lists.
        control->setProperty(kTag, index);
        RegisterHotKey(line.GetValue("hotkey"), index);
        Controls.emplace_back(control);
        Definitions.push_back(text);
        ClassNames.push_back(kind == "glow"     ? "TAdvGlowButton"
                             : kind == "glass"  ? "TAdvGlassButton"
                             : kind == "smooth" ? "TAdvSmoothButton"
                             : kind == "shape"  ? "TAdvShapeButton"
                                                : "TAdvSmoothPanel");
    }
    if (row)
        row->addStretch(1);
    if (RowPanel)
        RowPanel->show();
    HotKeysSuspended = false;
}

void TZqButtonVector::GetButtonState(const TFieldFile& line, bool& visible, bool& enabled) const
{
    visible = true;
    enabled = true;
    if (line.HasField("option.hide"))
        visible = false;
    if (line.HasField("option.disabled"))
        enabled = false;
    if (OnCheckVisibility)
        OnCheckVisibility(line, visible, enabled);
    // Comes after the callback so that it cannot enable such a button again. A callback that hides
    // disabled buttons has not seen noclick, so it does not hide a button for that reason.
    if (line.HasField("option.noclick"))
        enabled = false;
}

bool TZqButtonVector::IsInRow(const QWidget* control) const
{
    return control && RowPanel && control->parentWidget() == RowPanel;
}

// Returns how many row controls are both visible and enabled, and hides the row when there are
// none, even if disabled ones would still show in it. Controls placed freely are updated but not
// counted.
int TZqButtonVector::UpdateButtonStates()
{
    int count = 0;
    for (size_t i = 0; i < Controls.size(); ++i) {
        QWidget* control = Controls[i];
        if (!control)
            continue;
        TFieldFile line;
        line.LoadFromString(Definitions[i]);
        bool visible = true;
        bool enabled = true;
        GetButtonState(line, visible, enabled);
        if (visible && enabled && IsInRow(control))
            ++count;
        // The row's layout keeps definition order, so only changed states are set.
        if (control->testAttribute(Qt::WA_ForceDisabled) == enabled)
            control->setEnabled(enabled);
        // Both tests read the control's own flag. isVisible and isEnabled also depend on the
        // parents, and a hidden row would make each shown button look changed.
        if (control->isHidden() == visible)
            control->setVisible(visible);
    }
    if (RowPanel)
        RowPanel->setVisible(count > 0);
    return count;
}

int TZqButtonVector::GetLeftAlignedWidth() const
{
    int width = 0;
    for (const QPointer<QWidget>& control : Controls)
        if (IsInRow(control) && !control->isHidden())
            width += ZQ_ControlOuterWidth(control) + 2 * Margin;
    return width;
}

void TZqButtonVector::ResizeContainer(QWidget* outerPanel)
{
    if (!RowPanel)
        return;
    // Example: Margin 3, DefaultHeight 40 and two buttons of outer width 100 give a height of 6 +
    // 40 + 4 = 50 and a width of 2 * 106 + 4 = 216, which matches the layout's two borders of 5,
    // one gap of 6 and the buttons; the outer panel becomes 56 high.
    const int height = 2 * Margin + DefaultHeight + 4;
    const int width = GetLeftAlignedWidth() + 4;
    RowPanel->resize(width, height);
    if (outerPanel) {
        outerPanel->setFixedHeight(height + 6);
        RowPanel->move((outerPanel->width() - width) / 2, RowPanel->y());
    }
}

void TZqButtonVector::InvalidateButtons()
{
    for (auto it = Controls.rbegin(); it != Controls.rend(); ++it)
        if (*it && !(*it)->isHidden())
            (*it)->update();
}

// Takes the codes from the manager but keeps HotkeyMapper, from which ResumeHotKeys adds them
// again.
void TZqButtonVector::SuspendHotKeys()
{
    if (HotKeys)
        HotKeys->clear();
    HotKeysSuspended = true;
}

void TZqButtonVector::ResumeHotKeys()
{
    if (Controls.empty() || !HotKeys || !HotKeysSuspended)
        return;
    for (const auto& entry : HotkeyMapper.Entries())
        HotKeys->add(entry.first);
    HotKeysSuspended = false;
}

void TZqButtonVector::RegisterHotKey(const std::string& text, int index)
{
    if (text.empty())
        return;
    const int code = ZQ_TextToHotKey(text);
    if (code == 0)
        return;
    // Recorded with or without a manager, since FindIndexOfHotKey turns away codes that are not in
    // the mapper.
    HotkeyMapper.Set(code, index);
    if (HotKeys)
        HotKeys->add(code);
}

// The mapper just turns unknown codes away; the line is found by a search, because lines may share
// a key. Example: with Start and Stop on one key and Start disabled while recording, the search
// passes over Start and returns Stop.
int TZqButtonVector::FindIndexOfHotKey(int code) const
{
    if (HotkeyMapper.Lookup(code) < 0)
        return -1;
    for (size_t i = 0; i < Controls.size(); ++i) {
        const QWidget* control = Controls[i];
        if (!control || control->isHidden() || control->testAttribute(Qt::WA_ForceDisabled))
            continue;
        TFieldFile line;
        line.LoadFromString(Definitions[i]);
        if (ZQ_TextToHotKey(line.GetValue("hotkey")) == code)
            return int(i);
    }
    return -1;
}

int TZqButtonVector::TriggerHotKey(int code, bool flag)
{
    const int index = FindIndexOfHotKey(code);
    if (index < 0 || !Controls[size_t(index)] || Controls[size_t(index)]->testAttribute(Qt::WA_ForceDisabled))
        return 0;
    return TriggerAction(Definitions[size_t(index)], unsigned(code), flag);
}

int TZqButtonVector::TriggerAction(std::string line, unsigned code, bool flag)
{
    if (!OnTriggerAction)
        return 0;
    // line is a copy: the action may rebuild the bar and free its definitions.
    ++TriggerDepth;
    const int result = OnTriggerAction(line, code, flag);
    --TriggerDepth;
    return result;
}

void TZqButtonVector::ButtonClick(QObject* sender)
{
    const int index = Tag(sender);
    if (index < 0 || size_t(index) >= Definitions.size())
        return;
    TriggerAction(Definitions[size_t(index)], 0, false);
}

void TZqButtonVector::HotKeyPressed(int code)
{
    TriggerHotKey(code, false);
}

QWidget* TZqButtonVector::FindControlByField(const std::string& item, const std::string& value) const
{
    for (size_t i = 0; i < Controls.size(); ++i) {
        TFieldFile line;
        line.LoadFromString(Definitions[i]);
        // The first match counts. HasField is asked too, so that searching for an empty value does
        // not hit lines that lack the field.
        if (line.HasField(item) && line.GetValue(item) == value)
            return Controls[i];
    }
    return nullptr;
}
