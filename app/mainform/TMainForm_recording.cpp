// The recording session's entry points. The steps live in
// app/capture/RecordingSession; this file binds them to the window.
#include "app/mainform/TMainForm.h"

#include "app/ApplicationInfo.h"
#include "app/capture/CaptureOptionValues.h"
#include "app/capture/InterruptedTakes.h"
#include "app/capture/RecordingSession.h"
#include "app/options/TOptionsForm.h"
#include "forms/TOverlayForm.h"
#include "foundation/ZqDriveWait.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/TakeJournal.h"
#include "platform/ZqSessionEnd.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// How often a start's wait looks whether it may go on.
constexpr int kStepBeatMs = 5;

// Collects the settings a session works with, read anew on each call, so a changed option counts
// from the next time a session asks.
RecordingSessionHost::Options RecordingOptionsOf(const TMainForm& m)
{
    const CaptureOptionValues options = m.CaptureOptions();
    RecordingSessionHost::Options o;
    o.fixedFrameRate = options.Checked("CheckGroupBoxFrameRate");
    o.frameRate = options.Number("SpinEditFrameRate", 15);
    o.preallocate = options.Checked("acCheckGroupBoxPreallocateVideoFiles");
    o.preallocateMB = options.Number("acNumberEditPreAllocatedFileSize", 100);
    o.preallocateFile = QDir(ZqPathToQString(m.TempFolder)).filePath(QStringLiteral("tempfile.avi"));
    o.extraPreparation = options.Checked("CheckBoxDoExtraRecordingPrepare");
    o.hideVideoDuringRecording = options.Checked("CheckBoxHideVideoDuringRecording");
    o.hideSubjectVideoDuringRecording = options.Checked("CheckBoxHideSubjectVideoDuringRecording");
    // The big timer needs its own option as well as the secondary display being switched on; with
    // no such checkbox it stays off.
    o.giantTimerOnSubject = options.Checked("CheckBoxShowGiantTimer") && m.CheckBoxShowSecondaryDisplay &&
                            m.CheckBoxShowSecondaryDisplay->isChecked();
    o.maxFileSizeMB = m.MaxFileSizeMB;
    o.warningFileSizeMB = m.WarningFileSizeMB;
    o.cameraFirstWaitMs = m.CameraFirstWaitMs;
    o.cameraSecondWaitMs = m.CameraSecondWaitMs;
    o.driveWaitMs = m.DriveWaitMs;
    return o;
}

} // namespace

// The main window as a recording session sees it.
class TMainFormRecordingHost : public RecordingSessionHost {
public:
    explicit TMainFormRecordingHost(TMainForm& form) : m(form) {}

    // A session object lasts only for the call it is made for. What must survive from one step of
    // a take to the next, such as IsRecording or CurrentRecordingFile, is kept in the window and
    // handed over here. The list is matched by position, so two neighbouring flags put in the
    // wrong order would still compile.
    RecordingSession Session()
    {
        return RecordingSession(*this, {m.PreviewConnected, m.IsRecording, m.RecordingStarting,
                                        m.TimedRecording, m.RecordingStopping, m.RecordingAborted,
                                        m.AbortInProgress, m.AwaitingRecordingCompletion, m.TimedRealPhase,
                                        m.CurrentRecordingFile, m.SessionRecordingFiles, m.CaptureFrameRate,
                                        m.DroppedFrames, m.StoppedByFullDisk, m.RecordingStartId,
                                        m.AwaitedRecordingFile});
    }

    // The component is dereferenced without a test, so it has to exist before a session asks for
    // it.
    orvanta::capture::CaptureEngine& engine() override { return *m.VideoGrabber; }
    Options options() const override { return RecordingOptionsOf(m); }
    void setPreallocateOption(int megabytes) override
    {
        m.CaptureOptions().SetNumber("acNumberEditPreAllocatedFileSize", megabytes);
    }
    // Gathers everything a take's name and its journal note need, then returns functions that hold
    // their own copies. They can therefore run later without reading the window's fields, and a
    // setting changed meanwhile does not reach the take being prepared. The number is drawn once,
    // here, and not at each call of create.
    RecordingNamer nextRecordingNamer() override
    {
        const std::string identifier = ZqPathFromQString(m.GetFileIdentifier());
        const unsigned number = m.NextRecordingNumber(true);
        RecordingNamer namer;
        namer.folder = ZqPathToQString(m.NewRecordingsFolderNow());
        namer.create = [config = m.ConfigFolder, current = m.CurrentFolder, top = m.TopMediaFolder,
                        folderTemplate = m.NewRecordingsFolder,
                        nameTemplate = ZqPathFromQString(m.GetVideoFileNameTemplate()), identifier, number,
                        journal = m.RecordingJournalFolder()] {
            // The name of a take whose note is still there (the start-up repair
            // may be about to look at it) is not free, even with no file at it.
            const orvanta::capture::TakeJournal notes(journal);
            // The last argument adds a second test for a free name: one that still has a note is
            // refused, so two takes never share a note.
            return ZqPathToQString(ZQ_BuildFileNameFromTemplate(
                config, current, top, folderTemplate, "avi", nameTemplate, identifier,
                static_cast<int>(number), true, true, true, /*reserve=*/true,
                [&notes](const std::string& name) { return notes.hasNote(name); }));
        };
        // What is known before the file exists is filled in here; the file's path and identity are
        // added by beginNote once there is a file.
        orvanta::capture::TakeJournal::Entry entry;
        entry.creator = (m.AppName + QStringLiteral(" ") + ApplicationInfo::Instance().VersionText).toStdString();
        entry.deinterlace = m.CaptureOptions().Index("ComboBoxDeInterlate", 0) == 1;
        const std::string journal = m.RecordingJournalFolder();
        // The function is mutable because it completes its own copy of the entry. An empty result
        // means that the note was written; otherwise the result is the text to show, and the
        // caller decides whether the take goes on.
        namer.beginNote = [journal, entry](const QString& file,
                                           const orvanta::capture::FileIdentity& identity) mutable {
            entry.take = ZqPathFromQString(file);
            entry.file = identity;
            std::string error;
            if (orvanta::capture::TakeJournal(journal).begin(entry, &error))
                return QString();
            return QStringLiteral("The recording cannot be repaired after a crash: ") +
                   QString::fromStdString(error);
        };
        namer.endNote = [journal](const QString& file) {
            orvanta::capture::TakeJournal(journal).end(ZqPathFromQString(file));
        };
        return namer;
    }

    std::optional<std::uint64_t> driveProgress(const QString& folder) const override
    {
        const std::string path = ZqPathFromQString(folder);
        // A function set in the window takes the place of the usual count of finished drive
        // requests.
        return m.RecordingsDriveProgress ? m.RecordingsDriveProgress(path) : ZqDriveRequestsDone(path);
    }
    // Besides returning the text, this keeps the state it was shown in, so that setStatus can put
    // both back. The two belong together: when the text read here comes back unchanged it regains
    // its state, while a different text is shown as a new message.
    QString statusText() const override
    {
        Remembered = m.StatusLine.Shown();
        RememberedText = m.StatusLine.Text();
        return RememberedText;
    }
    void setStatus(const QString& text) override
    {
        // A message put back after connecting keeps the lifetime it had.
        if (!text.isEmpty() && text == RememberedText)
            m.SetStateStatusText(Remembered, text);
        else
            m.SetStatusText(text);
    }
    void showAlert(const QString& text, bool toStatusBar, bool resetColours) override
    {
        m.ShowCaptureAlert(text, QString(), toStatusBar, resetColours);
    }
    void setAlertRecordingColour() override { m.SetAlertRecordingColour(); }
    void playRecordingSound() override { m.PlayRecordingSound(); }
    void errorBeep(const QString& reason) override { m.ErrorBeep(reason); }

    void updateRecordButton() override { m.UpdateRecordButton(); }
    void disableRecordButton() override { m.Button_RecordToggle->setEnabled(false); }
    void updateOverlayColours(bool hideVideo) override { m.UpdateOverlayColours(hideVideo); }
    void updatePreviewPanel(bool connected, bool recording) override
    {
        m.UpdatePreviewPanel(connected, recording);
    }
    void updateTransparentDual() override { m.UpdateTransparentDual(); }
    // The summary for a connected camera comes from the options window; without that window the
    // label keeps its text.
    void setLiveHeader(LiveHeader header) override
    {
        if (header == LiveHeader::NotConnected)
            m.LabelLiveVideoHeader->setText(QStringLiteral("live preview\nnot connected"));
        else if (OptionsForm)
            m.LabelLiveVideoHeader->setText(OptionsForm->GetDeviceSummary(header == LiveHeader::Recording));
    }
    void hideSubjectVideo() override { m.HideSubjectVideo(); }
    void restoreSubjectTexts() override
    {
        m.ApplyOverlayFonts();
        m.RefreshOverlayTexts();
    }
    void tellSubjectNoTake() override
    {
        if (OverlayForm)
            OverlayForm->ShowTempMessage(QStringLiteral("SORRY!"),
                                         QStringLiteral("The recording could not start.\\nPlease ask for help."));
    }
    void refreshButtonBars() override { m.RefreshOperatorButtons(); }
    void requestFilePanelRefresh() override { m.RequestFilePanelRefresh(); }
    void connectOrDisconnectAsNeeded() override { m.ConnectOrDisconnectToVideoAsNeeded(); }

    void applyRecordingDeinterlacing() override
    {
        if (OptionsForm)
            OptionsForm->ApplyRecordingDeinterlacing();
    }
    void applyRecordingFrameGrabber() override
    {
        if (OptionsForm)
            OptionsForm->ApplyRecordingFrameGrabber();
    }
    void restorePreviewFrameGrabber() override
    {
        if (OptionsForm)
            OptionsForm->RestorePreviewFrameGrabber();
    }

    void clearPerRecordingValues() override
    {
        m.ClearTimedRecordingValues();
        m.Quantity = 0;
    }
    void prepareTimedPreRoll() override { m.PrepareTimedPreRoll(); }
    void stopCountdown() override { m.TimerPreRecordCountdown->stop(); }
    // Stopping first makes the countdown wait a full interval again, whatever was left of the
    // running one.
    void restartCountdown() override
    {
        m.TimerPreRecordCountdown->stop();
        m.TimerPreRecordCountdown->start();
    }

    void recordingSaved(const QString& file) override { m.OnRecordingSaved(file); }
    void forgetLastRecording() override { m.SetLastRecordingFile(QString()); }
    void endTakeJournal(const QString& file) override
    {
        // The journal is opened on its folder for each call, here and in the methods below, so no
        // journal object has to be kept between the steps of a take.
        orvanta::capture::TakeJournal(m.RecordingJournalFolder()).end(ZqPathFromQString(file));
    }
    bool hasTakeJournal(const QString& file) override
    {
        return orvanta::capture::TakeJournal(m.RecordingJournalFolder()).holds(ZqPathFromQString(file));
    }
    void keepTakeJournal(const QString& file) override
    {
        orvanta::capture::TakeJournal(m.RecordingJournalFolder()).release(ZqPathFromQString(file));
    }
    void noteUnwrittenTake(const QString& file, std::int64_t takenMs, std::int64_t heldMs) override
    {
        // Without it the next start still repairs the take, only it cannot say what is lost.
        if (!orvanta::capture::TakeJournal(m.RecordingJournalFolder())
                 .noteUnwritten(ZqPathFromQString(file), takenMs, heldMs))
            qCWarning(lcCapture) << "the take's note could not say what its end lost:" << file;
    }
    void showWarning(const QString& text) override
    {
        // After the completion has run its course, and never into a closing program.
        QPointer<TMainForm> form(&m);
        // The flags are read when the call runs, not when it is queued, so an end requested in
        // between still holds the box back. The window is also the context of the timer, which
        // drops the call if the window is destroyed first.
        QTimer::singleShot(0, &m, [form, text] {
            if (form && !form->ExitRequested && !form->SessionEnding)
                form->Platform.messages->show(form, ZqMessageBoxes::Warning, form->AppName, text);
        });
    }
    void logOperation(const QString& text) override
    {
        m.OperationsLog.WriteLine(text.toStdString(), true, true);
    }

    void processEvents() override { QCoreApplication::processEvents(); }
    // This wait keeps the caller on the stack until the condition holds or the time is up, whereas
    // continueWhen returns at once and goes on in a later turn of the event loop.
    bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs) override
    {
        return m.PumpEventsUntil(done, timeoutMs);
    }
    // Waits without blocking. The functions are moved into the timer's handler, so they must not
    // refer to locals of the caller, which has long returned when they run. The second argument of
    // the follow-up is true if the condition was met and false if the time ran out.
    void continueWhen(std::function<bool()> done, int timeoutMs,
                      std::function<void(RecordingSessionHost&, bool)> then) override
    {
        // Looked at on a short beat of the window's own loop; ends with the window.
        auto* beat = new QTimer(&m);
        beat->setInterval(kStepBeatMs);
        QDeadlineTimer deadline(timeoutMs);
        QObject::connect(beat, &QTimer::timeout, &m,
                         [form = &m, beat, deadline, done = std::move(done), then = std::move(then)] {
                             // The condition is asked before the deadline is looked at, so one
                             // that is met on the very last beat still counts as met. With a
                             // timeout of 100 ms there are about 20 looks.
                             const bool ready = done();
                             if (!ready && !deadline.hasExpired())
                                 return;
                             // Stopped before the follow-up runs, because that may process events,
                             // and another beat would then start it a second time.
                             beat->stop();
                             // The timer is still calling this handler, so it can only be deleted
                             // once control is back in the event loop.
                             beat->deleteLater();
                             // The host that asked for the wait may be gone by now, so the
                             // follow-up gets a new one on the same window.
                             TMainFormRecordingHost host(*form);
                             then(host, ready);
                         });
        beat->start();
    }

private:
    TMainForm& m;
    // This memory belongs to one host object. A text is put back with its old state only if the
    // same host read it earlier; a host made for a later step starts with nothing remembered.
    mutable ZqStatusLine::State Remembered = ZqStatusLine::State::None;
    mutable QString RememberedText;
};

// Starts the check for takes that a previous run left unfinished. The callbacks are in place
// before the start, so the first file is already announced. Each result goes to the operations log
// and the status bar, and the file panel is asked to refresh since a repaired file may look
// different.
void TMainForm::RecoverInterruptedRecordings()
{
    InterruptedTakesRecovery::Callbacks callbacks;
    callbacks.checking = [this](const QString& file, int index, int count) {
        SetStatusText(
            QStringLiteral("Checking interrupted recording %1 of %2: %3..").arg(index).arg(count).arg(file));
    };
    callbacks.report = [this](const InterruptedTakes::Report& r) {
        OperationsLog.WriteLine(r.text.toStdString(), true, true);
        SetStatusText(r.text);
        RequestFilePanelRefresh();
    };
    TakeRecovery = std::make_unique<InterruptedTakesRecovery>(this, std::move(callbacks));
    TakeRecovery->Start(RecordingJournalFolder());
}

// Returns at once when no recovery was started or it has finished. Otherwise events are processed
// while waiting, so other handlers of the window can run before this returns.
bool TMainForm::WaitForTakeRecovery(int timeoutMs)
{
    return PumpEventsUntil([this] { return !TakeRecovery || !TakeRecovery->Running(); }, timeoutMs);
}

void TMainForm::DoConnect()
{
    TMainFormRecordingHost(*this).Session().Connect();
}

void TMainForm::VideoGrabberPreviewStartFailed(const QString& why)
{
    TMainFormRecordingHost(*this).Session().OnPreviewStartFailed(why);
}

void TMainForm::VideoGrabberTakeWaitsForDrive(const QString& file, qint64 heldMs)
{
    TMainFormRecordingHost(*this).Session().OnTakeWaitsForDrive(file, heldMs);
}

void TMainForm::DoDisConnect()
{
    TMainFormRecordingHost(*this).Session().Disconnect();
}

void TMainForm::DisconnectVideo()
{
    // Host and session are named here because the calls below belong to one session. The host is
    // declared first, as the session refers to it and must not outlive it.
    TMainFormRecordingHost host(*this);
    RecordingSession session = host.Session();
    session.Disconnect();
    // A stopped recording reports its file once it is closed; let that report
    // save the clip and write its data file before the program goes on (or ends).
    session.AwaitStoppedFile();
    // Only when the program is ending is a take that is still unsaved given up to
    // LeaveUnsavedTake. What it says goes to the error stream, since a message box has no place in
    // a closing window.
    if (ExitRequested) {
        const QString said = session.LeaveUnsavedTake();
        if (!said.isEmpty())
            std::fprintf(stderr, "%s: %s\n", qPrintable(AppName), qPrintable(said));
    }
}

// Any one of the four signs is enough: an exit asked for, a session ending as seen by the window
// or by the platform layer, or a window already closed.
bool TMainForm::EndUnderWay() const
{
    return ExitRequested || SessionEnding || Closed || ZqSessionEnd::requested();
}

void TMainForm::StartRecording(bool timed)
{
    // The end's waits run the event loop: a key, a hot key, a timer or a
    // button line that comes in then would start a take nobody saves.
    if (EndUnderWay())
        return;
    TMainFormRecordingHost(*this).Session().Start(timed);
}

// Combines the rate the camera delivers now with the fixed rate from the options, by the session's
// own rule, so the window and a take use the same figure.
double TMainForm::GetCaptureFrameRate() const
{
    return RecordingSession::FrameRate(VideoGrabber->currentFrameRate(), RecordingOptionsOf(*this));
}

// The component's reports reach the window as separate calls, after Start has returned. Each one
// builds a new session, which picks up the take from the flags in the window.
void TMainForm::VideoGrabberRecordingReadyToStart()
{
    TMainFormRecordingHost(*this).Session().OnReadyToStart();
}

void TMainForm::VideoGrabberRecordingStarted(const QString&)
{
    TMainFormRecordingHost(*this).Session().OnStarted();
}

void TMainForm::TimerEverySecondTimer()
{
    // Comes first and on each tick, so the size limits are watched whatever the notes below are
    // doing.
    TMainFormRecordingHost(*this).Session().CheckRecordedSize();
    // The counter goes from 99999 to 0 where 100000 would follow. Both divide by 5, so the rhythm
    // of the test below is not disturbed.
    if (++SecondTickCounter > 99999)
        SecondTickCounter = 0;
    // Notes are left alone while a take is starting or running; they stay marked as unsaved and
    // are written on a later tick.
    if (!IsRecording && !RecordingStarting && SecondTickCounter % 5 != 0) {
        if (NotesDirty)
            SaveNotes();
        if (!UnsavedNotes.empty())
            RetryUnsavedNotes();
    }
}

void TMainForm::VideoGrabberDiskFull()
{
    TMainFormRecordingHost(*this).Session().OnDiskFull();
}

void TMainForm::StopRecording()
{
    TMainFormRecordingHost(*this).Session().Stop();
}

void TMainForm::ResetAfterRecording(bool full)
{
    TMainFormRecordingHost(*this).Session().Reset(full);
}

void TMainForm::AbortRecordingFromGrabEvent()
{
    TMainFormRecordingHost(*this).Session().Abort();
}

void TMainForm::VideoGrabberRecordingCompleted(const QString& file, bool success)
{
    TMainFormRecordingHost(*this).Session().OnCompleted(file, success);
}

// Works on a copy, so the template keeps its tokens and is worked out afresh for each take. The
// current folder goes in first: with D:/Clips as current folder, %CURDIR%/new becomes
// D:/Clips/new, and the date tokens are expanded in that result.
std::string TMainForm::NewRecordingsFolderNow() const
{
    std::string folder = NewRecordingsFolder;
    ZQ_ReplaceAll(folder, "%CURDIR%", CurrentFolder);
    return ZQ_ExpandDateTokens(folder);
}
