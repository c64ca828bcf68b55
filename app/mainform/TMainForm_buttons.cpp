// The operator's button bar, the subject window's bar and what their lines
// do. The rules and the steps live in app/buttons/; this file binds them to
// the window.
#include "app/mainform/TMainForm.h"

#include "app/buttons/TZqButtonActionHost.h"
#include "app/buttons/TZqButtonActionRunner.h"
#include "app/buttons/TZqSubjectButtonBar.h"
#include "app/capture/RecordingSession.h"
#include "app/options/TOptionsForm.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "foundation/TFieldFile.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/ZqFileOperations.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

// The fallback covers both an options form that does not exist yet and a form without a spin box
// of that name. A bar can therefore be sized early: with no options form, the operator buttons
// come out 125 by 22 with a margin of 4.
int OptionNumber(const char* name, int fallback)
{
    auto* spin = OptionsForm ? OptionsForm->Control<QSpinBox>(QLatin1String(name)) : nullptr;
    return spin ? spin->value() : fallback;
}

// A missing form or memo gives an empty string, which the callers pass on as the bar's definition
// text just as they would an emptied memo.
QString OptionLines(const char* name)
{
    auto* memo = OptionsForm ? OptionsForm->Control<QPlainTextEdit>(QLatin1String(name)) : nullptr;
    return memo ? memo->toPlainText() : QString();
}

// Returns the option control itself, not a font, and null while the options form is absent. The
// rebuild methods look it up again, so a null stored during setup is replaced once the form
// exists.
const QWidget* OptionFontControl(const char* name)
{
    return OptionsForm ? OptionsForm->Control<QWidget>(QLatin1String(name)) : nullptr;
}

// Re-lays out the operator bar when its outer panel or the camera panel
// changes size.
class ResizeWatcher : public QObject {
public:
    // The parent owns the watcher through Qt, while Form is kept apart with its real type so the
    // filter can call the layout method.
    ResizeWatcher(TMainForm* form, QObject* parent) : QObject(parent), Form(form) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Form->PanelOperatorButtonsResize();
        // False lets the event travel on to the panel; returning true would swallow its resize.
        return false;
    }

private:
    TMainForm* Form;
};

} // namespace

// The main window as the button actions see it.
class TMainFormButtonHost : public TZqButtonActionHost {
public:
    // Holds a plain reference, so the form must outlive this host and the runner built on it.
    explicit TMainFormButtonHost(TMainForm& form) : m(form) {}

    bool IsRecording() const override { return m.IsRecording; }
    int BurstRemaining() const override { return m.BurstRemaining; }
    bool OperatorPreviewActive() const override { return m.OperatorPreviewActive; }
    std::string LastRecordingFile() const override { return m.LastRecordingFile.toStdString(); }
    void SetLastRecordingFile(const std::string& file) override { m.SetLastRecordingFile(Q(file)); }
    void SetQuantity(int quantity) override { m.Quantity = quantity; }
    void PlayClickSound() override { m.PlayClickSound(); }
    // Returns 0 when there is no quantity form. Otherwise the form is shown first and its choice
    // read afterwards.
    int AskQuantity() override
    {
        if (!QuantityForm)
            return 0;
        // Above the subject window, whichever bar the line came from.
        ShowFormWithPopupParent(OverlayForm, QuantityForm, true);
        return QuantityForm->ChosenQuantity();
    }
    void ShowTempMessage(const QString& text) override
    {
        if (OverlayForm)
            OverlayForm->ShowTempMessage(text);
    }
    void ShowCaptureAlert(const QString& text) override { m.ShowCaptureAlert(text, QString(), true, true); }
    void StopRecording() override { m.StopRecording(); }
    void PrepareSubjectWindowForRecording() override
    {
        m.UpdateOverlayColours(true);
        if (OverlayForm)
            OverlayForm->ClearMessages();
    }
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    // Runs the event loop until the start is settled one way or the other: IsRecording drops, or
    // CurrentRecordingFile gets a name. The time limit adds both camera waits, the longer of the
    // two drive waits and a spare second. With camera waits of 3000 and 2000 and a longer drive
    // wait of 8000, that is 14000 ms. Events handled meanwhile can change the form's state, so
    // callers should read it again afterwards.
    bool AwaitStartOutcome() override
    {
        m.PumpEventsUntil([this] { return !m.IsRecording || !m.CurrentRecordingFile.empty(); },
                          m.CameraFirstWaitMs + m.CameraSecondWaitMs +
                              std::max(m.DriveWaitMs, RecordingSession::BusyDriveMaxMs) + 1000);
        // The flag alone decides the result, so a wait that runs out with IsRecording still set
        // also returns true.
        return m.IsRecording;
    }
    void StartRecording(bool timed) override { m.StartRecording(timed); }
    bool EndUnderWay() const override { return m.EndUnderWay(); }
    void TakeVideoSnapshot() override { m.TakeVideoSnapshot(false); }
    void TakeVideoSnapshotBurst(int count, int delayMs) override { m.TakeVideoSnapshotBurst(count, delayMs); }
    bool IsSecondaryDisplayShown() const override { return m.IsSecondaryDisplayShown(); }
    void PreviewLastRecordingOnSecondary(const std::string& file) override
    {
        m.PreviewLastRecordingOnSecondary(Q(file));
    }
    void PreviewLastRecording(const std::string& file) override { m.PreviewLastRecording(Q(file)); }
    void PlayInViewer(const std::string& file) override
    {
        // The viewer's tab is brought to the front before the file is opened, so playback starts
        // on the visible page.
        if (m.PageControlMain && m.TabSheetMediaFileViewer)
            m.PageControlMain->setCurrentWidget(m.TabSheetMediaFileViewer);
        m.OpenMediaFile(Q(file), true);
    }
    std::string GetTrashFolder() const override { return m.GetTrashFolder(); }
    void SetStatusText(const QString& text) override { m.SetStatusText(text); }
    void SetLastingStatusText(const QString& text, const QString& carried) override
    {
        m.SetLastingStatusText(text, carried);
    }
    // The form's own routine reports only whether it succeeded, so the reason handed to the
    // callback is an empty string. The callback is moved into the lambda because the outcome may
    // arrive after this call has returned.
    void MoveOrDeleteFileWithCompanions(const std::string& file, const std::string& folder,
                                        Moved then) override
    {
        m.MoveOrDeleteFileWithCompanions(Q(file), Q(folder),
                                         [then = std::move(then)](bool done) { then(done, std::string()); });
    }
    // Works in two steps handed to OnMediaDrive: the first lambda does the file work and fills the
    // result, the second passes it to the caller. The first captures copies and touches no form
    // state; keep it that way, since it belongs to the drive work and not to the window.
    void RecycleFile(const std::string& file, bool toRecycleBin,
                     std::function<void(const Recycled&)> then) override
    {
        // Shared by both lambdas, so the result lives until the second has delivered it, however
        // long the drive takes.
        auto recycled = std::make_shared<Recycled>();
        const std::string folder = std::filesystem::path(file).parent_path().string();
        m.OnMediaDrive(
            folder,
            [file, toRecycleBin, recycled] {
                // Noted before the attempt, because after a successful removal the file would be
                // gone in either case.
                recycled->missing = !ZQ_FileExists(file);
                // Cleared so that a leftover error from an earlier call is not reported as the
                // reason for this one.
                errno = 0;
                recycled->done = ZQ_RecycleFile(file, toRecycleBin, &recycled->trashedTo);
                if (!recycled->done) {
                    // Only a plain delete is explained through errno. If it failed without setting
                    // errno, EIO stands in, so the reason never reads as "Success".
                    recycled->why = toRecycleBin ? std::string("no trash can take it here")
                                                 : std::string(std::strerror(errno != 0 ? errno : EIO));
                    // Leaves the list of stayed companions empty, as the main file has not gone
                    // anywhere.
                    return;
                }
                // The file goes alone: which of its companions stay behind.
                for (const char* extension : {".jpg", ".dat", ".txt"}) {
                    std::error_code error;
                    // The extension is added to the whole file name and does not replace the old
                    // one: clip.mp4 is checked for clip.mp4.jpg, clip.mp4.dat and clip.mp4.txt.
                    const std::filesystem::path companion(file + extension);
                    // symlink_status does not follow links, so a dangling link still counts as a
                    // companion left behind. One whose status cannot be read is left out.
                    if (std::filesystem::symlink_status(companion, error).type() !=
                            std::filesystem::file_type::not_found &&
                        !error)
                        recycled->stayed.push_back(companion.filename().string());
                }
            },
            [recycled, then = std::move(then)] { then(*recycled); });
    }
    void LogOperation(const std::string& line) override { m.OperationsLog.WriteLine(line, true, true); }
    bool RunCustomToolFile(const std::string& toolFile, const std::string& file, int toolIndex) override
    {
        return m.RunCustomToolFile(Q(toolFile), Q(file), toolIndex);
    }
    void RunCommandLineAsTool(const std::string& program, const std::string& arguments, int showState,
                              const std::string& file) override
    {
        m.RunCommandLineAsTool(Q(program), Q(arguments), showState, Q(file));
    }
    void CameraPanTilt(int dx, int dy, bool relative) override { m.CameraPanTilt(dx, dy, relative); }
    void CameraZoom(int zoom, bool relative) override { m.CameraZoom(zoom, relative); }

private:
    TMainForm& m;
};

// Creates both panels hidden and adds them to the given layout. Must run before
// SetupOperatorButtons, which hands the inner frame to the bar as its row panel.
void TMainForm::BuildOperatorButtonPanels(QBoxLayout* layout)
{
    PanelOperatorButtons = new QWidget(TabSheetLiveVideo);
    PanelOperatorButtons->setObjectName(QStringLiteral("PanelOperatorButtons"));
    // Comes to 40 pixels. The 22 and the 4 are also the fallback button height and margin in
    // RebuildOperatorButtons.
    PanelOperatorButtons->setFixedHeight(2 * 4 + 22 + 4 + 6);
    auto* inner = new QFrame(PanelOperatorButtons);
    inner->setObjectName(QStringLiteral("PanelOperatorButtonsInner"));
    inner->setFrameShape(QFrame::StyledPanel);
    PanelOperatorButtonsInner = inner;
    PanelOperatorButtons->hide();

    PanelCameraControls = new QWidget(TabSheetLiveVideo);
    PanelCameraControls->setObjectName(QStringLiteral("PanelCameraControls"));
    auto* camera = new QHBoxLayout(PanelCameraControls);
    camera->setContentsMargins(0, 2, 0, 2);
    // Each row ties an object name and a caption to the click handler. The table order is the
    // order of the buttons from left to right.
    struct Entry {
        const char* name;
        const char* caption;
        void (TMainForm::*click)();
    };
    const Entry entries[] = {
        {"ButtonCameraControl", "Camera Control", &TMainForm::ButtonCamControl_ShowControls},
        {"ButtonCamControl_PanLeft", "Pan Left", &TMainForm::ButtonCamControl_PanLeftClick},
        {"ButtonCamControl_PanRight", "Pan Right", &TMainForm::ButtonCamControl_PanRightClick},
        {"ButtonCamControl_TiltUp", "Tilt Up", &TMainForm::ButtonCamControl_TiltUpClick},
        {"ButtonCamControl_TiltDown", "Tilt Down", &TMainForm::ButtonCamControl_TiltDownClick},
        {"ButtonCamControl_GoOrigin", "Origin", &TMainForm::ButtonCamControl_GoOriginClick},
        {"ButtonCamControl_ZoomIn", "Zoom In", &TMainForm::ButtonCamControl_ZoomInClick},
        {"ButtonCamControl_ZoomOut", "Zoom Out", &TMainForm::ButtonCamControl_ZoomOutClick},
        {"ButtonCamControl_Zoom100", "Zoom 100%", &TMainForm::ButtonCamControl_Zoom100Click},
    };
    // Together with the stretch after the loop, this keeps the buttons centred when the panel is
    // wider than they are.
    camera->addStretch(1);
    for (const Entry& e : entries) {
        auto* button = new QPushButton(QLatin1String(e.caption), PanelCameraControls);
        button->setObjectName(QLatin1String(e.name));
        // Clicking a camera button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, e.click);
        camera->addWidget(button);
    }
    camera->addStretch(1);
    PanelCameraControls->hide();

    // One watcher serves both panels, since a resize of either leads to the same layout call.
    auto* watcher = new ResizeWatcher(this, this);
    PanelOperatorButtons->installEventFilter(watcher);
    PanelCameraControls->installEventFilter(watcher);
    layout->addWidget(PanelOperatorButtons);
    layout->addWidget(PanelCameraControls);
}

// May be called again: the host, the runner, the hot key manager and the subject bar are created
// only if missing, while the operator bar's folders, font and hooks are set anew.
void TMainForm::SetupOperatorButtons()
{
    if (!ButtonHost) {
        ButtonHost = std::make_shared<TMainFormButtonHost>(*this);
        // The runner takes a reference to the host, so the host has to be created first and must
        // stay alive as long as the runner is used.
        ButtonActions = std::make_shared<TZqButtonActionRunner>(*ButtonHost);
    }
    OperatorButtons.SetImageFolders(ButtonImagesFolder, ConfigFolder);
    OperatorButtons.OwnerForm = nullptr;
    OperatorButtons.RowPanel = PanelOperatorButtonsInner;
    OperatorButtons.ButtonFont = OptionFontControl("ButtonButtonFontOperator");
    if (!OperatorButtons.HotKeys)
        OperatorButtons.CreateHotKeyManager();
    OperatorButtons.OnCheckVisibility = [this](const TFieldFile& line, bool& visible, bool& enabled) {
        CheckButtonVisibilityCallback(line, visible, enabled);
    };
    // Goes through TriggerButtonActionCallback, which runs the line and then refreshes both bars.
    OperatorButtons.OnTriggerAction = [this](const std::string& line, unsigned code, bool flag) {
        return TriggerButtonActionCallback(line, code, flag);
    };

    // The subject window's bar speaks the same language through the same hooks.
    if (OverlayForm && !OverlayForm->SubjectButtons()) {
        auto subject = std::make_unique<TZqSubjectButtonBar>();
        // Refers into the heap object, which stays in place when its unique_ptr is moved to the
        // overlay form below.
        TZqButtonVector& bar = subject->Bar;
        bar.SetImageFolders(ButtonImagesFolder, ConfigFolder);
        bar.ButtonFont = OptionFontControl("ButtonButtonFont");
        bar.CreateHotKeyManager();
        bar.OnCheckVisibility = [this](const TFieldFile& line, bool& visible, bool& enabled) {
            CheckOperatorButtonVisibility(line, visible, enabled);
        };
        bar.OnTriggerAction = [this](const std::string& line, unsigned code, bool flag) {
            const bool ran = ExecuteButtonAction(line, code, flag);
            // Same order as in TriggerButtonActionCallback: the line runs first, so the refresh
            // sees the state it left behind.
            RefreshOperatorButtons();
            return int(ran);
        };
        OverlayForm->SetSubjectButtons(std::move(subject));
    }
}

// Sizes, font and definition text are set before BuildButtons, so the new buttons are made from
// the current options. Does nothing until SetupOperatorButtons has supplied the row panel.
void TMainForm::RebuildOperatorButtons()
{
    if (!OperatorButtons.RowPanel)
        return;
    if (!OptionChecked("CheckBoxShowCustomOperatorButtons", false)) {
        // Switching the option off has to remove the buttons left from an earlier build, not just
        // skip the new one.
        ClearOperatorButtons();
        return;
    }
    OperatorButtons.ButtonFont = OptionFontControl("ButtonButtonFontOperator");
    OperatorButtons.DefaultWidth = OptionNumber("acNumberEditCustomButtonWidthOperator", 125);
    OperatorButtons.DefaultHeight = OptionNumber("acNumberEditCustomButtonHeightOperator", 22);
    OperatorButtons.Margin = OptionNumber("acNumberEditCustomButtonMarginOperator", 4);
    OperatorButtons.SetDefinitionText(OptionLines("MemoButtonConfigOperator").toStdString());
    OperatorButtons.BuildButtons();
    UpdateOperatorButtons();
}

void TMainForm::ClearOperatorButtons()
{
    OperatorButtons.DestroyButtons();
}

void TMainForm::LayoutOperatorButtons()
{
    OperatorButtons.ResizeContainer(PanelOperatorButtons);
}

// States come before layout, because a line that becomes visible or hidden changes what has to be
// arranged.
void TMainForm::UpdateOperatorButtons()
{
    OperatorButtons.UpdateButtonStates();
    LayoutOperatorButtons();
}

void TMainForm::RefreshOperatorButtons()
{
    if (OverlayForm)
        OverlayForm->UpdateButtonBar();
    UpdateOperatorButtons();
}

void TMainForm::PanelOperatorButtonsResize()
{
    // Resize events also arrive while the window is still being set up; those are ignored.
    if (!IsReadyNotLoading())
        return;
    LayoutOperatorButtons();
}

void TMainForm::CheckButtonVisibilityCallback(const TFieldFile& line, bool& visible, bool& enabled)
{
    CheckOperatorButtonVisibility(line, visible, enabled);
}

void TMainForm::CheckOperatorButtonVisibility(const TFieldFile& line, bool& visible, bool& enabled)
{
    // Without a runner, both flags keep the values the caller put in them.
    if (ButtonActions)
        ButtonActions->CheckButtonVisibility(line, visible, enabled);
}

int TMainForm::TriggerButtonActionCallback(const std::string& line, unsigned code, bool flag)
{
    const bool ran = ExecuteButtonAction(line, code, flag);
    // A line can change what either bar may offer.
    RefreshOperatorButtons();
    return int(ran);
}

// Only the text of the line decides what runs; the code and the flag are ignored. Returns false as
// long as SetupOperatorButtons has not created the runner.
bool TMainForm::ExecuteButtonAction(const std::string& line, unsigned, bool)
{
    return ButtonActions && ButtonActions->ExecuteButtonAction(line);
}

void TMainForm::RebuildSubjectButtonBar()
{
    if (!OverlayForm || !OverlayForm->SubjectButtons())
        return;
    // The overlay form hands out its bar through a base type, and the font belongs to the concrete
    // bar's inner vector, hence the cast. A bar of another type skips the font but still gets its
    // sizes and definitions.
    if (auto* subject = dynamic_cast<TZqSubjectButtonBar*>(OverlayForm->SubjectButtons()))
        subject->Bar.ButtonFont = OptionFontControl("ButtonButtonFont");
    // Sizes and definitions go in before RecreateButtons, which builds from them.
    SetSubjectButtonSize(OptionNumber("acNumberEditCustomButtonWidth", 170),
                         OptionNumber("acNumberEditCustomButtonHeight", 90),
                         OptionNumber("acNumberEditCustomButtonMargin", 12));
    OverlayForm->SetButtonDefinitions(OptionLines("MemoButtonConfig"));
    OverlayForm->RecreateButtons();
    // A rebuild registers every hot key; a hidden subject window keeps none.
    if (!SecondaryDisplayChecked())
        OverlayForm->SubjectButtons()->SuspendHotKeys();
}

// Turning the bar on restores its hot keys and lays the buttons out again. Turning it off only
// suspends the hot keys; the buttons stay built, so no rebuild is needed to bring them back.
void TMainForm::SetSubjectButtonsEnabled(bool on)
{
    if (!OverlayForm || !OverlayForm->SubjectButtons())
        return;
    if (on) {
        OverlayForm->SubjectButtons()->ResumeHotKeys();
        OverlayForm->LayoutButtons();
    } else {
        OverlayForm->SubjectButtons()->SuspendHotKeys();
    }
}
