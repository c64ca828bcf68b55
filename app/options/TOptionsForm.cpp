/*
 * Builds the options dialog from tables of pages and tree nodes, wires its controls to handlers
 * and reports the user's decision to the owner as a string in ReturnCode. A change in a control
 * passes a guard and then goes to the form's capture routines or to the host reached through H(),
 * which does the work outside the dialog. IsBusy and HandlersAllowed keep signals raised by
 * loading from acting as if the user had caused them. Controls are found by object name, so the
 * names in the code and in the control table must agree.
 */
#include "app/options/TOptionsForm.h"

#include "app/options/OptionPageBuilder.h"
#include "app/optionstree/TKvOptionsTree_Connector.h"
#include "app/optionstree/ZqPageControl.h"
#include "app/settings/ZqColorPickCombo.h"
#include "app/settings/ZqFontButton.h"
#include "app/settings/ZqPathEdit.h"
#include "forms/options/OptionControlTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QFontDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QFileInfo>

#include <algorithm>

namespace {

// Both arrays are in the order of TOptionsFormHost::ManualChoice, since an index found here is
// cast straight to that type. Reordering one of the three alone would store a device under the
// wrong choice.
const char* const kCustomNames[] = {"CUSTOM_LastManuallySetVideoDevice", "CUSTOM_LastManuallySetVideoFormat",
                                    "CUSTOM_LastManuallySetAudioDevice", "CUSTOM_LastManuallySetAudioFormat"};
const char* const kCustomCombos[] = {"ComboBox_VideoDevice", "ComboBox_VideoFormat", "ComboBox_AudioDevice",
                                     "ComboBox_AudioFormat"};

// Returns -1 for a name that is not in the list. The bound must grow with the arrays if an entry
// is added.
int CustomIndex(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kCustomNames[i]))
            return i;
    return -1;
}

} // namespace

// The order of the steps matters: the tree's connector is given the finished pages, the handlers
// are connected to controls that must already exist, and SetActivePage goes through the connector.
// Connecting after the pages are built also means that setting the controls' defaults calls no
// handler.
TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Program Options"));
    setModal(false);
    setSizeGripEnabled(true);
    BuildLayout();
    BuildPages();
    BuildTree();
    ConnectChangeHandlers();
    SetActivePage(Page(QStringLiteral("TabSheetGeneralInfo")));
    ApplyDialogLayout(true);
}

TOptionsForm::~TOptionsForm() = default;

void TOptionsForm::BuildLayout()
{
    setMinimumSize(618, 452);
    resize(800, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    OptionTreePanel = new QWidget(this);
    OptionTreePanel->setObjectName(QStringLiteral("OptionTreePanel"));
    outer->addWidget(OptionTreePanel);
    auto* panelLayout = new QHBoxLayout(OptionTreePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    OptionsTreeSplitter = new QSplitter(Qt::Horizontal, OptionTreePanel);
    OptionsTreeSplitter->setObjectName(QStringLiteral("OptionsTreeSplitter"));
    OptionsTreeSplitter->setHandleWidth(6);
    // Neither side can be dragged shut, so the tree and the pages both stay reachable.
    OptionsTreeSplitter->setChildrenCollapsible(false);
    OptionsTreeSplitter->setOpaqueResize(true);
    panelLayout->addWidget(OptionsTreeSplitter);

    OptionTreeTreeView = new QTreeWidget(OptionsTreeSplitter);
    OptionTreeTreeView->setObjectName(QStringLiteral("OptionTreeTreeView"));
    OptionTreeTreeView->setHeaderHidden(true);
    OptionTreeTreeView->setIndentation(19);
    OptionTreeTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OptionTreeTreeView->setFrameShape(QFrame::StyledPanel);

    RightHandPanel = new QWidget(OptionsTreeSplitter);
    RightHandPanel->setObjectName(QStringLiteral("RightHandPanel"));
    auto* right = new QVBoxLayout(RightHandPanel);
    right->setContentsMargins(0, 0, 0, 0);

    PageControlPanel = new QFrame(RightHandPanel);
    PageControlPanel->setObjectName(QStringLiteral("PageControlPanel"));
    auto* pageLayout = new QVBoxLayout(PageControlPanel);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    OptionTreePageControl = new ZqPageControl(PageControlPanel);
    OptionTreePageControl->setObjectName(QStringLiteral("OptionTreePageControl"));
    pageLayout->addWidget(OptionTreePageControl);
    right->addWidget(PageControlPanel, 1);

    ButtonControlPanel = new QWidget(RightHandPanel);
    ButtonControlPanel->setObjectName(QStringLiteral("ButtonControlPanel"));
    auto* buttons = new QHBoxLayout(ButtonControlPanel);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch(1);
    auto makeButton = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, ButtonControlPanel);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in a
        // field could then trigger one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ButtonCancel = makeButton("ButtonCancel", QStringLiteral("Cancel"));
    ButtonAccept = makeButton("ButtonAccept", QStringLiteral("Accept"));
    ButtonApply = makeButton("ButtonApply", QStringLiteral("Apply"));
    ButtonHelp = makeButton("ButtonHelp", QStringLiteral("&Help"));
    right->addWidget(ButtonControlPanel);

    // Extra width goes to the pages when the dialog grows; the tree keeps its size.
    OptionsTreeSplitter->setStretchFactor(0, 0);
    OptionsTreeSplitter->setStretchFactor(1, 1);

    connect(ButtonCancel, &QPushButton::clicked, this, &TOptionsForm::ButtonCancelClick);
    connect(ButtonAccept, &QPushButton::clicked, this, &TOptionsForm::ButtonAcceptClick);
    connect(ButtonApply, &QPushButton::clicked, this, &TOptionsForm::ButtonApplyClick);
    connect(ButtonHelp, &QPushButton::clicked, this, &TOptionsForm::ButtonHelpClick);
}

void TOptionsForm::BuildPages()
{
    const auto& pages = OptionPages();
    // Page numbers start at 1, as BuildOptionPage expects, while the table is indexed from 0.
    for (int n = 1; n <= int(pages.size()); ++n) {
        auto* page = new QWidget(OptionTreePageControl);
        page->setObjectName(pages[n - 1].name);
        BuildOptionPage(page, n);
        // The intro label is optional. H() is called when a link is activated, not while the page
        // is being built.
        if (auto* intro = page->findChild<QLabel*>(QStringLiteral("LabelPageIntro")))
            connect(intro, &QLabel::linkActivated, this, [this](const QString& link) { H().OpenAddress(link); });
        OptionTreePageControl->AddPage(page, pages[n - 1].caption);
    }
}

// Fills the tree from the node table and then joins it to the pages. Parents are looked up by
// their text, so a parent has to come before its children in the table; a child met earlier would
// get a null parent and not appear in the tree. If two nodes share a text, later children go to
// the second.
void TOptionsForm::BuildTree()
{
    QMap<QString, QTreeWidgetItem*> parents;
    for (const auto& node : OptionTreeNodes()) {
        QTreeWidgetItem* item = node.parent.isEmpty()
                                    ? new QTreeWidgetItem(OptionTreeTreeView, {node.text})
                                    : new QTreeWidgetItem(parents.value(node.parent), {node.text});
        parents.insert(node.text, item);
    }
    // Expanded before measuring, so that the child nodes count towards the column width.
    OptionTreeTreeView->expandAll();
    // Wide enough for the longest node text.
    OptionTreeTreeView->resizeColumnToContents(0);
    // Adds the frame on both sides and a margin of 8 to the column, but never goes below 183. A
    // column of 200 with a frame of 1 gives 210; a column of 150 gives 160 and is raised to 183.
    const int treeWidth =
        std::max(183, OptionTreeTreeView->columnWidth(0) + 2 * OptionTreeTreeView->frameWidth() + 8);
    OptionsTreeSplitter->setSizes({treeWidth, width() - treeWidth});

    KvOptionsTree_Connector = new TKvOptionsTree_Connector(this);
    KvOptionsTree_Connector->setObjectName(QStringLiteral("KvOptionsTree_Connector"));
    KvOptionsTree_Connector->SetMessageHandler([this](const QString& text) { Error(text); });
    KvOptionsTree_Connector->Set_ExtTreeView(OptionTreeTreeView);
    KvOptionsTree_Connector->Set_ExtPageControl(OptionTreePageControl);
    KvOptionsTree_Connector->SetNodeMissingMode(tnmBlank);
    KvOptionsTree_Connector->Set_SpecialMissingNodeTabSheet(
        Page(QStringLiteral("TabSheetDefaultMissingNodePage")));
}

QWidget* TOptionsForm::Page(const QString& name) const
{
    return OptionTreePageControl->FindPage(name);
}

QWidget* TOptionsForm::ActivePage() const
{
    return OptionTreePageControl->ActivePage();
}

// Goes through the connector and not straight to the page control, as the connector is what links
// pages and tree. A null page is ignored.
void TOptionsForm::SetActivePage(QWidget* page)
{
    if (page)
        KvOptionsTree_Connector->OptionTree_PageControlChangeForce(page);
}

bool TOptionsForm::IsPageTabVisible(QWidget* page) const
{
    return OptionTreePageControl->TabVisible(page);
}

// Switches between the full dialog with its tree and a reduced one with two tabbed pages. In the
// tree layout the tab captions are turned off, because the tree does the navigating.
void TOptionsForm::ApplyDialogLayout(bool treeLayout)
{
    QWidget* general = Page(QStringLiteral("TabSheetGeneralInfo"));
    QWidget* subject = Page(QStringLiteral("TabSheetSecondary2"));
    OptionTreeTreeView->setVisible(treeLayout);
    PageControlPanel->setFrameShape(treeLayout ? QFrame::StyledPanel : QFrame::NoFrame);
    if (treeLayout) {
        KvOptionsTree_Connector->SetCaptionVisibilities(false);
        KvOptionsTree_Connector->UpdateTreeToMatchActivePage();
        return;
    }
    // If the active page is about to lose its tab, the general page takes over first, so that the
    // dialog does not stay on a page without a tab.
    QWidget* active = ActivePage();
    if (active != general && active != subject)
        OptionTreePageControl->SetActivePage(general);
    for (int i = 0; i < OptionTreePageControl->PageCount(); ++i) {
        QWidget* page = OptionTreePageControl->Page(i);
        OptionTreePageControl->SetTabVisible(page, page == general || page == subject);
    }
}

// Asks for a font and then for a colour. Cancelling the font dialog changes nothing and returns
// false; cancelling the colour dialog still takes the new font and keeps the old colour.
bool TOptionsForm::ChooseFont(ZqFontButton* button)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, button->SettingFont(), this, button->text());
    if (!ok)
        return false;
    const QColor color = QColorDialog::getColor(button->SettingColor(), this, tr("Font colour"));
    ZqFontRecord record = ZqFontRecord::FromQFont(font, color.isValid() ? color : button->SettingColor());
    // Fields Qt fonts lack keep their stored values.
    record.Charset = button->FontRecord().Charset;
    record.Orientation = button->FontRecord().Orientation;
    // The stored colour value is copied back as it was, instead of keeping the one that went
    // through QColor.
    if (!color.isValid())
        record.Color = button->FontRecord().Color;
    button->SetFontRecord(record);
    return true;
}

void TOptionsForm::Error(const QString& text)
{
    if (ShowError)
        ShowError(text);
    else
        QMessageBox::critical(this, windowTitle(), text);
}

// True while stored values are being put into the controls. Handlers that test only this may act
// before the host is initialized; HandlersAllowed is the stricter check and wants that as well.
bool TOptionsForm::IsBusy() const
{
    return ApplyingCaptureOptions || H().HostLoadingSettings();
}

bool TOptionsForm::HandlersAllowed() const
{
    return !IsBusy() && H().HostInitialized();
}

// Opens the dialog without blocking. The previous return code is cleared first, so an old result
// cannot be taken for a new one.
void TOptionsForm::DoShowNonModal()
{
    ReturnCode.clear();
    show();
    raise();
    activateWindow();
    // The copy for Cancel is taken before the devices are refreshed, as the refresh may change the
    // options it is meant to preserve.
    H().SaveTemporaryOptions();
    auto* refresh = Control<QCheckBox>(QStringLiteral("CheckBox_RefreshDevicesOnOptionsShow"));
    if (refresh && refresh->isChecked())
        RefreshAllOptions();
    KvOptionsTree_Connector->UpdateTreeToMatchActivePage();
}

// Prepares the video side, lists the devices again, applies them and then adjusts the windows. It
// has no guard of its own: the button's handler checks first, and DoShowNonModal calls it
// directly.
void TOptionsForm::RefreshAllOptions()
{
    PrepareVideoDevicesForOptionChange();
    DoRefreshAudioVideoDevices();
    ApplyDevices(true);
    AdjustToUserInterfaceOptionChange();
}

// The code is set and the dialog hidden before the owner hears of it, so the owner's handler can
// read ReturnCode and finds the dialog no longer visible.
void TOptionsForm::CloseWithCommand(const QString& code)
{
    ReturnCode = code;
    hide();
    NotifyOwner();
}

void TOptionsForm::NotifyOwner()
{
    if (OnResult)
        OnResult(this);
}

void TOptionsForm::ButtonAcceptClick()
{
    CloseWithCommand(QStringLiteral("accept"));
}

void TOptionsForm::ButtonCancelClick()
{
    CloseWithCommand(QStringLiteral("cancel"));
}

// Apply, like Help, notifies the owner without hiding, so the user can go on editing.
void TOptionsForm::ButtonApplyClick()
{
    ReturnCode = QStringLiteral("apply");
    NotifyOwner();
}

void TOptionsForm::ButtonHelpClick()
{
    ReturnCode = QStringLiteral("help");
    NotifyOwner();
}

// Serves both refresh buttons, not just the one it is named after.
void TOptionsForm::Button_RefreshSources1Click()
{
    if (!HandlersAllowed())
        return;
    RefreshAllOptions();
}

void TOptionsForm::closeEvent(QCloseEvent* event)
{
    // Closing by the title bar is a Cancel; while the program ends, a close
    // only hides the dialog.
    if (isVisible() && !H().HostExitRequested() && !H().HostSessionEnding()) {
        // The event is refused because ButtonCancelClick hides the dialog itself and also tells
        // the owner, which a plain close would not do.
        event->ignore();
        ButtonCancelClick();
        return;
    }
    QDialog::closeEvent(event);
}

// QDialog calls this on Escape. It is turned into a Cancel so that the owner gets its result; the
// check keeps a hidden dialog from reporting a second one.
void TOptionsForm::reject()
{
    if (isVisible())
        ButtonCancelClick();
}

// Brings the main window, the dialog layout and the button bars in line with the current options.
// The controller and RefreshAllOptions call it directly, so it checks all its conditions itself
// and does not rely on a handler's guard.
void TOptionsForm::AdjustToUserInterfaceOptionChange()
{
    const TOptionsFormHost& h = H();
    if (IsBusy() || !h.HostInitialized() || h.HostExitRequested() || h.HostSessionEnding() ||
        !h.HostOptionsApplicable())
        return;
    H().AdjustMainWindowToOptions();
    ApplyDialogLayout(h.HostAdvancedOptionsChecked());
    H().ApplySubjectBackground();
    RebuildSubjectButtons(true);
    H().RefreshSubjectWindow();
    H().RebuildOperatorButtons();
    // Comes after the rebuild, so that the enabled state also reaches newly made buttons.
    EnableSubjectButtons(h.HostSecondaryDisplayChecked());
}

void TOptionsForm::UserInterfaceOptionChange()
{
    if (!HandlersAllowed())
        return;
    AdjustToUserInterfaceOptionChange();
}

// Devices are applied before the windows are adjusted, in the same order as in RefreshAllOptions.
void TOptionsForm::UserInterfaceOptionChange_AndRestartPreview()
{
    if (!HandlersAllowed())
        return;
    ApplyDevices(true);
    AdjustToUserInterfaceOptionChange();
}

void TOptionsForm::ChangeRequiringMainWindowResize()
{
    if (!HandlersAllowed())
        return;
    AdjustToUserInterfaceOptionChange();
    // Done last, when the main window has already been adjusted to the option.
    H().RealignViewer();
}

void TOptionsForm::SecondaryMonitorOptionChange()
{
    if (!HandlersAllowed())
        return;
    AdjustToUserInterfaceOptionChange();
    H().UpdateSecondaryDisplay();
}

// Does nothing when rebuild is false or when the recording controls are switched off or absent, so
// callers need not check the option themselves.
void TOptionsForm::RebuildSubjectButtons(bool rebuild)
{
    auto* show = Control<QCheckBox>(QStringLiteral("CheckBox_Option_ShowRecordingControls"));
    if (!rebuild || !show || !show->isChecked())
        return;
    H().RebuildSubjectButtonBar();
}

void TOptionsForm::EnableSubjectButtons(bool on)
{
    H().SetSubjectButtonsEnabled(on);
}

// Gives the saver one of the four remembered choices by its name. On an unknown name value is left
// untouched, and the controller turns the false into "no value".
bool TOptionsForm::rsPropSaverGetUserProperty(const QString& name, QString& value)
{
    const int i = CustomIndex(name);
    if (i < 0) {
        Error(QStringLiteral("ERROR: Unknown custom user property in GET: ") + name);
        return false;
    }
    value = H().LastManuallySet(TOptionsFormHost::ManualChoice(i));
    return true;
}

bool TOptionsForm::rsPropSaverSetUserProperty(const QString& name, const QString& value)
{
    const int i = CustomIndex(name);
    if (i < 0) {
        Error(QStringLiteral("ERROR: Unknown custom user property in SET: ") + name);
        return false;
    }
    // The signals are blocked so that showing a stored choice is not taken for a new one by the
    // change handlers. In a list that cannot be edited, a text that is not there gives index -1,
    // which leaves nothing selected.
    if (auto* combo = Control<QComboBox>(QLatin1String(kCustomCombos[i]))) {
        const QSignalBlocker block(combo);
        if (combo->isEditable())
            combo->setEditText(value);
        else
            combo->setCurrentIndex(combo->findText(value));
    }
    // The choice is remembered even if its combo box is missing or does not list it, so a device
    // that is unplugged at the moment is not forgotten.
    H().SetLastManuallySet(TOptionsFormHost::ManualChoice(i), value);
    return true;
}

// Qt reports changes made by the program as well as the user's. Handlers
// therefore never act while the settings load (IsBusy); the loading step
// applies the loaded values itself once it is done.
void TOptionsForm::ConnectChangeHandlers()
{
    using Self = TOptionsForm;
    auto combo = [this](const char* name) { return Control<QComboBox>(QLatin1String(name)); };
    auto check = [this](const char* name) { return Control<QCheckBox>(QLatin1String(name)); };
    // Connects only if the control exists, so an absent name is skipped without a message. The
    // handler may be a lambda or a member function.
    auto onIndex = [this, combo](const char* name, auto handler) {
        if (auto* c = combo(name))
            connect(c, &QComboBox::currentIndexChanged, this, handler);
    };
    auto onToggle = [this, check](const char* name, auto handler) {
        if (auto* c = check(name))
            connect(c, &QCheckBox::toggled, this, handler);
    };
    // Wraps a function so that HandlersAllowed is tested each time the signal arrives, not once at
    // connecting. The wrapper takes no arguments, and Qt drops the index or state that the signal
    // carries.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            if (HandlersAllowed())
                fn();
        };
    };
    using Choice = TOptionsFormHost::ManualChoice;
    auto remember = [this, combo](Choice which, const char* from) {
        H().SetLastManuallySet(which, combo(from)->currentText());
    };

    onIndex("ComboBox_VideoDevice", guarded([=, this] {
                remember(Choice::VideoDevice, "ComboBox_VideoDevice");
                ApplyVideoDevice(true);
            }));
    onIndex("ComboBox_AudioDevice", guarded([=, this] {
                remember(Choice::AudioDevice, "ComboBox_AudioDevice");
                ApplyAudioDevice(true);
            }));
    onIndex("ComboBox_VideoInput", guarded([this] { ApplyVideoCaptureOptions(true); }));
    // Whichever of these lists changes, the text remembered is that of the video format list. A
    // new compressor, for instance, also stores the format chosen with it.
    for (const char* name : {"ComboBox_VideoFormat", "ComboBox_VideoCompressor", "ComboBox_VideoSubtype",
                             "ComboBoxCompressionType", "ComboBoxCompressionMode", "ComboBoxDeInterlate"})
        onIndex(name, guarded([=, this] {
                    remember(Choice::VideoFormat, "ComboBox_VideoFormat");
                    ApplyVideoCaptureOptions(true);
                }));
    onIndex("ComboBox_AudioInput", guarded([this] { ApplyAudioCaptureOptions(true); }));
    for (const char* name : {"ComboBox_AudioFormat", "ComboBox_AudioCompressor"})
        onIndex(name, guarded([=, this] {
                    remember(Choice::AudioFormat, "ComboBox_AudioFormat");
                    ApplyAudioCaptureOptions(true);
                }));
    // Not wrapped in guarded, because the method called makes the same check itself; the member
    // functions connected further down do so too.
    onIndex("ComboBox_AudioRecordMode", [this] { UserInterfaceOptionChange_AndRestartPreview(); });
    onToggle("CheckBoxRenderAudioToSpeakers", [this] { UserInterfaceOptionChange_AndRestartPreview(); });
    if (auto* level = Control<QSlider>(QStringLiteral("TrackBarAudioRecordLevel")))
        connect(level, &QSlider::valueChanged, this, [this] {
            // Tests IsBusy alone, so the level also takes effect before the host is initialized.
            if (!IsBusy())
                ApplyAudioRecording();
        });
    onIndex("ComboBoxAutoConnect", guarded([this] {
                AdjustToUserInterfaceOptionChange();
                H().ConnectOrDisconnectToVideoAsNeeded();
            }));

    for (const char* name :
         {"ComboBoxResizeMainPreviewVideo", "ComboBoxShowAudioLevelMeters", "ComboBoxShowTab_SecondaryVideo"})
        onIndex(name, &Self::UserInterfaceOptionChange);
    for (const char* name :
         {"CheckBoxHideProjectTab", "CheckBoxHideRecordingTab", "CheckBoxShowVideoDeviceInfoString",
          "CheckBoxShowLiveIdentifierPanel", "CheckBoxShowTopLevelEditBox",
          "CheckBoxShowVideoEffectsPlaybackPanel", "CheckBoxHideDefaultOperatorButtons",
          "CheckBoxShowMenuTools", "CheckBoxShowMenuConfigurations",
          "CheckBoxSelectVideoNoThumbnailPlayImmediately", "CheckBoxMouseOverThumbnailShowPath",
          "CheckBoxShowCustomOperatorButtons", "CheckBoxShowOperatorCameraControls"})
        onToggle(name, &Self::UserInterfaceOptionChange);
    onIndex("ComboBoxMediaFileImageResizing", &Self::ChangeRequiringMainWindowResize);

    for (const char* name :
         {"CheckBoxAllowSecondaryOnPrimary", "CheckBox_Option_ShowRecordingControls",
          "CheckBoxShowTextOverlays", "CheckBoxShowGiantTimer", "CheckBoxSubjectMonitorTransparentDual"})
        onToggle(name, &Self::SecondaryMonitorOptionChange);
    for (const char* name : {"ComboBoxSubjectOverlayWinBackImageMode", "ComboBoxSubjectOverlayWinSizeMode",
                             "ComboBoxSubjectOverlayWinPosMode", "ComboBoxSubjectOverlayFormMode"})
        onIndex(name, &Self::SecondaryMonitorOptionChange);
    if (auto* colour = Control<ZqColorPickCombo>(QStringLiteral("ColorPickComboSubjectBackground")))
        connect(colour, &ZqColorPickCombo::ActiveColorChanged, this, &Self::SecondaryMonitorOptionChange);
    if (auto* picture = Control<ZqPathEdit>(QStringLiteral("SubjectOverlayWinBackImageFile")))
        connect(picture, &ZqPathEdit::PathChanged, this, [this](const QString& path) {
            if (IsBusy())
                return;
            // A path that does not lead to an existing file, such as one typed halfway, is passed
            // over and the display is not updated.
            const QString resolved = H().ResolveBackgroundImage(path);
            if (!resolved.isEmpty() && QFileInfo(resolved).isFile())
                SecondaryMonitorOptionChange();
        });

    // The text signal covers both typing and picking from the list, which an index signal would
    // not.
    for (const char* name : {"ComboBoxTextOverlayTop", "ComboBoxTextOverlayBottom"})
        if (auto* c = combo(name))
            connect(c, &QComboBox::editTextChanged, this, guarded([this] { H().RefreshOverlayTexts(); }));
    onIndex("ComboBoxResizeSecondaryVideo", guarded([this] { H().ApplySecondaryAspect(); }));

    // Runs the follow-up only when ChooseFont has stored a new record. No busy check is needed,
    // because loading a font record does not click the button.
    auto onFont = [this](const char* name, auto after) {
        if (auto* b = Control<ZqFontButton>(QLatin1String(name)))
            connect(b, &QPushButton::clicked, this, [this, b, after] {
                if (ChooseFont(b))
                    after();
            });
    };
    for (const char* name :
         {"ButtonTextOverlayTopFont", "ButtonTextOverlayBottomFont", "ButtonTextOverlayGiantTimerFont"})
        onFont(name, [this] { H().ApplyOverlayFonts(); });
    onFont("ButtonButtonFont", [this] { RebuildSubjectButtons(true); });
    onFont("ButtonButtonFontOperator", [this] { H().RebuildOperatorButtons(); });
    for (const char* name : {"acNumberEditCustomButtonWidth", "acNumberEditCustomButtonHeight",
                             "acNumberEditCustomButtonMargin"})
        if (auto* s = Control<QSpinBox>(QLatin1String(name)))
            connect(s, &QSpinBox::valueChanged, this, [this] {
                if (!IsBusy())
                    RebuildSubjectButtons(true);
            });
    for (const char* name :
         {"acNumberEditCustomButtonWidthOperator", "acNumberEditCustomButtonHeightOperator",
          "acNumberEditCustomButtonMarginOperator"})
        if (auto* s = Control<QSpinBox>(QLatin1String(name)))
            connect(s, &QSpinBox::valueChanged, this, [this] {
                if (!IsBusy())
                    H().RebuildOperatorButtons();
            });
    for (const char* name : {"CheckBoxHideMouseCursor", "CheckBox_RefreshDevicesOnOptionsShow"})
        onToggle(name, [this] {
            if (!IsBusy())
                H().UpdateMainFormForSecondary();
        });

    // Property-sheet lists are actions: each choice opens something, then
    // the list goes back to its prompt.
    auto onSheet = [this, combo](const char* name, auto open) {
        QComboBox* c = combo(name);
        if (!c)
            return;
        connect(c, &QComboBox::currentIndexChanged, this, [this, c, open](int index) {
            // Index 0 is the prompt and -1 means no selection; neither opens anything.
            if (!HandlersAllowed() || index <= 0)
                return;
            open(index);
            // Going back to 0 makes a repeated choice count as a change: after sheet 3 has opened,
            // picking 3 again moves from 0 to 3 and opens it once more. The blocker keeps the
            // reset itself from being signalled.
            const QSignalBlocker block(c);
            c->setCurrentIndex(0);
        });
    };
    onSheet("ComboBox_VideoPropertySheet", [this](int index) { ShowVideoPropertySheet(index); });
    onSheet("ComboBox_AudioPropertySheet", [this](int index) { ShowAudioPropertySheet(index); });
    onSheet("ComboBoxCompressionPropertySheets", [this](int index) { ShowCompressionPropertySheet(index); });

    for (const char* name : {"Button_RefreshSources1", "Button_RefreshSources2"})
        if (auto* b = Control<QPushButton>(QLatin1String(name)))
            connect(b, &QPushButton::clicked, this, &Self::Button_RefreshSources1Click);
}
