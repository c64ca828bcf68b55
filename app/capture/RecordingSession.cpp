#include "app/capture/RecordingSession.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/TakeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using orvanta::capture::CaptureEngine;
using orvanta::capture::CaptureState;
using orvanta::capture::FrameGrabberMode;
using LiveHeader = RecordingSessionHost::LiveHeader;

namespace {

const QString ErrorSaving = QStringLiteral("Error during recording, file not saved: ");
const QString Connecting = QStringLiteral("Connecting to camera, please wait..");
const QString ConnectFailed = QStringLiteral("The camera could not be connected: ");
const QString NoTakeJournal = QStringLiteral(" WARNING! No recording note: a crash would leave this take unrepaired.");

// The end of a failure's status text: the system's reason last, as its own
// words; else the engine's sentence in brackets.
QString Why(const QString& reason, const QString& engineText)
{
    if (!reason.isEmpty())
        return QStringLiteral(": ") + reason;
    return engineText.isEmpty() ? QString() : QStringLiteral(" (") + engineText + QStringLiteral(")");
}

// What the take's drive not answering costs the take, said while it runs:
// how long it has not answered and the time of the take left out.
QString DriveStallNote(const orvanta::capture::DriveStall& st, const QString& file)
{
    const QString missing = QString::number(double(st.missingMs) / 1000, 'f', 1);
    if (st.waitingMs >= 1000) {
        QString note = QStringLiteral(" -- The recordings drive does not answer: %1 (for %2 s)")
                           .arg(QFileInfo(file).path())
                           .arg(st.waitingMs / 1000);
        if (st.missingMs > 0)
            note += QStringLiteral("; %1 s of the take are missing so far").arg(missing);
        return note;
    }
    if (st.missingMs <= 0)
        return {};
    if (st.stalledMs <= 0)
        return QStringLiteral(" -- %1 s of the take are missing: the recording could not keep up").arg(missing);
    return QStringLiteral(" -- %1 s of the take are missing: its drive did not answer for %2 s")
        .arg(missing)
        .arg(double(st.stalledMs) / 1000, 0, 'f', 1);
}

// Removes the empty file of ours that reserved a take's name, never what
// took its place.
void dropReservation(const std::string& path)
{
    struct stat st {};
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        st.st_uid == ::geteuid())
        ::unlink(path.c_str());
}

// Removes a file of ours off the window's thread: a thumbnail, or a note.
void unlinkLater(const std::string& path)
{
    if (!path.empty())
        std::thread([path] {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::unlink(path.c_str());
        }).detach();
}

// Take thumbnails still being written, each by its writer. A name can be
// written by more than one writer at a time: a dropped take's writer still
// runs when a later take gets the name. The thumbnail follows the last take
// of its name: once the last write of the name has ended, it is removed if
// that take was dropped, never left beside nothing, nor removed from a take
// that stays.
class Thumbnails {
public:
    static std::uint64_t Writing(const QString& jpeg)
    {
        std::lock_guard lock(mutex());
        State& s = state();
        // The name is a new take's now.
        s.dropped.erase(jpeg);
        s.writers.emplace(++s.lastWriter, jpeg);
        return s.lastWriter;
    }
    // On the writer's thread; a second call for the same writer does nothing.
    static void Written(std::uint64_t writer)
    {
        std::unique_lock lock(mutex());
        State& s = state();
        const auto it = s.writers.find(writer);
        if (it == s.writers.end())
            return;
        const QString jpeg = it->second;
        s.writers.erase(it);
        if (Writes(s, jpeg))
            return;
        const bool drop = s.dropped.erase(jpeg) > 0;
        lock.unlock();
        if (drop)
            ::unlink(ZqPathFromQString(jpeg).c_str());
    }
    static void Drop(const QString& jpeg)
    {
        std::unique_lock lock(mutex());
        State& s = state();
        if (Writes(s, jpeg)) {
            s.dropped.insert(jpeg);
            return;
        }
        lock.unlock();
        unlinkLater(ZqPathFromQString(jpeg));
    }

private:
    struct State {
        std::uint64_t lastWriter = 0;
        std::map<std::uint64_t, QString> writers;
        // Names whose last take was dropped while they were being written.
        std::set<QString> dropped;
    };
    static bool Writes(const State& s, const QString& jpeg)
    {
        return std::any_of(s.writers.begin(), s.writers.end(), [&](const auto& w) { return w.second == jpeg; });
    }
    // Never destroyed: a writer may still finish while the program ends.
    static std::mutex& mutex()
    {
        static auto* m = new std::mutex;
        return *m;
    }
    static State& state()
    {
        static auto* s = new State;
        return *s;
    }
};

QString thumbnailOf(const QString& file)
{
    return file + QStringLiteral(".jpg");
}

} // namespace

// The take's folder, file and note, made on a worker: a drive that hangs or
// syncs slowly holds the worker, never the window. A reservation the start
// no longer wants is dropped, note and all, by the worker once its drive answers.
struct RecordingSession::Reservation {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    QString file;
    // What the log is to say when the note could not be written.
    QString noteError;
    std::shared_ptr<orvanta::capture::TakeFile> take;
    std::function<void(const QString&)> endNote;

    static std::shared_ptr<Reservation> Begin(const RecordingSessionHost::RecordingNamer& namer, bool openTake)
    {
        auto r = std::make_shared<Reservation>();
        r->endNote = namer.endNote;
        std::thread([r, create = namer.create, beginNote = namer.beginNote, openTake] {
            const QString file = create();
            std::shared_ptr<orvanta::capture::TakeFile> take;
            std::string error;
            // Failures show when the engine opens the file itself.
            if (!file.isEmpty() && openTake)
                take = orvanta::capture::TakeFile::create(ZqPathFromQString(file), error);
            // The file that reserved the name, as the take's note names it.
            const orvanta::capture::FileIdentity identity =
                take ? orvanta::capture::FileIdentity::ofFd(take->fd())
                     : file.isEmpty() ? orvanta::capture::FileIdentity{}
                                      : orvanta::capture::FileIdentity::ofPath(ZqPathFromQString(file));
            // Written before anything goes into the take.
            const QString noteError = !file.isEmpty() && beginNote ? beginNote(file, identity) : QString();
            std::unique_lock lock(r->mutex);
            r->done = true;
            if (r->abandoned) {
                lock.unlock();
                take.reset();
                Drop(file, r->endNote);
                return;
            }
            r->file = file;
            r->noteError = noteError;
            r->take = std::move(take);
            lock.unlock();
            r->cv.notify_all();
        }).detach();
        return r;
    }
    bool Done()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    // A quick wait, so that a drive that answers at once costs no event loop.
    bool WaitBriefly()
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(100), [this] { return done; });
    }
    // The start goes on without it; the name it reserved and its note, if
    // any, are dropped.
    void Abandon()
    {
        std::unique_lock lock(mutex);
        if (!done) {
            abandoned = true;
            return;
        }
        const QString reserved = std::exchange(file, QString());
        std::shared_ptr<orvanta::capture::TakeFile> open = std::move(take);
        lock.unlock();
        if (reserved.isEmpty() && !open)
            return;
        std::thread([reserved, endNote = endNote, open = std::move(open)]() mutable {
            if (open)
                open->close();
            open.reset();
            Drop(reserved, endNote);
        }).detach();
    }
    // On a worker, as any call on the drive may hang.
    static void Drop(const QString& reserved, const std::function<void(const QString&)>& endNote)
    {
        if (reserved.isEmpty())
            return;
        if (endNote)
            endNote(reserved);
        dropReservation(ZqPathFromQString(reserved));
    }
};

// ---------------------------------------------------------------- preview

void RecordingSession::Connect()
{
    CaptureEngine& e = h.engine();
    if ((s.PreviewConnected || s.IsRecording) && e.isGraphRunning())
        return;
    QString remembered = h.statusText();
    // A camera that is up makes an earlier connect text stale.
    if (remembered == Connecting || remembered.startsWith(ConnectFailed))
        remembered.clear();
    h.setStatus(Connecting);
    s.PreviewConnected = true;
    h.updatePreviewPanel(true, s.IsRecording);
    h.updateTransparentDual();
    h.setLiveHeader(LiveHeader::Preview);
    if (e.startPreview())
        h.setStatus(remembered);
    else
        h.setStatus(ConnectFailed + e.lastError());
}

void RecordingSession::OnPreviewStartFailed(const QString& why)
{
    if (s.PreviewConnected && !s.IsRecording)
        h.setStatus(ConnectFailed + why);
}

void RecordingSession::Disconnect()
{
    h.updateOverlayColours(true);
    if (s.IsRecording)
        Stop();
    h.engine().stopPreview();
    h.setLiveHeader(LiveHeader::NotConnected);
    s.PreviewConnected = false;
    h.updatePreviewPanel(false, false);
}

void RecordingSession::AwaitStoppedFile(int timeoutMs)
{
    if (!s.AwaitingRecordingCompletion)
        return;
    h.pumpEventsUntil([this] { return !s.AwaitingRecordingCompletion; }, timeoutMs);
    // A slow disk is waited for as long as it takes data; one that hangs is
    // not. A take the engine has closed is waited for until its completion,
    // queued meanwhile, has been handled: it is saved, not left unsaved.
    CaptureEngine& e = h.engine();
    const auto onItsWay = [&e] { return e.takeAnswering() || e.completionQueued(); };
    while (s.AwaitingRecordingCompletion && onItsWay())
        h.pumpEventsUntil([&] { return !s.AwaitingRecordingCompletion || !onItsWay(); }, 1000);
}

QString RecordingSession::LeaveUnsavedTake()
{
    if (!s.AwaitingRecordingCompletion)
        return QString();
    s.AwaitingRecordingCompletion = false;
    const QString file = ZqPathToQString(std::exchange(s.AwaitedRecordingFile, std::string()));
    const QString text =
        QStringLiteral("The recordings drive does not answer: %1. The recording could not be "
                       "saved yet; it will be checked at the next start: %2")
            .arg(QFileInfo(file).path(), file);
    h.setStatus(text);
    h.logOperation(text);
    h.keepTakeJournal(file);
    return text;
}

// ---------------------------------------------------------------- start

bool RecordingSession::CameraUp() const
{
    return s.PreviewConnected && h.engine().state() != CaptureState::Down;
}

// The handlers that run nested inside a wait may stop or abort the start,
// or start a newer one: each changes the start's identity.
bool RecordingSession::StartGone(unsigned id) const
{
    return s.RecordingStartId != id || s.RecordingAborted || !s.IsRecording;
}

void RecordingSession::FailStart(const QString& text)
{
    if (!text.isEmpty()) {
        h.setStatus(text);
        h.logOperation(text);
    }
    Abort();
    h.tellSubjectNoTake();
}

void RecordingSession::LeaveStart()
{
    // A newer start or an abort speaks for itself; a stop leaves its text
    // about saving a file, and no file was begun.
    if (s.IsRecording || s.RecordingAborted)
        return;
    const QString text = QStringLiteral("The recording was stopped before it started; nothing was recorded.");
    h.setStatus(text);
    h.logOperation(text);
}

void RecordingSession::Start(bool timed)
{
    CaptureEngine& e = h.engine();
    h.stopCountdown();
    s.RecordingAborted = false;
    s.RecordingStopping = false;
    const unsigned id = ++s.RecordingStartId;
    const auto gone = [this, id] { return StartGone(id); };

    // Made while the camera connects; waited for below.
    const RecordingSessionHost::RecordingNamer namer = h.nextRecordingNamer();
    const std::shared_ptr<Reservation> reservation = Reservation::Begin(namer, e.usesTakeFiles());
    const auto leave = [&] {
        reservation->Abandon();
        LeaveStart();
    };
    s.CurrentRecordingFile.clear();

    h.clearPerRecordingValues();
    h.updateOverlayColours(true);
    h.disableRecordButton();

    RecordingSessionHost::Options o = h.options();
    e.setFrameRate(o.fixedFrameRate ? o.frameRate : 0.0);
    s.CaptureFrameRate = FrameRate();

    if (s.IsRecording) {
        h.setStatus(QStringLiteral("Closing current recording session and starting a new one.."));
        e.stopRecording();
        s.IsRecording = false;
        e.stopPreview();
        s.PreviewConnected = false;
    }

    s.IsRecording = true;
    s.RecordingStarting = true;
    h.showAlert(QString(), false, true);
    h.updateRecordButton();
    h.applyRecordingDeinterlacing();

    s.TimedRecording = timed;
    if (timed)
        h.prepareTimedPreRoll();

    const auto upOrGone = [&] { return CameraUp() || gone(); };
    if (!s.PreviewConnected) {
        Connect();
        e.setFrameGrabber(FrameGrabberMode::PreviewStream);
        h.pumpEventsUntil(upOrGone, o.cameraFirstWaitMs);
        if (gone())
            return leave();
    }
    if (!CameraUp()) {
        h.pumpEventsUntil(upOrGone, o.cameraSecondWaitMs);
        if (gone())
            return leave();
    }
    // The take's file and note, and the disk of a take still being saved:
    // waited for in the event loop, as long as a drive that answers needs.
    if (!reservation->WaitBriefly())
        h.pumpEventsUntil([&] { return reservation->Done() || gone(); }, o.driveWaitMs);
    if (gone())
        return leave();
    if (!reservation->Done() ||
        (e.savingTake() && !h.pumpEventsUntil([&] { return !e.savingTake() || gone(); }, o.driveWaitMs))) {
        if (gone())
            return leave();
        reservation->Abandon();
        h.errorBeep(QStringLiteral("drive does not answer"));
        FailStart(QStringLiteral("The recordings drive does not answer: ") + namer.folder);
        return;
    }
    const QString file = reservation->file;
    if (!reservation->noteError.isEmpty())
        h.logOperation(reservation->noteError);
    s.CurrentRecordingFile = ZqPathFromQString(file);
    if (!file.isEmpty())
        s.SessionRecordingFiles << file;
    if (file.isEmpty() || !CameraUp()) {
        for (int i = 0; i < 3; ++i)
            h.errorBeep(QStringLiteral("camera not ready"));
        reservation->Abandon();
        FailStart(file.isEmpty()
                      ? QStringLiteral("No free file name for the recording; check the file name template.")
                      : QStringLiteral("The camera is not ready; the recording did not start."));
        return;
    }

    // The thumbnail companion, from the preview before the recording starts;
    // its write is not waited for, so that a slow drive never holds the start.
    const QString thumbnail = thumbnailOf(file);
    const std::uint64_t writer = Thumbnails::Writing(thumbnail);
    if (!e.captureFrameDetached(thumbnail, [writer](bool) { Thumbnails::Written(writer); }))
        Thumbnails::Written(writer);
    h.showAlert(QStringLiteral("Preparing for video capture.."), true, true);
    h.applyRecordingFrameGrabber();
    h.updatePreviewPanel(true, true);

    e.setRecordingFileName(file);
    o = h.options();
    if (o.preallocate) {
        if (o.preallocateMB <= 1) {
            o.preallocateMB = 1;
            h.setPreallocateOption(1);
        }
        e.setPreallocCapFileSizeInMB(o.preallocateMB);
        e.setPreallocCapFileName(o.preallocateFile);
        e.setPreallocCapFileEnabled(true);
    } else {
        e.setPreallocCapFileEnabled(false);
    }
    e.setExtraPreparation(o.extraPreparation);

    h.showAlert(QStringLiteral("Preparing to capture video.."), true, true);
    s.StoppedByFullDisk = false;
    if (!h.hasTakeJournal(file))
        h.setStatus(NoTakeJournal.trimmed());
    e.setPreparedTakeFile(std::exchange(reservation->take, nullptr));
    if (!e.startRecording()) {
        // A refused start sends no events: end it here, as a failed start.
        const QString text = ErrorSaving + file + Why(e.lastErrorReason(), e.lastError());
        reservation->Abandon();
        Thumbnails::Drop(thumbnail);
        h.errorBeep(QStringLiteral("recording refused"));
        FailStart(text);
        return;
    }
    s.AwaitingRecordingCompletion = true;
    s.AwaitedRecordingFile = s.CurrentRecordingFile;
    s.CaptureFrameRate = FrameRate();

    h.setLiveHeader(LiveHeader::Recording);
    if (o.hideVideoDuringRecording)
        e.setDisplayVisible(false);
    if (o.hideSubjectVideoDuringRecording)
        h.hideSubjectVideo();
}

double RecordingSession::FrameRate() const
{
    return FrameRate(h.engine().currentFrameRate(), h.options());
}

double RecordingSession::FrameRate(double engineRate, const RecordingSessionHost::Options& options)
{
    if (engineRate > 0)
        return engineRate;
    if (options.fixedFrameRate && options.frameRate > 0)
        return options.frameRate;
    return 29.97;
}

// A stop or an abort that came while the start was finishing has already
// asked the engine to end the take; what it recorded is kept.
void RecordingSession::OnReadyToStart()
{
    if (s.RecordingStopping)
        return;
    h.showAlert(QStringLiteral("Initiating capture.. almost there.."), true, true);
    h.engine().resumeRecording();
}

void RecordingSession::OnStarted()
{
    if (s.RecordingStopping)
        return;
    s.RecordingStarting = false;
    h.updateRecordButton();
    const RecordingSessionHost::Options o = h.options();
    if (s.TimedRecording) {
        // The countdown begins; the file is written from now on.
        s.TimedRecording = false;
        h.restartCountdown();
        if (o.giantTimerOnSubject)
            h.hideSubjectVideo();
        else if (!o.hideSubjectVideoDuringRecording)
            h.updateOverlayColours(false);
        return;
    }
    if (!o.hideSubjectVideoDuringRecording)
        h.updateOverlayColours(false);
    h.setAlertRecordingColour();
    h.showAlert(QStringLiteral("Recording now."), true, false);
    h.playRecordingSound();
}

// ---------------------------------------------------------------- while recording

void RecordingSession::CheckRecordedSize()
{
    if (!s.IsRecording || s.RecordingStarting)
        return;
    CaptureEngine& e = h.engine();
    const RecordingSessionHost::Options o = h.options();
    const std::int64_t kb = e.recordedSizeKB();
    const QString size = ZqPathToQString(ZQ_FileSizeToText(static_cast<double>(kb) * 1000.0, false));
    s.DroppedFrames = static_cast<int>(e.framesDropped());
    const QString dropped =
        s.DroppedFrames > 0 ? QStringLiteral(" (dropped %1 frames)").arg(s.DroppedFrames) : QString();
    // Said for as long as the take runs: a crash would lose it.
    const QString noNote = h.hasTakeJournal(ZqPathToQString(s.CurrentRecordingFile)) ? QString() : NoTakeJournal;
    const QString stall = DriveStallNote(e.driveStall(), ZqPathToQString(s.CurrentRecordingFile));
    if (kb / 1000 > o.maxFileSizeMB) {
        h.showAlert(QStringLiteral("Stopping recording automatically after ") + size +
                        QStringLiteral(" captured."),
                    true, true);
        Stop();
    } else if (kb / 1000 > o.warningFileSizeMB) {
        h.setStatus(QStringLiteral("Recording.. WARNING! Captured ") + size +
                    QStringLiteral(" so far -- approaching max limit set in options.") + stall + noNote);
        h.errorBeep(QStringLiteral("size warning"));
    } else {
        h.setStatus(QStringLiteral("Recording.. Captured ") + size + QStringLiteral(" so far") + dropped +
                    QStringLiteral("..") + stall + noNote);
    }
}

void RecordingSession::OnDiskFull()
{
    if (!s.IsRecording)
        return;
    s.StoppedByFullDisk = true;
    h.showAlert(QStringLiteral("Stopping recording because disk is near full."), true, true);
    Stop();
}

// ---------------------------------------------------------------- the end

void RecordingSession::EndFlags()
{
    s.IsRecording = s.RecordingStarting = s.TimedRealPhase = false;
}

void RecordingSession::Stop()
{
    if (!s.IsRecording)
        return;
    ++s.RecordingStartId;
    CaptureEngine& e = h.engine();
    h.playRecordingSound();
    s.RecordingStopping = true;
    h.stopCountdown();
    h.disableRecordButton();
    EndFlags();
    h.setStatus(QStringLiteral("Done capturing video, saving output file.."));
    s.DroppedFrames = static_cast<int>(e.framesDropped());
    h.updateOverlayColours(true);
    e.stopRecording();
    Disconnect();
    Reset(false);
    h.requestFilePanelRefresh();
}

void RecordingSession::Reset(bool full)
{
    if (full) {
        h.stopCountdown();
        h.disableRecordButton();
        EndFlags();
    }
    h.restorePreviewFrameGrabber();
    h.updateRecordButton();
    h.setLiveHeader(LiveHeader::Preview);
    h.restoreSubjectTexts();
    h.connectOrDisconnectAsNeeded();
}

void RecordingSession::Abort()
{
    ++s.RecordingStartId;
    s.IsRecording = false;
    s.RecordingStopping = true;
    // Once per recording, and not again from the events it pumps.
    if (s.AbortInProgress || s.RecordingAborted)
        return;
    s.AbortInProgress = true;
    s.RecordingAborted = true;
    h.engine().stopRecording();
    h.processEvents();
    Reset(true);
    h.engine().stopRecording();
    h.connectOrDisconnectAsNeeded();
    // The take is over: the live page is the preview's again (meters, picture).
    h.updatePreviewPanel(s.PreviewConnected, false);
    // A start that failed never stopped the preview, so no new preview brings
    // the subject's picture back: it comes back here, with the bar it had.
    if (CameraUp()) {
        h.updateOverlayColours(false);
        h.updateTransparentDual();
    }
    h.refreshButtonBars();
    s.AbortInProgress = false;
}

void RecordingSession::DeleteOwnFile(const QString& file) const
{
    if (!s.SessionRecordingFiles.contains(file))
        return;
    // Off the window's thread: the drive may not answer.
    std::thread([path = ZqPathFromQString(file)] {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }).detach();
    Thumbnails::Drop(thumbnailOf(file));
}

void RecordingSession::DropTake(const QString& file)
{
    const QString text = ErrorSaving + file + Why(h.engine().lastErrorReason(), QString());
    h.setStatus(text);
    h.logOperation(text);
    DeleteOwnFile(file);
}

void RecordingSession::OnCompleted(const QString& file, bool success)
{
    const orvanta::capture::RecordingEnd& end = h.engine().lastRecordingEnd();
    const bool ownEnd = end.file == file;
    // A take that could not be finished but holds what was written stays,
    // with its note, for the repair at the next start.
    const bool keep = !success && ownEnd && end.keptUnfinished;
    const QString problem = ownEnd ? end.problem : QString();
    if (ZqPathFromQString(file) == s.AwaitedRecordingFile) {
        s.AwaitingRecordingCompletion = false;
        s.AwaitedRecordingFile.clear();
    }
    // A recording replaced by a newer one: save or drop that clip only.
    const bool current = file == ZqPathToQString(s.CurrentRecordingFile);
    // The engine ended the take by itself (a lost source): the session stops too.
    const bool endedByEngine = current && s.IsRecording;
    if (endedByEngine) {
        h.stopCountdown();
        EndFlags();
        s.RecordingStopping = true;
    }
    // A take that closed with frames is kept, however it was ended.
    if (success) {
        if (current)
            h.updateOverlayColours(true);
        h.recordingSaved(file);
        if (endedByEngine) {
            Disconnect();
            Reset(false);
        }
    } else {
        if (!keep)
            DropTake(file);
        if (current) {
            Abort();
            h.forgetLastRecording();
        }
    }
    if (!problem.isEmpty())
        ReportProblem(problem);
    s.SessionRecordingFiles.removeAll(file);
    if (keep)
        h.keepTakeJournal(file);
    else
        h.endTakeJournal(file);
    if (current && s.StoppedByFullDisk) {
        s.StoppedByFullDisk = false;
        if (!keep)
            ReportFullDisk(file, success && QFileInfo(file).isFile());
    }
}

// Said three ways, as it happened without the operator's doing.
void RecordingSession::ReportProblem(const QString& text)
{
    h.setStatus(text);
    h.logOperation(text);
    h.showWarning(text);
}

// Said three ways, as a full disk ends the take without the operator's doing.
void RecordingSession::ReportFullDisk(const QString& file, bool kept)
{
    const QString text =
        kept ? QStringLiteral("The disk is full. The recording was stopped and kept: ") + file
             : QStringLiteral("The disk is full. The recording was stopped; it held nothing usable and was "
                              "removed: ") +
                   file;
    ReportProblem(text);
}
