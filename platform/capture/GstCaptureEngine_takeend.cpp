// The end of the engine's takes: a stopped take drained into its file,
// watched while its drive does not answer, then checked, repaired where
// needed and synced on a worker, and its end reported.
#include "platform/capture/GstCaptureEngine.h"

#include "foundation/ZqFileIo.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/AviRepair.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstCaptureEngineInternal.h"

#include <gst/gst.h>

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orvanta::capture {

using namespace gstengine;

namespace {

quint32 readLe32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}

// An AVI whose RIFF header was completed at the end of the stream and whose
// data holds something (a video frame when video was recorded): a stop within
// a frame of the start can leave the muxer with headers or sound only. Read
// through the take's own descriptor, whatever its name leads to now.
bool aviLooksValid(const TakeFile& take, bool needVideo)
{
    QByteArray head(64 * 1024, '\0');
    ssize_t got;
    do
        got = ::pread(take.fd(), head.data(), size_t(head.size()), 0);
    while (got < 0 && errno == EINTR);
    if (got < 12)
        return false;
    head.truncate(got);
    if (!head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return false;
    const quint32 riffSize = readLe32(head, 4);
    if (riffSize <= 4 || qint64(riffSize) + 8 > take.size())
        return false;
    const qsizetype movi = head.indexOf("movi");
    if (movi < 8 || head.mid(movi - 8, 4) != "LIST" || readLe32(head, movi - 4) <= 4)
        return false;
    if (!needVideo)
        return true;
    const qsizetype avih = head.indexOf("avih"); // main header: total frames at +16
    return avih > 0 && avih + 28 <= head.size() && readLe32(head, avih + 8 + 16) > 0;
}

// The take's end as the operator hears of it: what went wrong, in one sentence.
QString lostTailText(const QString& file, std::int64_t frames, double fps)
{
    const QString seconds = fps > 0 ? QStringLiteral(" (%1 s)").arg(double(frames) / fps, 0, 'f', 1) : QString();
    return QStringLiteral("The disk stopped taking data while the recording was being saved: its last %1 "
                          "frames%2 were lost, the rest is kept: %3")
        .arg(frames)
        .arg(seconds, file);
}

// Checks, repairs where needed and syncs a closed take; runs on a worker
// thread, as any of it may wait on a slow or failing disk.
void closeTake(GstCaptureEngine::Closing& c)
{
    TakeFile& take = *c.take;
    if (c.file.isEmpty()) {
        // Given up before its file was made: nothing was written anywhere.
        c.ok = false;
        return;
    }
    const std::string path = ZqPathFromQString(c.file);
    const bool holdsData = c.data && c.linked && take.buffersWritten.load() >= 2;
    RecordingEnd& end = c.end;
    end.file = c.file;
    const bool driveGone = driveGoneError(take.writeError.load());
    if (driveGone || !take.stillAtItsName()) {
        // Nothing can be checked or repaired under the name now. Whatever
        // reached the drive stays, and so does the note, for a repair once
        // it is back; what the name leads to now is never touched.
        take.sync();
        c.ok = false;
        end.keptUnfinished = true;
        struct stat folder {};
        if (driveGone || ::stat(folderOf(path).c_str(), &folder) != 0)
            end.problem = holdsData ? QStringLiteral("The drive of the recording went away; what was written "
                                                     "is kept: ") +
                                          c.file
                                    : QStringLiteral("The drive of the recording went away before anything "
                                                     "was written: ") +
                                          c.file;
        else
            end.problem = QStringLiteral("The recording's file was moved or replaced while it was being "
                                         "written; what is at its name now was left alone: ") +
                          c.file;
        qCWarning(lcCapture) << "recording's file gone:" << c.file << "error" << take.writeError.load();
        return;
    }
    bool ok = c.eos && !c.failed && c.data && aviLooksValid(take, c.hasVideo);
    std::int64_t framesInFile = -1;
    // Why a take that may hold frames could not be finished; empty when it could.
    QString unfinished;
    if (!ok && c.data && c.linked) {
        // The muxer could not close the file (a full disk, a write error, a
        // stop that gave up): what it wrote still plays once its headers
        // say how much there is. Only a take known to hold nothing is lost.
        const AviRepair::Result repaired = AviRepair::repair(path);
        ok = repaired.usable();
        framesInFile = repaired.videoFrames;
        if (!ok && !repaired.nothingUsable())
            unfinished = QString::fromStdString(repaired.error);
        qCWarning(lcCapture) << "recording not closed by the muxer:" << c.file << "kept" << ok << "frames"
                             << repaired.videoFrames << "index" << repaired.indexWritten
                             << QString::fromStdString(repaired.error);
        ++c.step;
    }
    // The take is on the disk, its name included, before anyone is told it
    // is saved (and its note goes).
    if (holdsData && (!take.sync() || ZqSyncFolderOf(path) != 0)) {
        int none = 0;
        take.syncError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    }
    if (const int err = take.syncError.load(); err != 0 && holdsData) {
        c.ok = false;
        end.keptUnfinished = true;
        const QString shortage = QString::fromStdString(resourceShortage(err));
        const QString why = shortage.isEmpty()
                                ? QStringLiteral("its disk reported an error (%1)").arg(QString::fromUtf8(g_strerror(err)))
                                : shortage;
        end.problem = QStringLiteral("The recording could not be saved safely: %1; it is kept as written and will "
                                     "be checked at the next start: %2")
                          .arg(why, c.file);
        qCWarning(lcCapture) << "recording's sync failed:" << c.file << g_strerror(err);
        return;
    }
    if (!unfinished.isEmpty()) {
        // A full disk or a failing one may let the repair finish later.
        c.ok = false;
        end.keptUnfinished = true;
        end.problem =
            QStringLiteral("The recording could not be finished (%1); it is kept as written and will be "
                           "checked at the next start: %2")
                .arg(unfinished, c.file);
        return;
    }
    c.ok = ok;
    if (ok && c.gaveUp && c.hasVideo && framesInFile >= 0 && c.framesMeant > framesInFile) {
        end.framesLost = c.framesMeant - framesInFile;
        end.problem = lostTailText(c.file, end.framesLost, c.frameRate);
    }
    end.missingMs = c.missingMs;
    end.stalledMs = take.stalledMs.load();
    // Said in tenths of a second: less is a frame at a stall's edge, never "0.0 s".
    if (ok && c.missingMs >= 50) {
        // Time is left out whatever holds the writing up; only a write that
        // waited is the drive's doing.
        const QString why = end.stalledMs > 0 ? QStringLiteral("The recordings drive did not answer for %1 s "
                                                                "during the recording")
                                                    .arg(double(end.stalledMs) / 1000, 0, 'f', 1)
                                              : QStringLiteral("The recording could not keep up");
        const QString missing = why + QStringLiteral(": %1 s of it could not be written and are missing, "
                                                     "picture and sound alike")
                                          .arg(double(c.missingMs) / 1000, 0, 'f', 1);
        // After a lost tail, which names the file already.
        end.problem = end.problem.isEmpty() ? missing + QStringLiteral("; the rest is saved: ") + c.file
                                            : end.problem + QStringLiteral(". ") + missing + QLatin1Char('.');
    }
}

} // namespace

// ---------------------------------------------------------------- a take's end

// What the muxer still has to write (the frames queued when the stop came,
// the index, the headers) takes as long as the disk needs; the stop gives up
// only when nothing more is written for a while.
bool GstCaptureEngine::finalizingStalled(Recording& rec)
{
    // Waiting for a file still being made is no stall: whoever makes it
    // bounds that wait, and gives the take up when it never comes.
    if (rec.take->isPending())
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t bytes = rec.take->bytesWritten.load();
    if (bytes != rec.progressBytes) {
        rec.progressBytes = bytes;
        rec.progressMs = now;
        return false;
    }
    return now - rec.progressMs >= m_finalizeStallMs;
}

bool GstCaptureEngine::closingUnanswered(Closing& closing)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t bytes = closing.take->bytesWritten.load();
    const int step = closing.step.load();
    if (bytes != closing.progressBytes || step != closing.progressStep) {
        closing.progressBytes = bytes;
        closing.progressStep = step;
        closing.progressMs = now;
        return false;
    }
    return now - closing.progressMs >= m_unansweredMs;
}

std::int64_t GstCaptureEngine::heldForDriveMs() const
{
    std::int64_t held = 0;
    for (const std::unique_ptr<Recording>& rec : m_stopping)
        held = std::max(held, rec->gaps.waitingNs() / 1'000'000);
    return held;
}

int GstCaptureEngine::heldForFilePercent() const
{
    if (!m_rec || !m_rec->holding.load(std::memory_order_relaxed) || !m_rec->videoQueue)
        return 0;
    guint level = 0;
    guint bound = 0;
    g_object_get(m_rec->videoQueue, "current-level-bytes", &level, "max-size-bytes", &bound, nullptr);
    return bound == 0 ? 0 : int(std::uint64_t(level) * 100 / bound);
}

std::int64_t GstCaptureEngine::stoppedTakeMs(const QString& file) const
{
    for (const std::unique_ptr<Recording>& rec : m_stopping)
        if (rec->file == file)
            return rec->gaps.takenNs() / 1'000'000;
    return -1;
}

bool GstCaptureEngine::takeAnswering() const
{
    // The stop's watch notes each time the file grows; growth it has not
    // looked at yet (a late timer on a busy machine) counts all the same.
    constexpr qint64 kAnsweringMs = 2000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const std::unique_ptr<Recording>& rec : m_stopping)
        if (now - rec->progressMs < kAnsweringMs || rec->take->bytesWritten.load() != rec->progressBytes)
            return true;
    for (const std::shared_ptr<Closing>& closing : m_closings) {
        if (now - closing->progressMs < kAnsweringMs || closing->take->bytesWritten.load() != closing->progressBytes ||
            closing->step.load() != closing->progressStep)
            return true;
        // Closed, its report on its way to this thread.
        std::lock_guard lock(closing->mutex);
        if (closing->done)
            return true;
    }
    return false;
}

// A stopped take whose file stops taking data is not given up while the
// program runs: what it holds in memory is written once the drive answers,
// and no other take waits for it meanwhile. The operator hears of it once.
void GstCaptureEngine::watchFinalizing()
{
    for (const std::unique_ptr<Recording>& rec : m_stopping)
        endStreamsLeftBehind(*rec);
    for (const std::unique_ptr<Recording>& rec : m_stopping) {
        if (rec->toldWaiting || !finalizingStalled(*rec))
            continue;
        rec->toldWaiting = true;
        const std::int64_t heldMs = rec->gaps.waitingNs() / 1'000'000;
        qCWarning(lcCapture) << "recording's drive does not answer; what the take holds waits for it:"
                             << fileOf(*rec) << heldMs << "ms";
        Q_EMIT takeWaitsForDrive(fileOf(*rec), heldMs);
    }
    for (const std::shared_ptr<Closing>& closing : std::vector(m_closings))
        if (closingUnanswered(*closing))
            abandonClosing(closing);
    if (m_stopping.empty() && m_closings.empty())
        m_finalizeTimer.stop();
}

void GstCaptureEngine::abandonClosing(const std::shared_ptr<Closing>& closing)
{
    qCWarning(lcCapture) << "recording's drive does not answer; left for the next start:" << closing->file;
    RecordingEnd end;
    end.file = closing->file;
    end.keptUnfinished = true;
    end.takenMs = closing->takenMs;
    end.problem = QStringLiteral("The recordings drive does not answer: %1. The recording could not be saved "
                                 "yet; it will be checked at the next start: %2")
                      .arg(QString::fromStdString(folderOf(ZqPathFromQString(closing->file))), closing->file);
    reportClosing(closing, false, end);
}

bool GstCaptureEngine::drainStoppedTakes(int boundMs)
{
    const qint64 until = boundMs < 0 ? std::numeric_limits<qint64>::max()
                                     : QDateTime::currentMSecsSinceEpoch() + boundMs;
    // Each stopped take's branch drains into its file as long as it makes
    // progress; the first that does not is given up, at once when it has
    // made none for a while already.
    while (!m_stopping.empty()) {
        Recording* rec = m_stopping.front().get();
        for (bool first = true;; first = false) {
            {
                std::unique_lock lock(rec->eosMutex);
                if (rec->eosCv.wait_for(lock, std::chrono::milliseconds(first ? 0 : 100), [rec] { return rec->eos; }))
                    break;
            }
            endStreamsLeftBehind(*rec);
            if (QDateTime::currentMSecsSinceEpoch() >= until)
                return false; // the stop's own watch goes on
            if (finalizingStalled(*rec)) {
                rec->gaveUp = true;
                break;
            }
        }
        finishRecording(rec->generation);
    }
    return true;
}

void GstCaptureEngine::closeRecording(int boundMs)
{
    if (m_rec)
        stopRecording();
    const qint64 until = boundMs < 0 ? std::numeric_limits<qint64>::max()
                                     : QDateTime::currentMSecsSinceEpoch() + boundMs;
    const auto timeLeft = [until] { return QDateTime::currentMSecsSinceEpoch() < until; };
    if (!drainStoppedTakes(boundMs))
        return;
    // Checked and synced on their threads: waited for while they make
    // progress, as a disk that hangs must not hold the program.
    for (const std::shared_ptr<Closing>& closing : std::vector(m_closings)) {
        bool done = false;
        for (bool first = true;; first = false) {
            std::unique_lock lock(closing->mutex);
            done = closing->cv.wait_for(lock, std::chrono::milliseconds(first ? 0 : 100),
                                        [&] { return closing->done; });
            lock.unlock();
            if (done || !timeLeft() || closingUnanswered(*closing))
                break;
        }
        if (done)
            completeRecording(closing->generation);
        else
            qCWarning(lcCapture) << "recording still being closed:" << closing->file;
    }
}

void GstCaptureEngine::finishRecording(int generation)
{
    std::unique_ptr<Recording> rec;
    if (m_rec && m_rec->generation == generation) {
        rec = std::move(m_rec);
        m_diskTimer.stop();
    } else {
        const auto it = std::find_if(m_stopping.begin(), m_stopping.end(),
                                     [generation](const auto& r) { return r->generation == generation; });
        if (it == m_stopping.end())
            return;
        rec = std::move(*it);
        m_stopping.erase(it);
    }
    for (auto [tee, pad] : {std::pair{rec->videoTee, rec->videoTeePad.get()},
                            std::pair{rec->audioTee, rec->audioTeePad.get()}}) {
        if (!pad)
            continue;
        if (GstPtr<GstPad> peer{gst_pad_get_peer(pad)})
            gst_pad_unlink(pad, peer.get());
        gst_element_release_request_pad(tee, pad);
    }
    {
        std::lock_guard lock(rec->eosMutex);
        if (rec->eos)
            rec->inFlightAllowance = 0; // everything was pushed out
    }
    const std::int64_t dropped = droppedOf(*rec);
    guint queued = 0;
    if (rec->videoQueue)
        g_object_get(rec->videoQueue, "current-level-buffers", &queued, nullptr);
    // Out of the live pipeline at once; brought down on the worker, as a
    // stop that gave up may find the sink in a write the drive never ends.
    GstElement* bin = GST_ELEMENT(gst_object_ref(rec->bin));
    gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
    if (m_stopping.empty() && !m_rec) {
        m_finalCaptured = rec->videoOut;
        m_finalDropped = dropped;
    }

    auto closing = std::make_shared<Closing>();
    closing->generation = rec->generation;
    closing->file = fileOf(*rec);
    closing->take = rec->take;
    {
        std::lock_guard lock(rec->eosMutex);
        closing->eos = rec->eos;
    }
    closing->failed = rec->failed;
    closing->data = rec->hasVideo ? rec->videoOut > 0 : rec->audioOut > 0;
    closing->linked = rec->linked;
    closing->hasVideo = rec->hasVideo;
    closing->gaveUp = rec->gaveUp;
    closing->framesMeant = rec->videoOut + std::int64_t(queued);
    closing->frameRate = currentFrameRate();
    closing->missingMs = rec->gaps.leftOutNs() / 1'000'000;
    closing->takenMs = rec->gaps.takenNs() / 1'000'000;
    qCInfo(lcCapture) << "recording closing:" << rec->file << "frames" << rec->videoOut << "eos" << closing->eos
                      << "gave up" << rec->gaveUp;
    // No progress since the stop's watch last saw some counts as none.
    closing->progressBytes = closing->take->bytesWritten.load();
    closing->progressMs = rec->progressMs > 0 && closing->progressBytes == rec->progressBytes
                              ? rec->progressMs
                              : QDateTime::currentMSecsSinceEpoch();
    m_closings.push_back(closing);
    // A camera that was to stop once the branches had drained stops now.
    if (m_liveAfterRecording != LiveAfterRecording::Keep)
        QTimer::singleShot(0, this, &GstCaptureEngine::runLiveStep);
    // Watches the closing too: a drive that hangs must not leave the take
    // "being saved" for ever.
    m_finalizeTimer.start();
    // A thread of its own: a disk that hangs must not hold a pool the
    // program waits for when it ends. The recording's counters stay until
    // its branch is down: its probes use them.
    std::thread([closing, shared = m_shared, this, bin, rec = std::move(rec)]() mutable {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_object_unref(bin);
        rec.reset();
        ++closing->step;
        closeTake(*closing);
        // The take is over: its space is given back once it is deleted,
        // whatever still holds the file.
        closing->take->close();
        {
            std::lock_guard lock(closing->mutex);
            closing->done = true;
        }
        closing->cv.notify_all();
        const int gen = closing->generation;
        shared->post([this, gen] { completeRecording(gen); });
    }).detach();
}

void GstCaptureEngine::completeRecording(int generation)
{
    // A take given up on meanwhile is no longer closing: its late end is not reported.
    const auto it = std::find_if(m_closings.begin(), m_closings.end(),
                                 [generation](const auto& c) { return c->generation == generation; });
    if (it == m_closings.end())
        return;
    const std::shared_ptr<Closing> closing = *it;
    qCInfo(lcCapture) << "recording closed:" << closing->file << "ok" << closing->ok << closing->end.problem;
    reportClosing(closing, closing->ok, closing->end);
}

void GstCaptureEngine::reportClosing(std::shared_ptr<Closing> closing, bool ok, RecordingEnd end)
{
    std::erase(m_closings, closing);
    if (m_stopping.empty() && m_closings.empty())
        m_finalizeTimer.stop();
    postCompletion(closing->file, ok, [this, end] { m_lastRecordingEnd = end; });
    tellPreviewOwed();
}

} // namespace orvanta::capture
