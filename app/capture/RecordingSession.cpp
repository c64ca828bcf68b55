#include "app/capture/RecordingSession.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/ZqProgressWatch.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/TakeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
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
// A take's file or note not ready this long after the key is said.
constexpr int kDriveSlowMs = 500;
// How often a start waiting for a busy drive looks at its progress.
constexpr int kDriveLookMs = 250;
// A take held in memory for its file gives up past this share of its room,
// well before the oldest of it would be dropped.
constexpr int kHeldRoomPercent = 50;
// How long a take stopped before its file was made is followed, so that it
// is saved as the session's own.
constexpr int kHeldFileWaitMs = 600000;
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
QString DriveStallNote(orvanta::capture::DriveStall st, const QString& file)
{
    // Said in tenths of a second: less is a frame at a stall's edge, never "0.0 s".
    if (st.missingMs < 50)
        st.missingMs = 0;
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
// With an engine that writes through take files, the take records from the
// key on into held, and the worker hands it its file once the note is written.
struct RecordingSession::Reservation {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    QString file;
    // What the log is to say when the note could not be written.
    QString noteError;
    // The system's words when the take's file could not be made.
    QString createError;
    std::shared_ptr<orvanta::capture::TakeFile> take;
    std::shared_ptr<orvanta::capture::TakeFile> held;
    // The engine records into held: the take's end is the engine's to report.
    bool given = false;
    std::function<void(const QString&)> endNote;

    static std::shared_ptr<Reservation> Begin(const RecordingSessionHost::RecordingNamer& namer, bool openTake)
    {
        auto r = std::make_shared<Reservation>();
        r->endNote = namer.endNote;
        if (openTake)
            r->held = orvanta::capture::TakeFile::pending();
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
            // The take held from the key on gets its file, or learns it gets none.
            const bool handedOver = !r->abandoned && take && r->held && r->held->adopt(*take);
            if (r->held && !handedOver)
                r->held->fail();
            if (r->abandoned || (r->held && take && !handedOver)) {
                lock.unlock();
                take.reset();
                Drop(file, r->endNote);
                return;
            }
            r->file = file;
            r->noteError = noteError;
            r->createError = QString::fromStdString(error);
            if (!r->held)
                r->take = std::move(take);
        }).detach();
        return r;
    }
    bool Done()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void GivenToEngine()
    {
        std::lock_guard lock(mutex);
        given = true;
    }
    // The start goes on without it; the name it reserved and its note, if
    // any, are dropped. A take that already writes into its file keeps both.
    void Abandon()
    {
        std::unique_lock lock(mutex);
        if (held)
            held->fail();
        if (!done) {
            abandoned = true;
            return;
        }
        if (given && held->isOpen())
            return;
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

// A start in progress, handed from each step to the next: each goes on from
// the event that ends its wait, and only while its take is still the current one.
struct RecordingSession::Starting {
    unsigned id = 0;
    std::shared_ptr<Reservation> reservation;
    // Names the recordings folder for the operator.
    QString folder;
    // The engine records the take from the key on, its file still being made.
    bool held = false;
    // The options as they were at the key (each look at them costs the window).
    RecordingSessionHost::Options options;
    // The wait for the drive so far, counted in the steps' time-outs, and
    // its disk's progress meanwhile.
    int driveWaitedMs = 0;
    std::optional<ZqProgressWatch> driveWatch;
    // Given up with the drive still working: the take held in memory had
    // no more room, or the drive took too long.
    bool driveTooSlow = false;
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

void RecordingSession::AwaitStoppedFile()
{
    // A slow disk is waited for as long as it takes data; one that has taken
    // none for a while, since before the stop it may be, is not: no wait
    // helps it. A take the engine has closed is waited for until its
    // completion, queued meanwhile, has been handled: it is saved, not left
    // unsaved.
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
    // What the take still held in memory goes with the program.
    const std::int64_t heldMs = h.engine().heldForDriveMs();
    const QString lost = heldMs > 0 ? QStringLiteral("; its last %1 s, held in memory, are lost")
                                          .arg(double(heldMs) / 1000, 0, 'f', 1)
                                    : QString();
    const QString text =
        QStringLiteral("The recordings drive does not answer: %1. The recording could not be "
                       "saved yet%2; it will be checked at the next start: %3")
            .arg(QFileInfo(file).path(), lost, file);
    h.setStatus(text);
    h.logOperation(text);
    // The next start repairs the take from what reached the file, and says the rest is lost.
    h.noteUnwrittenTake(file, h.engine().stoppedTakeMs(file), heldMs);
    h.keepTakeJournal(file);
    return text;
}

// ---------------------------------------------------------------- start

bool RecordingSession::CameraUp(const State& s, const CaptureEngine& e)
{
    return s.PreviewConnected && e.state() != CaptureState::Down;
}

bool RecordingSession::CameraUp() const
{
    return CameraUp(s, h.engine());
}

// The handlers that run while a start waits may stop or abort it, or start a
// newer one: each changes the start's identity.
bool RecordingSession::Gone(const State& s, unsigned id)
{
    return s.RecordingStartId != id || s.RecordingAborted || !s.IsRecording;
}

bool RecordingSession::StartGone(unsigned id) const
{
    return Gone(s, id);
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

void RecordingSession::LeaveStart(const std::shared_ptr<Starting>& t)
{
    t->reservation->Abandon();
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
    auto t = std::make_shared<Starting>();
    t->id = ++s.RecordingStartId;

    // Made while the camera connects; waited for below.
    const RecordingSessionHost::RecordingNamer namer = h.nextRecordingNamer();
    t->reservation = Reservation::Begin(namer, e.usesTakeFiles());
    t->folder = namer.folder;
    s.CurrentRecordingFile.clear();

    h.clearPerRecordingValues();
    h.updateOverlayColours(true);
    h.disableRecordButton();

    t->options = h.options();
    const RecordingSessionHost::Options& o = t->options;
    e.setFrameRate(o.fixedFrameRate ? o.frameRate : 0.0);
    s.CaptureFrameRate = FrameRate(e.currentFrameRate(), o);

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

    if (!s.PreviewConnected) {
        Connect();
        e.setFrameGrabber(FrameGrabberMode::PreviewStream);
        return ContinueWhenCamera(t, o.cameraFirstWaitMs, false);
    }
    AfterCamera(t, false);
}

// The steps' waits look at the flags and the engine only: the session and
// its host are made afresh for every step.
void RecordingSession::ContinueWhenCamera(const std::shared_ptr<Starting>& t, int timeoutMs, bool lastWait)
{
    const CaptureEngine* engine = &h.engine();
    h.continueWhen([st = s, id = t->id, engine] { return CameraUp(st, *engine) || Gone(st, id); }, timeoutMs,
                   [t, lastWait, st = s](RecordingSessionHost& host, bool) {
                       RecordingSession(host, st).AfterCamera(t, lastWait);
                   });
}

void RecordingSession::AfterCamera(const std::shared_ptr<Starting>& t, bool lastWaitDone)
{
    if (StartGone(t->id))
        return LeaveStart(t);
    if (!CameraUp() && !lastWaitDone)
        return ContinueWhenCamera(t, t->options.cameraSecondWaitMs, true);
    Reservation& r = *t->reservation;
    if (CameraUp() && r.held) {
        // The picture starts at the key: the take records from now on into
        // memory while its file and note are made.
        h.showAlert(QStringLiteral("Preparing for video capture.."), true, true);
        h.applyRecordingFrameGrabber();
        h.updatePreviewPanel(true, true);
        if (!HandToEngine(r.held, QString(), t->options))
            return;
        t->held = true;
        r.GivenToEngine();
    }
    // The take's file and note: waited for as long as a drive that answers
    // needs. A take before that is still being saved is not waited for: it
    // closes into its own file beside this one.
    if (r.Done())
        return AfterDrive(t, true);
    // A disk that keeps finishing requests is busy, not gone: the start
    // waits on for it. Without a count the wait is a fixed one.
    if (const auto progress = h.driveProgress(t->folder)) {
        t->driveWatch.emplace(t->options.driveWaitMs);
        t->driveWatch->Stalled(std::string(), progress, 0);
    }
    const int slowAfterMs = std::min(kDriveSlowMs, t->options.driveWaitMs);
    ContinueWhenDrive(t, slowAfterMs, [slowAfterMs](RecordingSession& session, const std::shared_ptr<Starting>& st) {
        session.SayDriveSlow(*st);
        st->driveWaitedMs = slowAfterMs;
        if (st->driveWatch)
            return session.ContinueWhileDriveWorks(st);
        session.ContinueWhenDrive(st, st->options.driveWaitMs - slowAfterMs,
                                  [](RecordingSession& later, const std::shared_ptr<Starting>& lt) {
                                      later.AfterDrive(lt, false);
                                  });
    });
}

void RecordingSession::ContinueWhileDriveWorks(const std::shared_ptr<Starting>& t)
{
    Starting& st = *t;
    // Stood still for the whole wait: the drive does not answer.
    if (st.driveWatch->Stalled(std::string(), h.driveProgress(st.folder), st.driveWaitedMs))
        return AfterDrive(t, false);
    // What is held meanwhile lives in memory: it must not outgrow its room.
    if (h.engine().heldForFilePercent() >= kHeldRoomPercent ||
        st.driveWaitedMs >= std::max(BusyDriveMaxMs, st.options.driveWaitMs)) {
        st.driveTooSlow = true;
        return AfterDrive(t, false);
    }
    st.driveWaitedMs += kDriveLookMs;
    ContinueWhenDrive(t, kDriveLookMs, [](RecordingSession& session, const std::shared_ptr<Starting>& later) {
        session.ContinueWhileDriveWorks(later);
    });
}

void RecordingSession::ContinueWhenDrive(
    const std::shared_ptr<Starting>& t, int timeoutMs,
    std::function<void(RecordingSession&, const std::shared_ptr<Starting>&)> notYet)
{
    const std::shared_ptr<Reservation> r = t->reservation;
    h.continueWhen([st = s, id = t->id, r] { return r->Done() || Gone(st, id); }, timeoutMs,
                   [t, st = s, notYet = std::move(notYet)](RecordingSessionHost& host, bool) {
                       RecordingSession session(host, st);
                       if (t->reservation->Done() || session.StartGone(t->id))
                           return session.AfterDrive(t, t->reservation->Done());
                       notYet(session, t);
                   });
}

void RecordingSession::SayDriveSlow(const Starting& t)
{
    h.setStatus(t.held ? QStringLiteral("Recording.. The recordings drive is slow: the take is kept in memory "
                                        "until its file is ready: ") +
                             t.folder
                       : QStringLiteral("Waiting for the recordings drive: ") + t.folder);
}

void RecordingSession::AfterDrive(const std::shared_ptr<Starting>& t, bool ready)
{
    Reservation& r = *t->reservation;
    if (StartGone(t->id)) {
        // Stopped while the file was being made: what was held from the key
        // to the stop is written once the file is there, and saved then.
        if (t->held && !s.RecordingAborted)
            return AwaitHeldFile(t->reservation);
        return LeaveStart(t);
    }
    if (!ready) {
        r.Abandon();
        if (t->driveTooSlow) {
            h.errorBeep(QStringLiteral("drive too slow"));
            FailStart(QStringLiteral("The recordings drive is too slow to start the recording: ") + t->folder);
            return;
        }
        h.errorBeep(QStringLiteral("drive does not answer"));
        FailStart(QStringLiteral("The recordings drive does not answer: ") + t->folder);
        return;
    }
    const QString file = r.file;
    if (!r.noteError.isEmpty())
        h.logOperation(r.noteError);
    s.CurrentRecordingFile = ZqPathFromQString(file);
    if (!file.isEmpty())
        s.SessionRecordingFiles << file;
    if (file.isEmpty() || !CameraUp()) {
        for (int i = 0; i < 3; ++i)
            h.errorBeep(QStringLiteral("camera not ready"));
        r.Abandon();
        FailStart(file.isEmpty()
                      ? QStringLiteral("No free file name for the recording; check the file name template.")
                      : QStringLiteral("The camera is not ready; the recording did not start."));
        return;
    }
    if (t->held && !r.held->isOpen()) {
        // The file could not be made: the take held so far goes.
        const QString text = ErrorSaving + file + Why(r.createError, QString());
        h.errorBeep(QStringLiteral("recording refused"));
        FailStart(text);
        return;
    }

    // The thumbnail companion, from the picture shown now; its write is not
    // waited for, so that a slow drive never holds the start.
    const QString thumbnail = thumbnailOf(file);
    const std::uint64_t writer = Thumbnails::Writing(thumbnail);
    if (!h.engine().captureFrameDetached(thumbnail, [writer](bool) { Thumbnails::Written(writer); }))
        Thumbnails::Written(writer);
    if (t->held) {
        s.AwaitedRecordingFile = s.CurrentRecordingFile;
        if (!h.hasTakeJournal(file))
            h.setStatus(NoTakeJournal.trimmed());
        return;
    }
    h.showAlert(QStringLiteral("Preparing for video capture.."), true, true);
    h.applyRecordingFrameGrabber();
    h.updatePreviewPanel(true, true);
    if (!HandToEngine(std::exchange(r.take, nullptr), file, t->options)) {
        r.Abandon();
        Thumbnails::Drop(thumbnail);
    }
}

bool RecordingSession::HandToEngine(std::shared_ptr<orvanta::capture::TakeFile> take, const QString& file,
                                    RecordingSessionHost::Options o)
{
    CaptureEngine& e = h.engine();
    e.setRecordingFileName(file);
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
    if (!file.isEmpty() && !h.hasTakeJournal(file))
        h.setStatus(NoTakeJournal.trimmed());
    e.setPreparedTakeFile(std::move(take));
    if (!e.startRecording()) {
        // A refused start sends no events: end it here, as a failed start.
        const QString text = (file.isEmpty() ? QStringLiteral("The recording could not start")
                                             : ErrorSaving + file) +
                             Why(e.lastErrorReason(), e.lastError());
        h.errorBeep(QStringLiteral("recording refused"));
        FailStart(text);
        return false;
    }
    s.AwaitingRecordingCompletion = true;
    s.AwaitedRecordingFile = s.CurrentRecordingFile;
    s.CaptureFrameRate = FrameRate(e.currentFrameRate(), o);

    h.setLiveHeader(LiveHeader::Recording);
    if (o.hideVideoDuringRecording)
        e.setDisplayVisible(false);
    if (o.hideSubjectVideoDuringRecording)
        h.hideSubjectVideo();
    return true;
}

// Takes stopped before their files were made, whose names the session does
// not know yet (window's thread only).
std::vector<std::shared_ptr<RecordingSession::Reservation>>& RecordingSession::HeldTakes()
{
    static auto* held = new std::vector<std::shared_ptr<Reservation>>;
    return *held;
}

// A take stopped before its file was made: once the file is there the
// engine writes what was held and reports the take by that name, which the
// session then knows as its own (at the latest when that report comes).
void RecordingSession::AwaitHeldFile(const std::shared_ptr<Reservation>& r)
{
    std::erase(HeldTakes(), r);
    if (!r->Done()) {
        HeldTakes().push_back(r);
        h.continueWhen([r] { return r->Done(); }, kHeldFileWaitMs, [r, st = s](RecordingSessionHost& host, bool done) {
            if (done)
                RecordingSession(host, st).AwaitHeldFile(r);
        });
        return;
    }
    if (r->file.isEmpty() || !r->held->isOpen())
        return;
    if (!r->noteError.isEmpty())
        h.logOperation(r->noteError);
    if (!s.SessionRecordingFiles.contains(r->file))
        s.SessionRecordingFiles << r->file;
    if (s.AwaitingRecordingCompletion && s.AwaitedRecordingFile.empty())
        s.AwaitedRecordingFile = ZqPathFromQString(r->file);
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
    // A take whose file is still being made has the drive's message.
    if (!s.IsRecording || s.RecordingStarting || s.CurrentRecordingFile.empty())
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
    for (const std::shared_ptr<Reservation>& r : std::vector(HeldTakes()))
        if (r->Done() && r->file == file)
            AwaitHeldFile(r);
    if (file.isEmpty()) {
        // A take given up before its file was made: its start said why, and
        // nothing was written anywhere.
        if (s.AwaitedRecordingFile.empty())
            s.AwaitingRecordingCompletion = false;
        return;
    }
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
    if (keep && end.takenMs >= 0)
        h.noteUnwrittenTake(file, end.takenMs, -1);
    if (keep)
        h.keepTakeJournal(file);
    else
        h.endTakeJournal(file);
    if (current && s.StoppedByFullDisk) {
        s.StoppedByFullDisk = false;
        if (!keep)
            ReportFullDiskOnceSeen(file, success);
    }
}

// Whether the take is still there is asked of its drive on a worker: the
// report comes once the drive answers, however long it takes.
void RecordingSession::ReportFullDiskOnceSeen(const QString& file, bool success)
{
    if (!success) {
        ReportFullDisk(file, false);
        return;
    }
    auto isFile = std::make_shared<std::atomic<int>>(-1);
    std::thread([path = ZqPathFromQString(file), isFile] {
        struct stat st {};
        isFile->store(::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0);
    }).detach();
    h.continueWhen([isFile] { return isFile->load() >= 0; }, kHeldFileWaitMs,
                   [file, isFile, st = s](RecordingSessionHost& host, bool) {
                       // A drive silent for all that while: what the engine closed is kept.
                       RecordingSession(host, st).ReportFullDisk(file, isFile->load() != 0);
                   });
}

void RecordingSession::OnTakeWaitsForDrive(const QString& file, std::int64_t heldMs)
{
    const QString text = QStringLiteral("The recordings drive does not answer: %1. The recording's last %2 s are "
                                        "held in memory and written once it answers: %3")
                             .arg(QFileInfo(file).path())
                             .arg(double(heldMs) / 1000, 0, 'f', 1)
                             .arg(file);
    h.setStatus(text);
    h.logOperation(text);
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
