/*
 * Ties the main window to its capture engine: creates the engine, routes its signals to the form's
 * slots, decides whether the preview should run, and turns option values into name templates,
 * alert texts, meters and sounds. The engine has to be created before the preview and grabber
 * setup, which use VideoGrabber unchecked. IsRecording, RecordingStarting and the shutdown flags
 * are the shared state; deferred steps test them again because they can change between event loop
 * turns. Alerts go to the window's label and, depending on SecondaryTimerPosition, to the overlay
 * on the second display as well.
 */
#include "app/mainform/TMainForm.h"

#include "app/buttons/TZqButtonActionRunner.h"
#include "app/capture/CaptureNaming.h"
#include "app/capture/CaptureOptionValues.h"
#include "app/capture/CapturePreviewRule.h"
#include "app/options/TOptionsForm.h"
#include "app/settings/ZqFontButton.h"
#include "forms/TOverlayForm.h"
#include "foundation/ZqCommandParse.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/AudioLevelMeter.h"
#include "platform/capture/FakeCaptureEngine.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using orvanta::capture::CaptureEngine;
using orvanta::capture::CaptureState;
using orvanta::capture::FrameGrabberMode;
using orvanta::capture::VuMeterMode;

CaptureOptionValues TMainForm::CaptureOptions() const
{
    return CaptureOptionValues(OptionsForm);
}

void TMainForm::CreateCaptureEngine()
{
    // A factory given in Setup wins even when scripted capture is on; the GStreamer engine is the
    // fallback.
    if (Setup.makeCaptureEngine)
        VideoGrabber = Setup.makeCaptureEngine(this);
    else if (Platform.scriptedCapture)
        VideoGrabber = new orvanta::capture::FakeCaptureEngine(this);
    else
        VideoGrabber = new orvanta::capture::GstCaptureEngine(this);

    CaptureEngine* e = VideoGrabber;
    connect(e, &CaptureEngine::previewStarted, this, &TMainForm::VideoGrabberPreviewStarted);
    connect(e, &CaptureEngine::recordingReadyToStart, this, &TMainForm::VideoGrabberRecordingReadyToStart);
    connect(e, &CaptureEngine::recordingStarted, this, &TMainForm::VideoGrabberRecordingStarted);
    connect(e, &CaptureEngine::recordingCompleted, this, &TMainForm::VideoGrabberRecordingCompleted);
    connect(e, &CaptureEngine::diskFull, this, &TMainForm::VideoGrabberDiskFull);
    connect(e, &CaptureEngine::frameCaptureCompleted, this, &TMainForm::VideoGrabberFrameCaptureCompleted);
    connect(e, &CaptureEngine::reencodingStarted, this, &TMainForm::VideoGrabberReencodingStarted);
    connect(e, &CaptureEngine::reencodingProgress, this, &TMainForm::VideoGrabberReencodingProgress);
    connect(e, &CaptureEngine::reencodingCompleted, this, &TMainForm::VideoGrabberReencodingCompleted);
    connect(e, &CaptureEngine::previewStartFailed, this, &TMainForm::VideoGrabberPreviewStartFailed);
    connect(e, &CaptureEngine::takeWaitsForDrive, this, &TMainForm::VideoGrabberTakeWaitsForDrive);
    // The form is the context object, so the connection ends with it. The panels are checked at
    // each level because a level may arrive while they do not exist.
    connect(e, &CaptureEngine::audioLevels, this, [this](double left, double right) {
        if (PanelVuLeft)
            PanelVuLeft->setLevelDb(left);
        if (PanelVuRight)
            PanelVuRight->setLevelDb(right);
    });
}

// ---------------------------------------------------------------- preview

bool TMainForm::ShouldBeConnected() const
{
    // The widgets and flags are copied into plain inputs, so the rule itself decides without
    // touching the form.
    CapturePreviewRule::Inputs in;
    in.initialized = Initialized;
    in.exitRequested = ExitRequested;
    in.sessionEnding = SessionEnding;
    in.recording = IsRecording;
    in.snapshotInProgress = SnapshotInProgress;
    in.autoConnect = CaptureOptions().Index("ComboBoxAutoConnect", 1);
    in.secondaryDisplayOn = CheckBoxShowSecondaryDisplay && CheckBoxShowSecondaryDisplay->isChecked();
    in.windowVisible = isVisible();
    QWidget* page = PageControlMain ? PageControlMain->currentWidget() : nullptr;
    // The test for a null page comes first: a null current page would otherwise equal a tab
    // pointer that is still null and count as a video page.
    in.videoPageShown = page && (page == TabSheetLiveVideo || page == TabSheetSecondaryVideo);
    return CapturePreviewRule::ShouldBeConnected(in);
}

void TMainForm::ConnectOrDisconnectToVideoAsNeeded()
{
    // During loading or shutdown the connection is left as it is, neither made nor dropped. A
    // change of options made while settings load therefore takes effect only when this is called
    // again afterwards.
    if (!Initialized || ExitRequested || SessionEnding || LoadingSettings)
        return;
    if (ShouldBeConnected())
        DoConnect();
    else
        DoDisConnect();
}

void TMainForm::ConnectVideo()
{
    // Connects without asking ShouldBeConnected, unlike ConnectOrDisconnectToVideoAsNeeded.
    DoConnect();
}

void TMainForm::VideoGrabberPreviewStarted()
{
    UpdateOverlayColours(false);
}

void TMainForm::OnLiveVideoTabShown()
{
}

// Returns true as soon as done() holds and false once the time is up. done() is asked before the
// deadline, so a condition that already holds succeeds even with a timeout of 0; a timeout of -1
// never expires.
bool TMainForm::PumpEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Sleeps in the event loop between events; the beat bounds every sleep so
    // that done() and the deadline are looked at again. (processEvents with a
    // time limit never sleeps: it would spin the CPU for the whole wait.)
    QDeadlineTimer deadline(timeoutMs);
    QTimer beat;
    // The deadline is noticed at the next wake-up: with a timeout of 25 ms and no other events,
    // the beats near 10 and 20 ms go on waiting and the one near 30 ms returns false.
    beat.setInterval(10);
    beat.start();
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Handlers of any pending event run in here, user input included, so callers must expect
        // the form's state to have changed when the wait ends.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// ---------------------------------------------------------------- recording

void TMainForm::Button_RecordToggleClick()
{
    // Only a click that would start a recording is dropped while EndUnderWay() holds; a click that
    // stops one still goes through.
    if (!IsRecording && EndUnderWay())
        return;
    RememberComboTexts();
    if (!IsRecording)
        StartRecording(false);
    else
        ToggleRecording();
}

// Only ever stops: Button_RecordToggleClick comes here when IsRecording is set and starts
// recordings by another path.
void TMainForm::ToggleRecording()
{
    ShowCaptureAlert(QStringLiteral("Stopping video capture.."), QString(), true, true);
    StopRecording();
}

void TMainForm::OnRecordingSaved(const QString& file)
{
    SetLastRecordingFile(file);
    WriteRecordingInfoFile(file);
}

void TMainForm::RecordingSavedOnDrive(const QString& file, const ZqDriveLook::Path& found, int infoFileError)
{
    // The answer of the drive may come after the window has closed.
    if (Closed)
        return;
    // Anything that is not a regular file is reported with size 0.
    SetStatusText(
        QStringLiteral("Saved: ") + file +
        ZqPathToQString(ZQ_FileSizeToText(static_cast<double>(found.regularFile ? found.size : 0), true)));
    OnMediaFileSaved(file);
    // infoFileError is an errno value, 0 when the data file was written. Its message comes after
    // "Saved" and so replaces it in the status line.
    if (infoFileError)
        SetStatusText(QStringLiteral("The data file of ") + file + QStringLiteral(" could not be written: ") +
                      QString::fromLocal8Bit(std::strerror(infoFileError)) + QStringLiteral("."));
    // The strip, then the viewer, each in a turn of its own: together they
    // would hold the window at the stop longer than a frame.
    QTimer::singleShot(0, this, [this, file] { ShowSavedRecording(file); });
}

void TMainForm::ShowSavedRecording(const QString& file)
{
    // Neither a closing program nor a newer recording switches the viewer.
    if (ExitRequested || SessionEnding || IsRecording || Closed)
        return;
    // 0 stays on the current page, 1 opens the viewer, 2 opens it and plays. So 1 gives toViewer
    // without play, 2 gives both, and other values give neither.
    const int after = CaptureOptions().Index("ComboBoxAferRecordingDo", 1);
    const bool toViewer = after == 1 || after == 2;
    const bool play = after == 2;
    const bool viewerActive = PageControlMain->currentWidget() == TabSheetMediaFileViewer;
    // With 0 and the viewer already in front, even the strip is left alone, so the file being
    // viewed is not disturbed.
    if (viewerActive && after == 0)
        return;
    ShowFileInStrip(file);
    // Runs a turn later, when a new recording or a shutdown may have begun, so the flags are
    // tested again. File and choices are captured by value because the locals are gone by then.
    QTimer::singleShot(0, this, [this, file, toViewer, play] {
        if (ExitRequested || SessionEnding || IsRecording || Closed)
            return;
        OpenFileFromStrip(file, toViewer, play);
        // Focus moves to the notes only if the viewer page really came to the front and its notes
        // box is visible.
        if ((toViewer || play) && PageControlMain->currentWidget() == TabSheetMediaFileViewer &&
            RichEditMediaFileNotes->isVisible())
            RichEditMediaFileNotes->setFocus();
    });
}

void TMainForm::SetLastRecordingFile(const QString& file)
{
    // Compared before the member is overwritten; saving the same name again does not refresh the
    // buttons.
    const bool changed = file != LastRecordingFile;
    LastRecordingFile = file;
    LastCapturedFile = file;
    // Both bars offer what the last recording allows; a button line that is
    // running refreshes them itself once it has finished.
    if (changed && !(ButtonActions && ButtonActions->IsRunning()))
        RefreshOperatorButtons();
}

void TMainForm::SetLastSnapshotFile(const QString& file)
{
    // Leaves LastRecordingFile alone: LastCapturedFile names the newest capture of either kind,
    // LastRecordingFile the newest recording.
    LastCapturedFile = file;
}

void TMainForm::SetDefaultGrabberRecordingOptions()
{
    // The engine always writes OpenDML-capable AVI files and keeps audio in
    // sync itself; the preview shows letterboxed with the frame grabber on
    // the preview stream.
    VideoGrabber->setFrameGrabber(FrameGrabberMode::PreviewStream);
    VideoGrabber->setSyncPreview(orvanta::capture::SyncPreview::Enabled);
    VideoGrabber->setDisplayAspectRatio(orvanta::capture::AspectMode::Box);
}

void TMainForm::VideoGrabberRawVideoSample(int64_t sampleTime)
{
    // The atomic store lets another thread read the time without a torn value. Relaxed order is
    // enough for the number alone; it does not publish other data along with it. Concurrent
    // readers must use an atomic access too.
    std::atomic_ref<int64_t>(LastSampleTime).store(sampleTime, std::memory_order_relaxed);
}

void TMainForm::VideoGrabberReencodingStarted(const QString& source, const QString& destination)
{
    SetStatusText(QStringLiteral("Re-encoding initiated from ") + source + QStringLiteral(" to ") +
                  destination + QStringLiteral(" -- please wait.."));
}

void TMainForm::VideoGrabberReencodingProgress(int)
{
    // The progress value is ignored; the text is the same at each step.
    SetStatusText(QStringLiteral("Re-encoding -- please wait.."));
}

void TMainForm::VideoGrabberReencodingCompleted(const QString& source, const QString& destination,
                                                bool success)
{
    SetStatusText((success ? QStringLiteral("Re-encoding completed successfully from ")
                           : QStringLiteral("Re-encoding failed from ")) +
                  source + QStringLiteral(" to ") + destination);
}

// ---------------------------------------------------------------- naming

QString TMainForm::GetFileIdentifier() const
{
    // The quick identifier counts only while the project tab is offered, so a text left in a
    // hidden tab does not get into file names.
    const bool projectTab = PageControlMain->isTabVisible(PageControlMain->indexOf(TabSheetProjectOptions));
    const QString quick = projectTab ? ComboBoxQuickIdentifier->currentText() : QString();
    // isHidden() is true only for a panel hidden itself. isVisible() would also be false while
    // another tab is in front, and the live identifier would drop out of the name.
    const QString live = PanelLiveIdentifier->isHidden() ? QString() : ComboBoxLiveIdentifier->currentText();
    return ZqPathToQString(
        CaptureNaming::ComposeIdentifier(ZqPathFromQString(quick), ZqPathFromQString(live)));
}

QString TMainForm::GetVideoFileNameTemplate() const
{
    return CaptureOptions().Text("ComboBoxRecordingFilenameTemplate_Video");
}

QString TMainForm::GetStillFileNameTemplate() const
{
    return CaptureOptions().Text("ComboBoxRecordingFilenameTemplate_Still");
}

QString TMainForm::GetVideoSnapshotFileNameTemplate() const
{
    return CaptureOptions().Text("ComboBoxRecordingFilenameTemplate_VideoSnapshot");
}

unsigned TMainForm::NextRecordingNumber(bool increment)
{
    // The field holds the number last handed out: at 7, increment stores and returns 8, while a
    // call without it returns 7 and changes nothing.
    int value = CaptureOptions().Number("acNumberEditCurrentRecNum", 1);
    if (increment) {
        ++value;
        CaptureOptions().SetNumber("acNumberEditCurrentRecNum", value);
    }
    return static_cast<unsigned>(value);
}

// Adds typed texts to the lists of their combo boxes, so they can be picked again later.
void TMainForm::RememberComboTexts()
{
    QList<QComboBox*> combos{ComboBoxQuickIdentifier, ComboBoxTextOverlayProject};
    if (OptionsForm)
        combos << OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxTextOverlayTop"))
               << OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxTextOverlayBottom"));
    combos << ComboBoxLiveIdentifier;
    for (QComboBox* c : combos) {
        if (!c)
            continue;
        const QString text = c->currentText();
        // Both flags together ask for an exact match, so "Lab a" is added beside "Lab A". Empty
        // texts are not added.
        if (!text.isEmpty() && c->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
            // The visible text stays the same, so the combo's change handlers must not run for
            // adding the item and setting the text again.
            const QSignalBlocker block(c);
            c->addItem(text);
            c->setCurrentText(text);
        }
    }
}

// ---------------------------------------------------------------- alerts, buttons, panel

void TMainForm::ShowCaptureAlert(const QString& text, const QString& secondText, bool toStatusBar,
                                 bool resetColours)
{
    // An empty style sheet takes away the red that SetAlertRecordingColour put on the label.
    if (resetColours)
        LabelCaptureAlerts->setStyleSheet(QString());
    // "Recording" and "00:12" become "Recording 00:12"; without a second text no trailing space is
    // left.
    CurrentAlertText = secondText.isEmpty() ? text : text + QStringLiteral(" ") + secondText;
    LabelCaptureAlerts->setText(CurrentAlertText);
    if (toStatusBar)
        SetStatusText(CurrentAlertText);
    MirrorCaptureAlert(text, secondText, CurrentAlertText, resetColours);
}

void TMainForm::SetAlertRecordingColour()
{
    LabelCaptureAlerts->setStyleSheet(QStringLiteral("color: red;"));
    MirrorAlertRecordingColour();
}

namespace {

QColor OverlayFontColour(const char* button)
{
    auto* b = OptionsForm ? OptionsForm->Control<ZqFontButton>(QLatin1String(button)) : nullptr;
    // White stands in when the options form or its font button is absent.
    return b ? b->SettingColor() : QColor(Qt::white);
}

} // namespace

void TMainForm::MirrorCaptureAlert(const QString& text, const QString& second, const QString& whole,
                                   bool resetColour)
{
    // Position 1 mirrors to the top text and 2 to the bottom text; with any other value the
    // overlay is left untouched.
    if (!OverlayForm || (SecondaryTimerPosition != 1 && SecondaryTimerPosition != 2))
        return;
    const bool top = SecondaryTimerPosition == 1;
    const bool giant = CaptureOptions().Checked("CheckBoxShowGiantTimer");
    // With the giant timer, "Recording" and "00:12" are split: the label shows the first and the
    // giant timer the second. Without it the label shows "Recording 00:12" and the giant timer is
    // hidden.
    const QString label = giant ? text : whole;
    if (top)
        OverlayForm->SetTopText(label);
    else
        OverlayForm->SetBottomText(label);
    if (giant) {
        OverlayForm->SetGiantTimerText(second);
        OverlayForm->ShowGiantTimer(!second.isEmpty());
    } else {
        OverlayForm->ShowGiantTimer(false);
    }
    // Undoes the red of MirrorAlertRecordingColour by going back to the font colour chosen in the
    // options for that line.
    if (resetColour) {
        if (top)
            OverlayForm->SetTopTextColour(OverlayFontColour("ButtonTextOverlayTopFont"));
        else
            OverlayForm->SetBottomTextColour(OverlayFontColour("ButtonTextOverlayBottomFont"));
    }
}

void TMainForm::MirrorAlertRecordingColour()
{
    if (!OverlayForm)
        return;
    if (SecondaryTimerPosition == 1)
        OverlayForm->SetTopTextColour(Qt::red);
    else if (SecondaryTimerPosition == 2)
        OverlayForm->SetBottomTextColour(Qt::red);
}

void TMainForm::ClearSubjectGiantTimer()
{
    // Empties the giant timer's text but does not hide it; MirrorCaptureAlert decides whether it
    // shows.
    if (OverlayForm && OverlayForm->isVisible())
        OverlayForm->SetGiantTimerText(QString());
}

void TMainForm::UpdateRecordButton()
{
    QStyle* s = style();
    // Tested before IsRecording: if both are set, the button reads "Preparing.." and stays
    // disabled until the start is over.
    if (RecordingStarting) {
        Button_RecordToggle->setText(QStringLiteral("Preparing.."));
        Button_RecordToggle->setIcon(s->standardIcon(QStyle::SP_MediaStop));
        Button_RecordToggle->setEnabled(false);
    } else if (IsRecording) {
        Button_RecordToggle->setText(QStringLiteral("Stop Recording"));
        Button_RecordToggle->setIcon(s->standardIcon(QStyle::SP_MediaStop));
        Button_RecordToggle->setEnabled(true);
    } else {
        Button_RecordToggle->setText(QStringLiteral("Start Recording"));
        Button_RecordToggle->setIcon(s->standardIcon(QStyle::SP_DialogYesButton));
        Button_RecordToggle->setEnabled(true);
    }
    const bool busy = RecordingStarting || IsRecording;
    Button_TakeSnapshot->setEnabled(!busy);
    Button_TakeSnapshotBurst->setEnabled(!busy);
    // A snapshot burst keeps the alert label up between its shots, though it does not count as
    // busy for the snapshot buttons.
    LabelCaptureAlerts->setVisible(busy || BurstRemaining > 0);
    RefreshOperatorButtons();
}

void TMainForm::UpdatePreviewPanel(bool connected, bool recording)
{
    if (!FormShownOnce || !Initialized || ExitRequested || SessionEnding || LoadingSettings)
        return;
    // 1 hides the meters throughout and 2 also shows them while recording. With 0 they show on a
    // connected preview (0 != 1) but not during a recording (0 == 2 fails).
    const int meters = CaptureOptions().Index("ComboBoxShowAudioLevelMeters", 0);
    bool metersOn = false;
    QString caption;
    if (connected || recording) {
        LabelLiveVideoHeader->setVisible(CaptureOptions().Checked("CheckBoxShowVideoDeviceInfoString", true));
        VideoGrabber->setDisplayVisible(true);
        // recording is looked at first, so a recording that is also connected follows the stricter
        // test.
        metersOn = recording ? meters == 2 : meters != 1;
    } else if (CaptureOptions().Index("ComboBoxAutoConnect", 1) == 2) {
        // Idle with auto-connect at 2: the caption takes the place of the picture, and metersOn
        // stays false whatever the meter option says.
        VideoGrabber->setDisplayVisible(false);
        caption = QStringLiteral("enable preview view in options");
    } else {
        VideoGrabber->setDisplayVisible(true);
        LabelLiveVideoHeader->setVisible(false);
        metersOn = meters != 1;
    }
    PanelVideoCaption->setText(caption);
    PanelVideoCaption->setVisible(!caption.isEmpty());
    PanelMainVuMeters->setVisible(metersOn);
    VideoGrabber->setVuMeter(metersOn ? VuMeterMode::Bargraph : VuMeterMode::Disabled);
    // Drops the bars to the bottom so that the last level is not still standing when the panel
    // shows again.
    if (!metersOn) {
        PanelVuLeft->setLevelDb(-100);
        PanelVuRight->setLevelDb(-100);
    }
}

// ---------------------------------------------------------------- sounds

namespace {

// The sound of a capture option: a local file only, resolved against the
// program's Etc folder.
void PlayCaptureSound(TMainForm& form, const char* group, const char* pathControl)
{
    const CaptureOptionValues options = form.CaptureOptions();
    if (!options.Checked(group))
        return;
    const QString raw = options.Text(pathControl).trimmed();
    // A text with "://" is a URL, not a local file, and plays nothing.
    if (raw.isEmpty() || raw.contains(QStringLiteral("://")))
        return;
    const QString path = ZqPathToQString(
        ZQ_ResolveFolderPath(ZqPathFromQString(raw), std::string(), form.ProgramFolder + "Etc",
                             form.ConfigFolder, form.ProgramFolder, form.TopMediaFolder, false));
    // Whether the file is there is asked on the player's own thread: the
    // file may be on a drive that does not answer.
    if (path.isEmpty())
        return;
    ZqSoundPlayer& player = *form.Platform.captureSound;
    // Video and still sounds share one player, so a file is loaded only when it differs from the
    // one loaded last; repeating the same sound just plays it.
    if (player.loadedFile() != path)
        player.load(path);
    player.play();
}

} // namespace

void TMainForm::PlayRecordingSound()
{
    PlayCaptureSound(*this, "acCheckGroupBox_VideoCaptureSound", "JamPathEdit_SoundFileVideo");
}

void TMainForm::PlaySnapshotSound()
{
    PlayCaptureSound(*this, "acCheckGroupBox_StillCaptureSound", "JamPathEdit_SoundFile");
}
