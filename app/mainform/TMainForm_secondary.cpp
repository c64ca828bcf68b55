// The secondary display: the subject window on the chosen monitor, the video
// in its panel (the camera's second display, or the replay player), the
// mirrored texts and fonts, and the operator's window and pointer when both
// share a monitor.
#include "app/mainform/TMainForm.h"

#include "app/options/TOptionsForm.h"
#include "app/settings/TrsPropertyAdapters.h"
#include "app/settings/ZqColorPickCombo.h"
#include "app/settings/ZqFontButton.h"
#include "app/settings/ZqVclColor.h"
#include "app/subject/TMonitorList.h"
#include "app/subject/TReplayRange.h"
#include "app/subject/TSubjectPlacement.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqWidgetHelpers.h"
#include "platform/ZqWindowFocus.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/DualDisplay.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/VideoView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

using orvanta::capture::AspectMode;
using orvanta::capture::CaptureEngine;
using orvanta::capture::Deinterlacing;
using orvanta::capture::DualDisplay;
using orvanta::capture::VideoSourceKind;

namespace {

// Reads an options combo box by its object name at the moment of the call, so a changed option
// takes effect on the next update. The fallback covers an absent options form or combo box. A
// combo box that exists without a selection gives -1, not the fallback, so callers must cope with
// -1 as well.
int OptionIndex(const char* name, int fallback = -1)
{
    auto* combo = OptionsForm ? OptionsForm->Control<QComboBox>(QLatin1String(name)) : nullptr;
    return combo ? combo->currentIndex() : fallback;
}

QString OptionText(const char* name)
{
    auto* combo = OptionsForm ? OptionsForm->Control<QComboBox>(QLatin1String(name)) : nullptr;
    return combo ? combo->currentText() : QString();
}

// Works like OptionIndex for a spin box. The fallback is used while the options form or the spin
// box does not exist, so the placing code below still has a usable size or position.
int OptionNumber(const char* name, int fallback)
{
    auto* spin = OptionsForm ? OptionsForm->Control<QSpinBox>(QLatin1String(name)) : nullptr;
    return spin ? spin->value() : fallback;
}

// Moves widget into panel, filling it (through the panel's layout).
void PutInto(QWidget* widget, QWidget* panel)
{
    // The parent test makes repeated calls harmless, which matters because ReparentVideoWindows
    // calls this on every update. A null widget is normal too: the replay player has no video
    // widget until its engine has been made.
    if (!widget || !panel || widget->parentWidget() == panel)
        return;
    // A layout built with the panel as its parent is installed on it, so this happens once per
    // panel. addWidget then also reparents the widget, which takes it out of the panel it was in
    // before.
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(2, 2, 2, 2);
    }
    panel->layout()->addWidget(widget);
}

} // namespace

// ---- set-up and shut-down

void TMainForm::SetupSecondaryDisplay()
{
    // This inner panel is the home of the replay player's video widget whenever no replay is
    // running. The test on the pointer keeps a second call from building it twice.
    if (TabSheetSecondaryPlayer && !PanelVideoGrabberSecondaryPlayer) {
        PanelVideoGrabberSecondaryPlayer = new QWidget(TabSheetSecondaryPlayer);
        PanelVideoGrabberSecondaryPlayer->setObjectName(QStringLiteral("PanelVideoGrabberSecondaryPlayer"));
        auto* layout = new QVBoxLayout(TabSheetSecondaryPlayer);
        layout->addWidget(PanelVideoGrabberSecondaryPlayer);
    }
    // Qt::UniqueConnection works with member function pointers such as these, and keeps a repeated
    // set-up from running a handler twice for one change.
    connect(CheckBoxShowSecondaryDisplay, &QCheckBox::toggled, this,
            &TMainForm::CheckBoxShowSecondaryDisplayClick, Qt::UniqueConnection);
    connect(ComboBoxSecondaryMonitorId, &QComboBox::currentIndexChanged, this,
            &TMainForm::ComboBoxSecondaryPositionChange, Qt::UniqueConnection);
    connect(ComboBoxTextOverlayProject, &QComboBox::editTextChanged, this,
            &TMainForm::ComboBoxTextOverlayChange, Qt::UniqueConnection);
    connect(PageControlMain, &QTabWidget::currentChanged, this, [this] {
        if (PageControlMain->currentWidget() == TabSheetSecondaryVideo)
            TabSheetSecondaryVideoShow();
    });
    // Monitors come and go while the program runs; the list follows them.
    // A subject window whose monitor went away hides, and comes back with it.
    connect(qApp, &QGuiApplication::screenAdded, this, &TMainForm::MonitorsChanged);
    connect(qApp, &QGuiApplication::screenRemoved, this, &TMainForm::MonitorsChanged);
    // The picture's size is known from the camera's first frame on; a display
    // switched on before that (at start-up) gets its video panel placed then.
    if (VideoGrabber)
        connect(VideoGrabber, &CaptureEngine::previewStarted, this, [this] { PlaceSubjectVideoWindow(); });

    if (OverlayForm) {
        // Unticking the check box runs the normal switch-off through its toggled signal. On a
        // monitor of its own the subject window ignores Esc, so a key pressed there does not end
        // the display.
        OverlayForm->OnEscape = [this] {
            if (SubjectWindowIsOnMainMonitor())
                CheckBoxShowSecondaryDisplay->setChecked(false);
        };
        // The video panel's size and position are computed from the subject window's size, so each
        // resize needs them computed again.
        OverlayForm->OnResized = [this] { PlaceSubjectVideoWindow(); };
        OverlayForm->RecordingControlsOption = [this] {
            return OptionChecked("CheckBox_Option_ShowRecordingControls", false);
        };
        // The casts give the three labels one common element type, which the braced list needs for
        // the loop.
        for (QWidget* label : {static_cast<QWidget*>(OverlayForm->LabelTextTop),
                               static_cast<QWidget*>(OverlayForm->LabelTextBottom),
                               static_cast<QWidget*>(OverlayForm->LabelGiantTimer)})
            ZQ_MakeFontAntialiased(label);
    }
    if (QuantityForm) {
        QuantityForm->FallbackParent = this;
        QuantityForm->PlayClickSound = [this] { PlayClickSound(); };
    }
}

// The replay ends first, and with false: true would run UpdateSecondaryDisplay, which could show
// the subject window again in the middle of the shutdown.
void TMainForm::ShutdownSecondaryDisplay()
{
    EndSecondaryPreview(false);
    if (OverlayForm)
        OverlayForm->hide();
    // The camera's second display must not die with the subject window.
    if (VideoGrabber) {
        // Hidden before it leaves the panel, because a view without a parent is a window of its
        // own and would otherwise appear on the desktop.
        VideoGrabber->dualDisplay()->setVisible(false);
        VideoGrabber->dualDisplay()->embedInto(nullptr);
    }
    ShowMouseCursor(true);
}

// Makes the replay engine on first use and returns the same one afterwards. Code that must not
// create it tests VideoGrabberSecondaryPlayer for null instead, which means that no replay has
// been asked for yet. The factory, when set, supplies another engine in place of the GStreamer
// one.
CaptureEngine* TMainForm::SecondaryPlayer()
{
    if (!VideoGrabberSecondaryPlayer) {
        VideoGrabberSecondaryPlayer = SecondaryPlayerFactory ? SecondaryPlayerFactory(this)
                                                             : new orvanta::capture::GstCaptureEngine(this);
        connect(VideoGrabberSecondaryPlayer, &CaptureEngine::playerEnded, this,
                &TMainForm::VideoGrabberSecondaryPlayerPlayerEndOfStream);
        PutInto(VideoGrabberSecondaryPlayer->videoWidget(), PanelVideoGrabberSecondaryPlayer);
    }
    return VideoGrabberSecondaryPlayer;
}

// ---- handlers

void TMainForm::CheckBoxShowSecondaryDisplayClick()
{
    if (!IsReadyNotLoading())
        return;
    if (IsSecondaryDisplayShown())
        ChooseSubjectMonitorIfNone();
    // The preview first, so the display has video; then again for the rule.
    ConnectOrDisconnectToVideoAsNeeded();
    UpdateSecondaryDisplay();
    ConnectOrDisconnectToVideoAsNeeded();
}

// FillMonitorList blocks the combo box's signals, so refilling does not place anything by itself.
// A shown display therefore needs the explicit update here, which hides the subject window when
// its monitor is gone and shows it when the monitor is back.
void TMainForm::MonitorsChanged()
{
    FillMonitorList();
    if (IsReadyNotLoading() && IsSecondaryDisplayShown())
        UpdateSecondaryDisplay();
}

void TMainForm::ComboBoxSecondaryPositionChange()
{
    if (!IsReadyNotLoading())
        return;
    PlaceSecondaryDisplay();
}

void TMainForm::TabSheetSecondaryVideoShow()
{
    if (!IsReadyNotLoadingShown())
        return;
    // The list is filled before a monitor is chosen, since ChooseSubjectMonitorIfNone can select a
    // row only if it exists.
    FillMonitorList();
    ChooseSubjectMonitorIfNone();
    ConnectOrDisconnectToVideoAsNeeded();
}

void TMainForm::VideoGrabberKeyPress(int videoWindow, int key)
{
    // The same rule as OverlayForm->OnEscape, for when the video view has the keyboard instead of
    // the subject window. The signal is connected in ReparentVideoWindows.
    if (videoWindow != 1 || key != Qt::Key_Escape)
        return;
    if (SubjectWindowIsOnMainMonitor())
        CheckBoxShowSecondaryDisplay->setChecked(false);
}

void TMainForm::VideoGrabberSecondaryPlayerPlayerEndOfStream(bool)
{
    // The end of the clip or a player error: either way the replay is over.
    EndSecondaryPreview(true);
}

void TMainForm::ComboBoxTextOverlayChange()
{
    if (!IsReadyNotLoading())
        return;
    RefreshOverlayTexts();
}

// ---- state

void TMainForm::ToggleSecondaryDisplay()
{
    // Goes through the check box, so the toggled handler does the work and the box cannot disagree
    // with the display.
    CheckBoxShowSecondaryDisplay->setChecked(!CheckBoxShowSecondaryDisplay->isChecked());
}

// The check box itself holds the on/off state; there is no separate flag to keep in step. Before
// the box exists the display counts as off.
bool TMainForm::IsSecondaryDisplayShown() const
{
    return CheckBoxShowSecondaryDisplay && CheckBoxShowSecondaryDisplay->isChecked();
}

bool TMainForm::SecondaryDisplayChecked() const
{
    return IsSecondaryDisplayShown();
}

// Stricter than IsSecondaryDisplayShown: resize mode 4 shows the texts alone, so the display is on
// but has no video. Without an options form OptionIndex gives -1, which counts as a display with
// video.
bool TMainForm::IsSecondaryDisplayActive() const
{
    return IsSecondaryDisplayShown() && OptionIndex("ComboBoxResizeSecondaryVideo") != 4;
}

// The two numbers can be compared because the list keeps one row per screen in screen order,
// hidden rows included: row 1 is screen 1.
bool TMainForm::SubjectMonitorIsMainMonitor() const
{
    return ComboBoxSecondaryMonitorId->currentIndex() == Platform.screens->monitorOf(this);
}

// Looks for the wanted monitor in three places: the selection, the index stored with the combo
// box, and the last remembered choice. With two monitors attached and a stored index of 2, the
// selection is -1 and the answer is 2, so the wish survives until that monitor appears. A negative
// result means nobody has chosen.
int TMainForm::WantedSubjectMonitor() const
{
    const int chosen = ComboBoxSecondaryMonitorId->currentIndex();
    if (chosen >= 0)
        return chosen;
    // The settings asked for a monitor that was not in the list.
    if (const auto stored = ZQ_StoredItemIndex(ComboBoxSecondaryMonitorId))
        return *stored;
    return SubjectMonitorWanted;
}

void TMainForm::ChooseSubjectMonitorIfNone()
{
    // Only once the window manager has put the main window somewhere is its
    // monitor known; the list stays without a choice until the display is
    // switched on or its page is looked at.
    if (WantedSubjectMonitor() >= 0)
        return;
    const int first = TMonitorList::FirstChoice(Platform.screens->count(), Platform.screens->monitorOf(this));
    if (first < 0)
        return;
    // Remembered even if the list is still too short to select the row, so that a later
    // FillMonitorList can. The signals are blocked because the callers do their own update
    // afterwards.
    SubjectMonitorWanted = first;
    const QSignalBlocker block(ComboBoxSecondaryMonitorId);
    if (first < ComboBoxSecondaryMonitorId->count())
        ComboBoxSecondaryMonitorId->setCurrentIndex(first);
}

// The visibility test is needed here: for a hidden window SubjectWindowIsOnMainMonitor answers
// from the chosen monitor, and a hidden window covers nothing.
bool TMainForm::SubjectWindowCoversMainWindow() const
{
    return OverlayForm && OverlayForm->isVisible() && SubjectWindowIsOnMainMonitor();
}

void TMainForm::GiveSubjectWindowTheKeyboard()
{
    // On a monitor of its own it leaves the operator's keys (F1, the strip's)
    // where they are; over the operator's window it is what they look at, so
    // Esc must reach it. Before the main window is first shown its monitor is
    // not known yet: its first activation decides.
    SubjectKeyboardAwaitsMainWindow = !FormShownOnce;
    if (FormShownOnce && SubjectWindowCoversMainWindow())
        ZQ_TakeKeyboardFocus(OverlayForm);
}

// Completes what GiveSubjectWindowTheKeyboard put off. The flag stays set until the main window is
// really active, and is cleared before the focus moves, so later activations do not take the
// keyboard away from the operator again.
void TMainForm::MainWindowFirstActivated()
{
    if (!SubjectKeyboardAwaitsMainWindow || !isActiveWindow())
        return;
    SubjectKeyboardAwaitsMainWindow = false;
    if (SubjectWindowCoversMainWindow())
        ZQ_TakeKeyboardFocus(OverlayForm);
}

// A visible window is asked where it is, because in test mode it has a frame and can be dragged
// away from the chosen monitor. While it is hidden, the chosen monitor answers instead.
bool TMainForm::SubjectWindowIsOnMainMonitor() const
{
    // The older method's video window sits inside the subject window too.
    if (!OverlayForm || !OverlayForm->isVisible())
        return SubjectMonitorIsMainMonitor();
    return Platform.screens->monitorOf(OverlayForm) == Platform.screens->monitorOf(this);
}

// ---- monitors and placing

void TMainForm::FillMonitorList()
{
    const QList<QRect> screens = Platform.screens->geometries();
    const int count = static_cast<int>(screens.size());
    // Must be read before the list is cleared, because clear() drops the selection to -1. With
    // monitor 1 chosen, 1 is kept here and selected again at the end of the block.
    SubjectMonitorWanted = WantedSubjectMonitor();
    {
        // Without the blocker, clearing and refilling would run ComboBoxSecondaryPositionChange on
        // a half-filled list and move or hide the subject window each time.
        const QSignalBlocker block(ComboBoxSecondaryMonitorId);
        ComboBoxSecondaryMonitorId->clear();
        const QList<TMonitorList::Row> rows =
            TMonitorList::Rows(count, screens, Platform.screens->monitorOf(this),
                               OptionChecked("CheckBoxAllowSecondaryOnPrimary", false), SubjectMonitorWanted);
        // Either cast gives null if the combo box uses another kind of model or view. The row then
        // merely stays visible or enabled.
        auto* model = qobject_cast<QStandardItemModel*>(ComboBoxSecondaryMonitorId->model());
        auto* view = qobject_cast<QListView*>(ComboBoxSecondaryMonitorId->view());
        for (int i = 0; i < rows.size(); ++i) {
            ComboBoxSecondaryMonitorId->addItem(rows.at(i).text);
            if (rows.at(i).shown)
                continue;
            // Rows that may not be chosen are hidden rather than left out, so that a row's index
            // stays equal to its screen number. Disabling them as well keeps the arrow keys and
            // the mouse wheel from selecting a row the popup does not show.
            if (QStandardItem* item = model ? model->item(i) : nullptr)
                item->setEnabled(false);
            if (view)
                view->setRowHidden(i, true);
        }
        // A chosen monitor that is not there stays chosen, marked as not
        // connected (the window stays hidden, never on the operator's own
        // monitor); it shows again when the monitor comes back.
        ComboBoxSecondaryMonitorId->setCurrentIndex(SubjectMonitorWanted < rows.size() ? SubjectMonitorWanted
                                                                                       : -1);
    }
    // Called here because the blocked signals kept PlaceSecondaryDisplay, which also makes this
    // check, from running.
    AvoidFullScreenOnMainMonitor();
}

// Switches the display off and moves the choice elsewhere when it points at the operator's
// monitor. Choice 2 becomes 0, choice 0 becomes 1 if there is a second monitor, and with a single
// monitor the choice stays. The box is unticked first, so the change of choice does not place a
// display that is still on.
void TMainForm::AvoidSecondaryOnMainMonitor()
{
    if (!SubjectMonitorIsMainMonitor())
        return;
    CheckBoxShowSecondaryDisplay->setChecked(false);
    const int chosen = ComboBoxSecondaryMonitorId->currentIndex();
    if (chosen > 0)
        ComboBoxSecondaryMonitorId->setCurrentIndex(0);
    else if (Platform.screens->count() > 1)
        ComboBoxSecondaryMonitorId->setCurrentIndex(1);
}

// Applies a new monitor choice to the camera's second display and to the subject window. Unlike
// UpdateSecondaryDisplay it does not end a running replay, so the window can change monitors
// during one.
void TMainForm::PlaceSecondaryDisplay()
{
    ApplySecondaryAspect();
    if (VideoGrabber) {
        DualDisplay* dual = VideoGrabber->dualDisplay();
        const int i = ComboBoxSecondaryMonitorId->currentIndex();
        // The index may point at the row of a monitor that is not connected. The second display
        // then falls back to a window of its own size and keeps its former monitor number.
        if (i >= 0 && i < Platform.screens->count()) {
            dual->setMonitor(i);
            dual->setFullScreen(SecondaryFullScreen);
            dual->setAutoSize(false);
        } else {
            dual->setFullScreen(false);
            dual->setAutoSize(true);
        }
    }
    AvoidFullScreenOnMainMonitor();
    // Visibility and monitor are noted before PlaceSubjectWindow moves the window; the comparison
    // further down needs the old values to tell a real change of monitor from a repeated placing.
    const bool wasShown = OverlayForm && OverlayForm->isVisible();
    const int wasOn = wasShown ? Platform.screens->monitorOf(OverlayForm) : -1;
    const bool placed = PlaceSubjectWindow();
    // A monitor chosen again (or gone) shows (or hides) the subject window.
    if (OverlayForm && IsSecondaryDisplayShown() && OptionChecked("CheckBoxShowTextOverlays", true) &&
        placed != OverlayForm->isVisible())
        ShowSubjectWindow(true);
    // Moved over the operator's own window while shown, it covers that: the
    // keyboard goes with it, as when it is shown there; moved off it, the
    // keyboard comes back to the operator's window.
    if (wasShown && OverlayForm->isVisible() && Platform.screens->monitorOf(OverlayForm) != wasOn) {
        if (SubjectWindowIsOnMainMonitor())
            ZQ_TakeKeyboardFocus(OverlayForm);
        else if (OverlayForm->isActiveWindow())
            ZQ_TakeKeyboardFocus(this);
    }
    UpdateMainFormForSecondary();
}

// Translates the resize option into an aspect mode and gives it to both the camera's second
// display and the replay player, so a replay is shaped like the live picture. A missing combo box
// counts as mode 1. Mode 4 and unknown values, including -1 for no selection, leave the aspect as
// it was.
void TMainForm::ApplySecondaryAspect()
{
    const int mode = OptionIndex("ComboBoxResizeSecondaryVideo", 1);
    AspectMode aspect = AspectMode::NoResize;
    switch (mode) {
    case 0:
        aspect = AspectMode::Box;
        break;
    case 1:
        // The panel has the picture's own size, or less where the room above
        // the subject's buttons is smaller: then the picture shrinks with it
        // instead of being cut.
        aspect = AspectMode::Box;
        break;
    case 2:
        aspect = AspectMode::Stretch;
        break;
    case 3:
        aspect = AspectMode::PanScan;
        break;
    case 4:
        // No video: only the texts. The panel stays hidden (UpdateOverlayColours).
        if (VideoGrabber && OptionChecked("CheckBoxSubjectMonitorTransparentDual", false))
            VideoGrabber->dualDisplay()->setVisible(false);
        return;
    default:
        OperationsLog.WriteStampLine("SetSecondaryMonitorAspect unknown");
        return;
    }
    if (VideoGrabber)
        VideoGrabber->dualDisplay()->setAspectMode(aspect);
    if (VideoGrabberSecondaryPlayer)
        VideoGrabberSecondaryPlayer->setDisplayAspectRatio(aspect);
}

// A full-screen second display on the operator's monitor would cover the main window, so it is
// turned back into an auto-sized one unless the option allows it. Nothing changes while the
// display is off, which is why PlaceSecondaryDisplay and FillMonitorList both call this again.
void TMainForm::AvoidFullScreenOnMainMonitor()
{
    if (!VideoGrabber || OptionChecked("CheckBoxAllowSecondaryOnPrimary", false))
        return;
    DualDisplay* dual = VideoGrabber->dualDisplay();
    if (dual->monitor() == Platform.screens->monitorOf(this) && dual->isFullScreen() &&
        IsSecondaryDisplayShown()) {
        dual->setFullScreen(false);
        dual->setAutoSize(true);
    }
}

// The argument is a request: placing can turn it into false when the monitor is missing, and
// everything below then follows the hiding path. Callers that need the outcome must look at
// OverlayForm->isVisible().
void TMainForm::ShowSubjectWindow(bool show)
{
    if (!OverlayForm)
        return;
    // Without its monitor the window would land over the operator's.
    if (show)
        show = PlaceSubjectWindow();
    RefreshOverlayTexts();
    // The buttons' hot keys follow the window, so that a hidden bar does not react to keys the
    // operator presses.
    if (TOverlayButtonBar* bar = OverlayForm->SubjectButtons()) {
        if (show)
            bar->ResumeHotKeys();
        else
            bar->SuspendHotKeys();
    }
    // Both states are read before setVisible, since a window that has just been hidden no longer
    // counts as active. Without hadKeyboard the focus could not be handed back to the main window.
    const bool wasVisible = OverlayForm->isVisible();
    const bool hadKeyboard = wasVisible && OverlayForm->isActiveWindow();
    OverlayForm->setVisible(show);
    // A window that stays up keeps out of the operator's way.
    if (show && !wasVisible)
        GiveSubjectWindowTheKeyboard();
    else if (!show && hadKeyboard)
        ZQ_TakeKeyboardFocus(this);
    // Comes last because the timer position depends on whether the subject window is now visible.
    UpdateSecondaryTimerPosition();
}

// Puts the subject window on the chosen monitor, full size and frameless, or as a framed window in
// test mode. It does not show a window that was hidden; it brings back one that it had to hide on
// the way. False means there is no monitor or no window, and ShowSubjectWindow then keeps the
// window hidden.
bool TMainForm::PlaceSubjectWindow()
{
    if (!OverlayForm)
        return false;
    const QList<QRect> screens = Platform.screens->geometries();
    const int chosen = ComboBoxSecondaryMonitorId->currentIndex();
    const int i = TSubjectPlacement::ChosenMonitor(chosen, static_cast<int>(screens.size()));
    if (i < 0) {
        // While the display is off a missing monitor is no problem, so an earlier message is
        // withdrawn instead of a new one being set.
        if (!IsSecondaryDisplayShown()) {
            EndStatusState(ZqStatusLine::State::SubjectMonitorMissing);
            return false;
        }
        // The selection alone would not do for the message, because it can be -1 while a monitor
        // is still wanted. Indexes start at 0 and the message counts from 1: wanted index 1 reads
        // "Monitor #2".
        const int wanted = WantedSubjectMonitor();
        SetStateStatusText(ZqStatusLine::State::SubjectMonitorMissing,
                           wanted >= 0
                               ? QStringLiteral("Monitor #%1 for the subject window is not connected; "
                                                "the subject window stays hidden.")
                                     .arg(wanted + 1)
                               : QStringLiteral("No monitor is chosen for the subject window; "
                                                "the subject window stays hidden."));
        return false;
    }
    EndStatusState(ZqStatusLine::State::SubjectMonitorMissing);
    const QRect monitor = screens.at(i);
    const bool testMode = OptionIndex("ComboBoxSubjectOverlayFormMode", 0) == 1;
    // Taken before the window may be hidden below, so that the check at the end brings it back
    // after that case as well as after a change of frame.
    const bool wasVisible = OverlayForm->isVisible();
    const bool frameless = OverlayForm->windowFlags().testFlag(Qt::FramelessWindowHint);
    QScreen* screen = Platform.screens->screen(i);
    // A null screen counts as the right one, because there is nothing to move the window to; the
    // geometry alone then places it.
    const bool onScreen = !screen || OverlayForm->screen() == screen;
    // Onto another X screen the window is made anew, and a window that Qt
    // still counts as shown would not come back: it is hidden first.
    if (wasVisible && !onScreen && screen && !screen->virtualSiblings().contains(OverlayForm->screen()))
        OverlayForm->hide();
    if (!testMode) {
        // This way out makes repeated calls cheap and keeps a window that is already in place from
        // being touched, so a running picture is not disturbed. Test mode has no such shortcut and
        // applies its size on each call.
        if (frameless && onScreen && TSubjectPlacement::IsPlaced(OverlayForm->geometry(), monitor))
            return true;
        if (!frameless)
            OverlayForm->setWindowFlag(Qt::FramelessWindowHint, true);
        if (screen)
            OverlayForm->setScreen(screen);
        // Maximized or full-screen state is cleared before the geometry is set, because the window
        // manager may ignore a geometry given to a window in such a state.
        OverlayForm->setWindowState(Qt::WindowNoState);
        OverlayForm->setGeometry(monitor);
    } else {
        if (frameless)
            OverlayForm->setWindowFlag(Qt::FramelessWindowHint, false);
        if (screen)
            OverlayForm->setScreen(screen);
        OverlayForm->setWindowState(Qt::WindowNoState);
        // The window's current geometry is passed along with the monitor and the forced size,
        // which is 1024 by 768 unless the options say otherwise.
        OverlayForm->setGeometry(TSubjectPlacement::TestModeWindow(
            OverlayForm->geometry(), monitor,
            QSize(OptionNumber("acNumberEditSubjectFormForceWidth", 1024),
                  OptionNumber("acNumberEditSubjectFormForceHeight", 768))));
    }
    // Changing the frame hides a window; it comes back where it was.
    if (wasVisible && !OverlayForm->isVisible())
        OverlayForm->show();
    return true;
}

// Computes the video panel's geometry from the picture's size, the size and position options, and
// the space above the subject's buttons. The older method is skipped because ForceDualDisplayOnTop
// stretches the panel over the whole window, and the two would fight over it.
void TMainForm::PlaceSubjectVideoWindow()
{
    if (!OverlayForm || !IsSecondaryDisplayShown() ||
        OptionChecked("CheckBoxSubjectMonitorTransparentDual", false))
        return;
    // During a replay the clip's size counts, not the camera's. Before the first frame the size
    // may be unknown; if no valid panel size comes out of it, the panel keeps its present size and
    // is placed again on previewStarted.
    CaptureEngine* source = OperatorPreviewActive ? VideoGrabberSecondaryPlayer : VideoGrabber;
    const QSize sourceSize = source ? source->videoSize() : QSize();
    QSize panel =
        TSubjectPlacement::VideoPanelSize(OptionIndex("ComboBoxSubjectOverlayWinSizeMode", 0), sourceSize,
                                          QSize(OptionNumber("acNumberEditSubjectVideoForceWidth", 320),
                                                OptionNumber("acNumberEditSubjectVideoForceHeight", 240)));
    if (!panel.isValid())
        panel = OverlayForm->VidPanel->size();
    // Never larger than the window, never under the subject's buttons.
    const QWidget* bar = OverlayForm->PanelInnerButtons;
    // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while
    // the subject window is not yet shown, and the panel would then run under the buttons. With
    // the bar at y = 700, the room is 700 less the gap.
    const int room = bar->isHidden() ? OverlayForm->height() : bar->y() - TSubjectPlacement::VideoBarGap;
    OverlayForm->VidPanel->setGeometry(TSubjectPlacement::FitVideoPanel(
        OptionIndex("ComboBoxSubjectOverlayWinPosMode", 0), OverlayForm->size(), room, panel,
        QPoint(OptionNumber("acNumberEditSubjectVideoForceX", 10),
               OptionNumber("acNumberEditSubjectVideoForceY", 10))));
}

// Moves the two video views to where the current state wants them: into the subject window's panel
// while the display is on with the normal method, otherwise back to their homes. It is called on
// every update, so each move is skipped when the view is already in place.
void TMainForm::ReparentVideoWindows()
{
    if (!OverlayForm)
        return;
    const bool older = OptionChecked("CheckBoxSubjectMonitorTransparentDual", false);
    QWidget* player = VideoGrabberSecondaryPlayer ? VideoGrabberSecondaryPlayer->videoWidget() : nullptr;
    if (!IsSecondaryDisplayShown() || older) {
        // Home again: the camera's second display as its own (hidden) window
        // unless the older method keeps it in the panel, the player on its page.
        if (VideoGrabber && !older && VideoGrabber->dualDisplay()->hasView() &&
            VideoGrabber->dualDisplay()->view()->parentWidget()) {
            VideoGrabber->dualDisplay()->setVisible(false);
            VideoGrabber->dualDisplay()->embedInto(nullptr);
        }
        PutInto(player, PanelVideoGrabberSecondaryPlayer);
        return;
    }
    if (VideoGrabber) {
        DualDisplay* dual = VideoGrabber->dualDisplay();
        // This runs on each update while the display is on; without the unique connection one Esc
        // would call the handler several times.
        connect(VideoGrabber, &CaptureEngine::keyPressed, this, &TMainForm::VideoGrabberKeyPress,
                Qt::UniqueConnection);
        if (!dual->hasView() || dual->view()->parentWidget() != OverlayForm->VidPanel)
            dual->embedInto(OverlayForm->VidPanel);
        // During a replay the camera's picture stays out of sight.
        dual->setVisible(!OperatorPreviewActive);
    }
    if (OperatorPreviewActive) {
        PutInto(player, OverlayForm->VidPanel);
        // The camera's view shares the panel, so the player is raised above it.
        if (player)
            player->raise();
    } else {
        PutInto(player, PanelVideoGrabberSecondaryPlayer);
    }
}

// Brings the video, the subject window, the option buttons and the main window in line with the
// check box and the options. It can be called repeatedly and ends any replay first.
void TMainForm::UpdateSecondaryDisplay()
{
    const bool shown = IsSecondaryDisplayShown();
    // Passes false because true would call this method again. When EndSecondaryPreview(true) is
    // the caller, the replay flag is already cleared and this call returns at once.
    EndSecondaryPreview(false);
    const bool older = OptionChecked("CheckBoxSubjectMonitorTransparentDual", false);
    if (older) {
        if (VideoGrabber) {
            DualDisplay* dual = VideoGrabber->dualDisplay();
            if (IsSecondaryDisplayActive()) {
                dual->setVisible(true);
                dual->setActive(true);
            } else {
                dual->setVisible(false);
            }
        }
    } else {
        PlaceSubjectVideoWindow();
        ReparentVideoWindows();
    }
    if (OptionsForm)
        OptionsForm->EnableSubjectButtons(shown);
    // Switched off, a missing monitor no longer matters.
    if (!shown)
        EndStatusState(ZqStatusLine::State::SubjectMonitorMissing);
    // The text overlay option decides about the whole subject window, not just its labels: with it
    // off the window stays hidden even while the display is on.
    ShowSubjectWindow(shown && OptionChecked("CheckBoxShowTextOverlays", true));
    UpdateOverlayColours(false);
    // Both calls concern the older method: ForceDualDisplayOnTop returns at once without it, and
    // ReparentVideoWindows has already run above for the normal one. Here it brings the player
    // back to its page when the display goes off.
    if (shown)
        ForceDualDisplayOnTop();
    else if (older)
        ReparentVideoWindows();
    UpdateMainFormForSecondary();
}

// With a shared monitor and the cursor option on, the operator's window and the pointer give way
// to the subject window; once the display is off, both come back.
void TMainForm::UpdateMainFormForSecondary()
{
    if (IsSecondaryDisplayShown()) {
        if (OptionChecked("CheckBoxHideMouseCursor", false) && SubjectMonitorIsMainMonitor()) {
            if (VideoGrabber && OptionChecked("CheckBoxSubjectMonitorTransparentDual", false))
                VideoGrabber->setDisplayVisible(false);
            if (isVisible()) {
                // Records that the window was hidden here, so that switching the display off does
                // not show a main window that was hidden for another reason.
                MainHiddenForSecondary = true;
                hide();
            }
            ShowMouseCursor(false);
        }
        return;
    }
    // The operator gets the window back that was hidden for the shared monitor.
    if (MainHiddenForSecondary) {
        MainHiddenForSecondary = false;
        // During an exit the main window stays hidden instead of flashing up once more.
        if (!ExitRequested)
            show();
    }
    if (VideoGrabber)
        VideoGrabber->setDisplayVisible(true);
    ShowMouseCursor(true);
}

void TMainForm::ShowMouseCursor(bool show)
{
    // Qt keeps override cursors on a stack, and each set needs its own restore. Two hides followed
    // by one show would leave the pointer blank, so the flag lets just real changes through.
    if (show == MouseCursorShown)
        return;
    MouseCursorShown = show;
    if (show)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

// ---- colours, texts and fonts

void TMainForm::UpdateOverlayColours(bool hideVideo)
{
    if (!OverlayForm)
        return;
    int32_t colour = ZqVclColor::clWhite;
    if (auto* pick = OptionsForm ? OptionsForm->Control<ZqColorPickCombo>(
                                       QStringLiteral("ColorPickComboSubjectBackground"))
                                 : nullptr)
        colour = pick->ActiveColor();
    OverlayForm->SetBackgroundColour(ZQ_TColorToQColor(colour));
    // "No Video Preview" shows the texts alone.
    const bool noVideo = OptionIndex("ComboBoxResizeSecondaryVideo", 1) == 4 && !OperatorPreviewActive;
    // A replay shows its video even in mode 4, because noVideo is false while
    // OperatorPreviewActive is set. hideVideo wins over both and covers the time a clip is
    // loading.
    OverlayForm->VidPanel->setVisible(!hideVideo && !noVideo);
    // The buttons are laid out after the panel's visibility has changed.
    OverlayForm->LayoutButtons();
}

// Hides the picture while the subject window and its texts stay. With the older method the second
// display has to be hidden too, but it is kept active.
void TMainForm::HideSubjectVideo()
{
    if (VideoGrabber && OptionChecked("CheckBoxSubjectMonitorTransparentDual", false)) {
        VideoGrabber->dualDisplay()->setVisible(false);
        VideoGrabber->dualDisplay()->setActive(true);
    }
    UpdateOverlayColours(true);
}

void TMainForm::UpdateTransparentDual()
{
    // With the normal method the camera's second display lives in the
    // subject window's panel, whose visibility UpdateOverlayColours rules.
    if (!VideoGrabber || !OptionChecked("CheckBoxSubjectMonitorTransparentDual", false))
        return;
    VideoGrabber->dualDisplay()->setVisible(IsSecondaryDisplayActive());
    VideoGrabber->dualDisplay()->setActive(true);
}

// For the older method: shows the camera's second display and then embeds it over the whole
// subject window. The order matters, since the display is taken out of full screen and shown
// before its window is looked for.
void TMainForm::ForceDualDisplayOnTop()
{
    if (!VideoGrabber || !OverlayForm || !OptionChecked("CheckBoxSubjectMonitorTransparentDual", false))
        return;
    DualDisplay* dual = VideoGrabber->dualDisplay();
    dual->setFullScreen(false);
    dual->setStayOnTop(true);
    dual->setEmbedded(true);
    dual->setVisible(true);
    OperationsLog.WriteStampLine("ok trying ForceDualDisplayOnTop");
    // Lets pending window events run, so that a display just made visible can have its window when
    // it is asked for below. Other handlers can run here as well.
    QApplication::processEvents();
    if (VideoGrabber->dualDisplayWindow()) {
        OperationsLog.WriteStampLine("forceontop");
        // The older method shows the video over the whole subject window.
        OverlayForm->VidPanel->setGeometry(OverlayForm->rect());
        dual->embedInto(OverlayForm->VidPanel);
        QApplication::processEvents();
    } else {
        OperationsLog.WriteStampLine("0 so not set on top.");
    }
}

// Takes the texts from the options again and hides the giant timer, so any other message put into
// these labels is replaced. EndSecondaryPreview relies on this after a replay.
void TMainForm::RefreshOverlayTexts()
{
    if (!OverlayForm)
        return;
    OverlayForm->SetTopMessage(OptionText("ComboBoxTextOverlayTop"));
    OverlayForm->SetBottomMessage(OptionText("ComboBoxTextOverlayBottom"));
    OverlayForm->ShowGiantTimer(false);
}

void TMainForm::ApplyOverlayFonts()
{
    if (!OverlayForm || !OptionsForm)
        return;
    const std::pair<QLabel*, const char*> pairs[] = {
        {OverlayForm->LabelTextTop, "ButtonTextOverlayTopFont"},
        {OverlayForm->LabelTextBottom, "ButtonTextOverlayBottomFont"},
        {OverlayForm->LabelGiantTimer, "ButtonTextOverlayGiantTimerFont"},
    };
    for (const auto& [label, name] : pairs) {
        auto* button = OptionsForm->Control<ZqFontButton>(QLatin1String(name));
        if (!button)
            continue;
        // The button shows itself in a readable size; the setting is its record.
        QLabel setting;
        // A temporary label carries font and colour together, as ZQ_AssignFontIfDifferent compares
        // label with label. An invalid colour leaves the label's default palette in place.
        setting.setFont(button->SettingFont());
        const QColor colour = button->SettingColor();
        if (colour.isValid()) {
            QPalette palette = setting.palette();
            palette.setColor(setting.foregroundRole(), colour);
            setting.setPalette(palette);
        }
        // The smoothing from set-up is applied again when a font was really replaced, since the
        // new font brings its own rendering settings.
        if (ZQ_AssignFontIfDifferent(label, &setting))
            ZQ_MakeFontAntialiased(label);
    }
}

void TMainForm::UpdateSecondaryTimerPosition()
{
    // 0 while the subject window is not visible. Otherwise it is the option's index, with 1 for a
    // missing combo box; the maximum turns -1, no selection, into 0.
    SecondaryTimerPosition = OverlayForm && OverlayForm->isVisible()
                                 ? std::max(0, OptionIndex("ComboBoxShowTimerSecondaryPosition", 1))
                                 : 0;
}

// ---- replay of the last recording

void TMainForm::CopyDualDisplaySettingsToSecondaryPlayer()
{
    // Makes the engine if this is the first replay, then copies aspect, full screen and monitor
    // from the camera's second display, so that the clip appears where the live picture was.
    CaptureEngine* player = SecondaryPlayer();
    if (VideoGrabber) {
        DualDisplay* from = VideoGrabber->dualDisplay();
        DualDisplay* to = player->dualDisplay();
        to->setAspectMode(from->aspectMode());
        to->setFullScreen(from->isFullScreen());
        to->setMonitor(from->monitor());
        player->setDisplayAspectRatio(from->aspectMode());
    }
    if (OptionChecked("CheckBoxSubjectMonitorTransparentDual", false)) {
        player->dualDisplay()->setVisible(true);
        player->dualDisplay()->setActive(true);
        if (OverlayForm)
            player->dualDisplay()->embedInto(OverlayForm->VidPanel);
        if (VideoGrabber)
            VideoGrabber->dualDisplay()->setVisible(false);
    } else {
        // Works because ReplayOnSecondary has already set OperatorPreviewActive: with the flag
        // set, this moves the player into the panel and hides the camera's view.
        ReparentVideoWindows();
        player->setDisplayVisible(true);
        player->setDisplayActive(true);
    }
}

// Replays the given file, or the last recording if the name is empty. The markers are read in the
// first callback and the replay starts in the second.
void TMainForm::PreviewLastRecordingOnSecondary(const QString& file)
{
    const QString recording = file.isEmpty() ? LastRecordingFile : file;
    if (recording.isEmpty())
        return;
    // Shared by both callbacks: the first fills the range, the second reads it. The shared pointer
    // keeps it alive after this method has returned, whenever they run.
    auto range = std::make_shared<TReplayRange>();
    const std::string path = recording.toStdString();
    OnRecordingsDrive(
        recording, "replay on secondary", [range, path] { *range = TReplayRange::ForRecording(path); },
        [this, recording, range] { ReplayOnSecondary(recording, *range); });
}

void TMainForm::ReplayOnSecondary(const QString& recording, const TReplayRange& range)
{
    // Tested at the start of the replay rather than when it was asked for, because the display may
    // have been switched off while the range was being read.
    if (!IsSecondaryDisplayShown()) {
        ErrorBeep(QStringLiteral("secondary display off"));
        return;
    }
    // Set before anything else, because the panel's visibility, its size and the parent of the
    // video views all depend on this flag.
    OperatorPreviewActive = true;
    UpdateOverlayColours(true);
    ShowCaptureAlert(QStringLiteral("\nLoading last video, please wait.."), QString(), false, false);
    RefreshOperatorButtons();
    // Paints the loading notice before the player is opened, which may take a while.
    QApplication::processEvents();
    // Something ended the replay while messages ran (the display went off).
    if (!OperatorPreviewActive)
        return;

    CaptureEngine* player = SecondaryPlayer();
    // Another clip is closed and its name cleared before the new settings are applied. The same
    // clip, asked for again during its replay, is left open up to the open call below.
    if (player->config().playerFileName != recording) {
        player->closePlayer();
        player->setPlayerFileName(QString());
    }
    CopyDualDisplaySettingsToSecondaryPlayer();
    player->setDeinterlacing(OptionIndex("ComboBoxDeInterlate", 0) == 1 ? Deinterlacing::FullSize
                                                                        : Deinterlacing::Disabled);
    player->setVideoSource(VideoSourceKind::FileOrUrl);
    player->setAutoStartPlayer(true);
    player->setPlayerFileName(recording);

    if (range.MarkersIgnored)
        SetStatusText(QStringLiteral("The markers of '") + recording +
                      QStringLiteral("' lie outside any clip; the whole clip is replayed."));
    // Positions count in units of 100 ns, so a start at 2.5 seconds is 25,000,000. Without a
    // usable range the whole clip is opened.
    const bool opened = range.Ranged()
                            ? player->openPlayerAtTimePositions(range.Start100ns(), range.End100ns())
                            : player->openPlayer();
    if (!opened) {
        // The replay ends at once, so the buttons it disabled come back.
        OperationsLog.WriteStampLine("Replay of " + recording.toStdString() +
                                     " failed: " + player->lastError().toStdString());
        EndSecondaryPreview(true);
        return;
    }
    // Repeated now that the clip is open and its picture size can be known. The panel gets its
    // place before UpdateOverlayColours(false) makes it visible, so it is not seen jumping.
    PlaceSubjectVideoWindow();
    ShowCaptureAlert(QStringLiteral("\nViewing last video recording.."), QString(), false, false);
    UpdateOverlayColours(false);
    QApplication::processEvents();
}

// Ends a replay from any side: end of clip, failure, an update of the display or shutdown.
// Clearing the flag first makes nested calls return at once, including one caused by the player's
// end signal while it is being closed. reshow also brings back the live picture and the subject
// window.
void TMainForm::EndSecondaryPreview(bool reshow)
{
    if (!OperatorPreviewActive)
        return;
    OperatorPreviewActive = false;
    if (reshow)
        UpdateSecondaryDisplay();
    if (VideoGrabberSecondaryPlayer) {
        VideoGrabberSecondaryPlayer->dualDisplay()->setVisible(false);
        VideoGrabberSecondaryPlayer->setDisplayVisible(false);
    }
    RefreshOperatorButtons();
    RefreshOverlayTexts();
    // Closed last, after the player's view is out of sight. The cleared name makes the next replay
    // count as a new clip, even when it is the same file.
    if (VideoGrabberSecondaryPlayer) {
        VideoGrabberSecondaryPlayer->closePlayer();
        VideoGrabberSecondaryPlayer->setPlayerFileName(QString());
    }
}

// ---- options hooks

void TMainForm::ApplySubjectBackground()
{
    if (!OverlayForm)
        return;
    // Mode 0 stands for no image here: it is forced when no file is set or the older method covers
    // the window with video, and the path is then left empty. Otherwise a path is resolved with
    // the help of the backgrounds and configuration folders.
    int mode = OptionIndex("ComboBoxSubjectOverlayWinBackImageMode", 1);
    const QString path = OptionPath("SubjectOverlayWinBackImageFile");
    if (OptionChecked("CheckBoxSubjectMonitorTransparentDual", false) || path.isEmpty())
        mode = 0;
    const QString resolved = mode == 0 ? QString()
                                       : QString::fromStdString(ZQ_ResolveFolderPath(
                                             path.toStdString(), std::string(), BackgroundsFolder,
                                             ConfigFolder, std::string(), std::string(), false));
    OverlayForm->ApplyBackground(mode, resolved);
}

void TMainForm::RefreshSubjectWindow()
{
    if (!OverlayForm)
        return;
    // The texts are set before the labels are laid out, since their layout depends on what they
    // contain.
    RefreshOverlayTexts();
    OverlayForm->LayoutLabels(true);
    OverlayForm->update();
}

void TMainForm::SetSubjectButtonSize(int width, int height, int margin)
{
    if (OverlayForm)
        OverlayForm->SetButtonSize(width, height, margin);
}
