// The engine's recordings: the branch added to the live pipeline, its start,
// and the counters while it runs; its end is in GstCaptureEngine_takeend.cpp.
#include "foundation/ZqFileIo.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstCaptureEngineInternal.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orvanta::capture {

using namespace gstengine;

namespace {

// What a recording branch's queue may hold at most. The time it holds while
// the drive does not answer is bounded by leaving time out (TakeGaps); this
// bound only keeps memory in check should that fail. The queue cannot count
// in time: it does not know of the time left out.
constexpr guint kVideoQueueBytes = 512u << 20;
constexpr guint kAudioQueueBytes = 32u << 20;
// Takes stopped but still draining into a slow disk keep what their queues
// hold; a new take gets what is left of the bound, never less than this.
constexpr std::int64_t kLeastVideoQueueBytes = 64 << 20;
// A start that needs the camera built anew waits this long at most for the
// takes before to drain into their files.
constexpr int kRestartDrainMs = 2000;

void setBranchQueueBound(GstElement* queue, guint bytes)
{
    g_object_set(queue, "leaky", 2, "max-size-buffers", 0, "max-size-bytes", bytes, "max-size-time",
                 guint64(0), nullptr);
}

// A recording branch's failure is its own: a queue whose sink failed, ended
// or is flushing answers every later buffer so, and the tee would hand that
// to the camera's source, which then stops, preview and all. The branch's
// entry says "taken" whatever the branch did with it; the branch's own error
// message ends the take.
GstFlowReturn branchChain(GstPad* pad, GstObject* parent, GstBuffer* buffer)
{
    gst_proxy_pad_chain_default(pad, parent, buffer);
    return GST_FLOW_OK;
}

GstFlowReturn branchChainList(GstPad* pad, GstObject* parent, GstBufferList* list)
{
    gst_proxy_pad_chain_list_default(pad, parent, list);
    return GST_FLOW_OK;
}

GstPad* newBranchEntry(const char* name, GstPad* target)
{
    GstPad* ghost = gst_ghost_pad_new(name, target);
    gst_pad_set_chain_function(ghost, branchChain);
    gst_pad_set_chain_list_function(ghost, branchChainList);
    return ghost;
}

GstPadProbeReturn admitBuffer(GstPadProbeInfo* info, gpointer data, bool video)
{
    auto* rec = static_cast<GstCaptureEngine::Recording*>(data);
    GstPadProbeReturn result = GST_PAD_PROBE_DROP;
    rec->shared->enter([&](GstCaptureEngine& e) { result = e.admitRecordingBuffer(rec, info, video); });
    return result;
}

// A buffer leaving a recording branch's queue for the file: the queue's
// output moves the file's time so that it starts at zero and has no hole
// where something was left out. Only this queue's thread touches its offset.
GstPadProbeReturn sendBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data, bool video)
{
    auto* rec = static_cast<GstCaptureEngine::Recording*>(data);
    GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(b))
        return GST_PAD_PROBE_OK;
    const int stream = video ? 0 : 1;
    const std::int64_t offset = -(rec->base.load() + rec->gaps.sent(stream, std::int64_t(GST_BUFFER_PTS(b))));
    if (rec->queueOffset[stream] != offset) {
        rec->queueOffset[stream] = offset;
        gst_pad_set_offset(pad, offset);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn unlinkAndEndBranch(GstPad* teePad, GstPadProbeInfo*, gpointer)
{
    if (GstPtr<GstPad> peer{gst_pad_get_peer(teePad)}) {
        gst_pad_unlink(teePad, peer.get());
        gst_pad_send_event(peer.get(), gst_event_new_eos());
    }
    return GST_PAD_PROBE_REMOVE;
}

// Cuts a stopped take's stream (0 video, 1 audio) from its tee when no
// buffer is in flight, then ends it; once. From the streaming thread inside
// a push, the cut follows that push.
void cutStream(GstCaptureEngine::Recording& rec, int stream)
{
    if (rec.streamCut[stream].exchange(true))
        return;
    GstPad* teePad = stream == 0 ? rec.videoTeePad.get() : rec.audioTeePad.get();
    GstPad* ghost = stream == 0 ? rec.videoGhost : rec.audioGhost;
    if (teePad)
        gst_pad_add_probe(teePad, GST_PAD_PROBE_TYPE_IDLE, unlinkAndEndBranch, nullptr, nullptr);
    else if (ghost)
        gst_pad_send_event(ghost, gst_event_new_eos());
}

std::int64_t monotonicMs()
{
    return g_get_monotonic_time() / 1000;
}

// Where the take starts: where both its streams have got to, so that the
// file's picture and sound begin together (a busy machine may start one
// source later than the other); -1 while one has not come yet. A stream
// whose partner has not come within half a second of it starts alone.
std::int64_t takeStart(GstCaptureEngine::Recording& rec, int stream, std::int64_t pts, std::int64_t end)
{
    constexpr std::int64_t kAloneNs = 500'000'000;
    if (const std::int64_t base = rec.base.load(); base >= 0)
        return base;
    std::lock_guard lock(rec.startMutex);
    if (const std::int64_t base = rec.base.load(); base >= 0)
        return base;
    if (rec.startFirst[stream] < 0)
        rec.startFirst[stream] = pts;
    rec.startReached[stream] = std::max(rec.startReached[stream], end);
    const int other = 1 - stream;
    std::int64_t base = -1;
    if (!(rec.hasVideo && rec.hasAudio) || rec.startFirst[other] >= 0)
        base = std::max(pts, rec.startReached[other]);
    else if (end - rec.startFirst[stream] >= kAloneNs)
        base = pts;
    rec.base = base;
    return base;
}

} // namespace

namespace gstengine {

// The folder part of a file name ("." for a bare name).
std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : file.substr(0, slash);
}

} // namespace gstengine

// ---------------------------------------------------------------- recording

CaptureState GstCaptureEngine::state() const
{
    if (m_state == CaptureState::Player)
        return m_state;
    if (m_rec)
        return m_rec->linked ? CaptureState::Recording : CaptureState::Armed;
    if (!m_stopping.empty() || !m_closings.empty())
        return CaptureState::Finalizing;
    return m_state;
}

GstCaptureEngine::Recording* GstCaptureEngine::recordingOf(int generation) const
{
    if (m_rec && m_rec->generation == generation)
        return m_rec.get();
    for (const std::unique_ptr<Recording>& rec : m_stopping)
        if (rec->generation == generation)
            return rec.get();
    return nullptr;
}

std::int64_t GstCaptureEngine::bytesHeldByStoppedTakes() const
{
    std::int64_t held = 0;
    for (const std::unique_ptr<Recording>& rec : m_stopping) {
        guint bytes = 0;
        if (rec->videoQueue)
            g_object_get(rec->videoQueue, "current-level-bytes", &bytes, nullptr);
        held += bytes;
    }
    return held;
}

bool GstCaptureEngine::startRecording()
{
    if (m_state == CaptureState::Player)
        closePlayer();
    // The take before goes on closing into its own file beside this one.
    if (m_rec)
        stopRecording();
    // Takes before that still hold a second or more for their files: the
    // disk falls behind.
    if (heldForDriveMs() >= 1000)
        qCWarning(lcCapture) << "the recordings disk falls behind:" << m_stopping.size()
                             << "earlier takes still being written," << bytesHeldByStoppedTakes() / 1'000'000
                             << "MB of them held in memory," << m_closings.size() << "being closed";
    // A camera that was to stop once the take before had drained stays; one
    // to be built anew (other devices) is, once those takes have drained.
    if (m_liveAfterRecording == LiveAfterRecording::Stop)
        m_liveAfterRecording = LiveAfterRecording::Keep;
    if (m_liveAfterRecording == LiveAfterRecording::Restart && !drainStoppedTakes(kRestartDrainMs))
        while (!m_stopping.empty())
            finishRecording(m_stopping.front()->generation);
    finishLiveSteps();
    m_lastErrorReason.clear();
    const QString file = m_config.recordingFileName;
    std::shared_ptr<TakeFile> take = std::exchange(m_preparedTake, nullptr);
    // A take whose file is still being made (no name asked for) records
    // from now on and is written once its file is there.
    if (take && !file.isEmpty() && !take->isPending() && take->path() != ZqPathFromQString(file))
        dropUnwrittenTake(std::move(take), false);
    // The name's bytes, not Qt's reading of them: a folder name need not be UTF-8.
    struct stat folderInfo {};
    if (!take && (file.isEmpty() || ::stat(folderOf(ZqPathFromQString(file)).c_str(), &folderInfo) != 0 ||
                  !S_ISDIR(folderInfo.st_mode))) {
        m_lastError =
            QStringLiteral("The recording file \"%1\" cannot be written: its folder does not exist.")
                .arg(file);
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    // Created here, never through a link at its name, and written only
    // through this descriptor.
    std::string createError;
    if (!take)
        take = TakeFile::create(ZqPathFromQString(file), createError);
    if (!take) {
        m_lastError = QStringLiteral("The recording file \"%1\" cannot be created: %2.")
                          .arg(file, QString::fromUtf8(createError.c_str()));
        m_lastErrorReason = QString::fromUtf8(createError.c_str());
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    // Without a preview the whole pipeline is built before it plays, so the
    // sources negotiate once, with the recording in place.
    const bool fresh = !m_pipeline;
    if ((fresh && !buildLive()) || !buildRecordingBranch(take)) {
        dropUnwrittenTake(std::move(take));
        if (fresh)
            teardownLive();
        return false;
    }
    {
        std::lock_guard lock(m_sampleTimeMutex);
        m_sampleTimeGeneration = m_recGeneration;
        m_lastSampleTime = 0;
    }
    m_finalCaptured = m_finalDropped = 0;
    // Queued before the first buffer can queue recordingStarted; dropped if
    // the pipeline then refuses to play (the start is not accepted).
    const int gen = m_recGeneration;
    post([this, gen] {
        if (gen != m_refusedRecGeneration)
            Q_EMIT recordingReadyToStart();
    });
    if (!m_config.extraPreparation)
        linkRecording();
    if (fresh && !playLive()) {
        m_refusedRecGeneration = gen;
        return false;
    }
    m_diskTimer.start();
    return true;
}

QString GstCaptureEngine::fileOf(Recording& rec)
{
    if (rec.file.isEmpty() && rec.take->isOpen())
        rec.file = ZqPathToQString(rec.take->path());
    return rec.file;
}

bool GstCaptureEngine::recordingFailed(GstElement* bin, const QString& error)
{
    gst_object_unref(bin);
    m_lastError = error;
    qCWarning(lcCapture).noquote() << error;
    return false;
}

void GstCaptureEngine::dropUnwrittenTake(std::shared_ptr<TakeFile> take, bool remove)
{
    if (!take)
        return;
    std::thread([take = std::move(take), remove] {
        if (remove && take->createdHere() && take->size() == 0 && take->stillAtItsName())
            ::unlink(take->path().c_str());
        take->close();
    }).detach();
}

bool GstCaptureEngine::buildRecordingBranch(const std::shared_ptr<TakeFile>& take)
{
    const CaptureConfig& c = m_config;
    auto rec = std::make_unique<Recording>();
    rec->shared = m_shared;
    rec->generation = ++m_recGeneration;
    rec->file = c.recordingFileName;
    rec->take = take;
    if (take->isPending()) {
        rec->holding = true;
        rec->gaps.hold();
    }
    rec->hasVideo = c.compressionType != CompressionType::AudioOnly && m_videoTee;
    rec->hasAudio = c.compressionType != CompressionType::VideoOnly && c.audioRecording && m_audioTee;
    if (!rec->hasVideo && !rec->hasAudio) {
        m_lastError = QStringLiteral("Nothing to record: no video and no audio.");
        return false;
    }
    QString error;
    const QByteArray binName = "orvanta-rec-" + QByteArray::number(rec->generation);
    GstElement* bin = gst_bin_new(binName.constData());
    GstElement* mux = addElement(bin, "avimux", error);
    // Unbuffered: a crash loses nothing the muxer has written.
    GstElement* fsink = makeTakeSink(take);
    gst_bin_add(GST_BIN(bin), fsink);
    if (mux && fsink && !gst_element_link(mux, fsink))
        error = QStringLiteral("The AVI muxer cannot feed the file.");
    const QStringList compressors = CaptureDevices::videoCompressors();
    const bool mjpegChosen = c.compressionMode != CompressionMode::NoCompression &&
                             compressors.value(c.videoCompressor) == QLatin1String("MJPEG");
    const bool deinterlace = c.deinterlacing != Deinterlacing::Disabled;
    const bool passthrough =
        rec->hasVideo && m_sourceIsJpeg && !deinterlace &&
        (mjpegChosen || (c.recordingInNativeFormat && c.compressionMode == CompressionMode::NoCompression));
    if (rec->hasVideo) {
        rec->videoTee = passthrough ? m_jpegTee : m_videoTee;
        GstElement* q = addElement(bin, "queue", error);
        GstElement* deint = deinterlace ? addElement(bin, "deinterlace", error) : nullptr;
        GstElement* rate = addElement(bin, "videorate", error);
        GstElement* conv = passthrough ? nullptr : addElement(bin, "videoconvert", error);
        GstElement* enc = nullptr;
        GstElement* rawCaps = nullptr;
        if (!passthrough && mjpegChosen) {
            enc = addElement(bin, "jpegenc", error);
            if (enc)
                g_object_set(enc, "quality", m_jpegQuality, nullptr);
        } else if (!passthrough) {
            static const QStringList aviRaw{"YUY2", "I420", "UYVY", "BGR", "BGRx", "GRAY8"};
            const QString pix =
                aviRaw.contains(m_sourcePixelFormat) ? m_sourcePixelFormat : QStringLiteral("I420");
            rawCaps = addCaps(bin,
                              gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                  pix.toLatin1().constData(), nullptr),
                              error);
        }
        if (!error.isEmpty())
            return recordingFailed(bin, error);
        // What takes still draining hold counts against this one's bound.
        setBranchQueueBound(q, guint(std::max(kLeastVideoQueueBytes,
                                              std::int64_t(kVideoQueueBytes) - bytesHeldByStoppedTakes())));
        // The take starts at its first frame: without this the rate would
        // fill the time the preview ran before it with copies of that frame,
        // encoded and counted for nothing.
        g_object_set(rate, "skip-to-first", TRUE, nullptr);
        if (deint)
            gst_util_set_object_arg(G_OBJECT(deint), "method",
                                    c.deinterlacing == Deinterlacing::HalfSize ? "linear" : "greedyh");
        if (deint)
            gst_util_set_object_arg(G_OBJECT(deint), "mode", "interlaced");
        if (!linkChain({q, deint, rate, conv, enc, rawCaps}))
            error = QStringLiteral("The recording's video chain cannot be linked.");
        GstElement* last = rawCaps ? rawCaps : enc ? enc : conv ? conv : rate;
        GstPtr<GstPad> muxPad(gst_element_request_pad_simple(mux, "video_%u"));
        GstPtr<GstPad> lastSrc(gst_element_get_static_pad(last, "src"));
        if (!muxPad || gst_pad_link(lastSrc.get(), muxPad.get()) != GST_PAD_LINK_OK)
            error = QStringLiteral("The recording's video stream cannot go into the AVI file.");
        GstPtr<GstPad> qsink(gst_element_get_static_pad(q, "sink"));
        rec->videoGhost = newBranchEntry("video", qsink.get());
        gst_element_add_pad(bin, rec->videoGhost);
        rec->videoQueue = q;
        rec->videorate = rate;
        Recording* r = rec.get();
        addFileTimeProbes(q, r, true);
        GstPtr<GstPad> muxIn(gst_element_get_static_pad(last, "src"));
        gst_pad_add_probe(
            muxIn.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer d) {
                ++static_cast<Recording*>(d)->videoOut;
                return GST_PAD_PROBE_OK;
            },
            r, nullptr);
    }
    if (rec->hasAudio) {
        rec->audioTee = m_audioTee;
        GstElement* q = addElement(bin, "queue", error);
        GstElement* conv = addElement(bin, "audioconvert", error);
        GstElement* caps =
            addCaps(bin,
                    gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels",
                                        G_TYPE_INT, c.audioInputMono ? 1 : 2, nullptr),
                    error);
        if (!error.isEmpty())
            return recordingFailed(bin, error);
        setBranchQueueBound(q, kAudioQueueBytes);
        if (!linkChain({q, conv, caps}))
            error = QStringLiteral("The recording's audio chain cannot be linked.");
        GstPtr<GstPad> muxPad(gst_element_request_pad_simple(mux, "audio_%u"));
        GstPtr<GstPad> capsSrc(gst_element_get_static_pad(caps, "src"));
        if (!muxPad || gst_pad_link(capsSrc.get(), muxPad.get()) != GST_PAD_LINK_OK)
            error = QStringLiteral("The recording's audio stream cannot go into the AVI file.");
        GstPtr<GstPad> qsink(gst_element_get_static_pad(q, "sink"));
        rec->audioGhost = newBranchEntry("audio", qsink.get());
        gst_element_add_pad(bin, rec->audioGhost);
        addFileTimeProbes(q, rec.get(), false);
    }
    if (!error.isEmpty())
        return recordingFailed(bin, error);
    GstPtr<GstPad> fsinkPad(gst_element_get_static_pad(fsink, "sink"));
    gst_pad_add_probe(
        fsinkPad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer d) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
                auto* rr = static_cast<Recording*>(d);
                {
                    std::lock_guard lock(rr->eosMutex);
                    rr->eos = true;
                }
                rr->eosCv.notify_all();
                const int gen = rr->generation;
                rr->shared->enter([gen, &shared = *rr->shared](GstCaptureEngine& engine) {
                    shared.post([e = &engine, gen] { e->finishRecording(gen); });
                });
            }
            return GST_PAD_PROBE_OK;
        },
        rec.get(), nullptr);
    rec->bin = bin;
    gst_bin_add(GST_BIN(m_pipeline.get()), bin);
    if (!gst_element_sync_state_with_parent(bin)) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline.get()), bin);
        m_lastError = QStringLiteral("The recording file \"%1\" cannot be opened.").arg(rec->file);
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    m_rec = std::move(rec);
    return true;
}

void GstCaptureEngine::linkRecording()
{
    Recording* rec = m_rec.get();
    if (!rec || rec->linked)
        return;
    auto linkTee = [](GstElement* tee, GstPad* ghost) -> GstPad* {
        GstPad* pad = gst_element_request_pad_simple(tee, "src_%u");
        if (pad && gst_pad_link(pad, ghost) != GST_PAD_LINK_OK) {
            gst_element_release_request_pad(tee, pad);
            gst_object_unref(pad);
            return nullptr;
        }
        return pad;
    };
    if (rec->hasVideo)
        rec->videoTeePad.reset(linkTee(rec->videoTee, rec->videoGhost));
    if (rec->hasAudio)
        rec->audioTeePad.reset(linkTee(rec->audioTee, rec->audioGhost));
    rec->linked = true;
    qCInfo(lcCapture) << "recording to" << rec->file;
}

void GstCaptureEngine::resumeRecording()
{
    linkRecording();
}

// Buffers entering a recording branch: the file starts with the first buffer
// of either stream and earlier ones are dropped; what the drive could not
// take is left out of both streams alike. The file's time is set by an
// offset on the queue's output, which moves the segment instead of the
// buffers: the preview may still share them, and a copy would cost a fresh
// frame allocation every time. The offset also takes out the time left out,
// from the first buffer after it, so the file has no hole to fill.
void GstCaptureEngine::addFileTimeProbes(GstElement* queue, Recording* rec, bool video)
{
    GstPtr<GstPad> sink(gst_element_get_static_pad(queue, "sink"));
    GstPtr<GstPad> src(gst_element_get_static_pad(queue, "src"));
    gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_BUFFER,
                      video ? [](GstPad*, GstPadProbeInfo* info, gpointer d) { return admitBuffer(info, d, true); }
                            : [](GstPad*, GstPadProbeInfo* info, gpointer d) { return admitBuffer(info, d, false); },
                      rec, nullptr);
    gst_pad_add_probe(src.get(), GST_PAD_PROBE_TYPE_BUFFER,
                      video ? [](GstPad* pad, GstPadProbeInfo* info, gpointer d) { return sendBuffer(pad, info, d, true); }
                            : [](GstPad* pad, GstPadProbeInfo* info, gpointer d) { return sendBuffer(pad, info, d, false); },
                      rec, nullptr);
}

GstPadProbeReturn GstCaptureEngine::admitRecordingBuffer(Recording* rec, GstPadProbeInfo* info, bool video)
{
    GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
    // The file is there: from now on a backlog is the drive's.
    if (rec->holding.load(std::memory_order_relaxed) && !rec->take->isPending() && rec->holding.exchange(false))
        rec->gaps.release();
    if (video)
        ++rec->videoIn;
    const int stream = video ? 0 : 1;
    rec->arrivedMs[stream].store(monotonicMs(), std::memory_order_relaxed);
    if (!GST_BUFFER_PTS_IS_VALID(b))
        return GST_PAD_PROBE_OK;
    const auto pts = std::int64_t(GST_BUFFER_PTS(b));
    // Stopped: this stream has reached the take's end.
    if (const std::int64_t endAt = rec->endAt.load(); endAt >= 0 && pts >= endAt) {
        if (video)
            ++rec->videoAfterEnd;
        cutStream(*rec, stream);
        return GST_PAD_PROBE_DROP;
    }
    const std::int64_t end = GST_BUFFER_DURATION_IS_VALID(b) ? pts + std::int64_t(GST_BUFFER_DURATION(b)) : pts;
    const std::int64_t base = takeStart(*rec, stream, pts, end);
    if (base < 0 || pts < base) {
        if (video)
            ++rec->videoLate;
        return GST_PAD_PROBE_DROP;
    }
    if (!rec->gaps.admit(video ? 0 : 1, pts, end)) {
        if (video)
            ++rec->videoLeftOut;
        return GST_PAD_PROBE_DROP;
    }
    // In the file's time: what was left out before this frame is not in it.
    if (video) {
        std::lock_guard lock(m_sampleTimeMutex);
        if (rec->generation == m_sampleTimeGeneration)
            m_lastSampleTime.store((rec->gaps.fileTime(pts) - base) / 100, std::memory_order_relaxed);
    }
    if (!video)
        ++rec->audioOut;
    if (!rec->startedPosted.exchange(true)) {
        // Named on the GUI thread: a take's file may still be being made.
        m_shared->post([this, gen = rec->generation] {
            Recording* r = recordingOf(gen);
            Q_EMIT recordingStarted(r ? fileOf(*r) : QString());
        });
    }
    return GST_PAD_PROBE_OK;
}

void GstCaptureEngine::stopRecording()
{
    Recording* rec = m_rec.get();
    if (!rec)
        return;
    rec->stopRequestedMs = QDateTime::currentMSecsSinceEpoch();
    rec->stopMonoMs = monotonicMs();
    // The take ends where the stream furthest on has got to: a busy machine
    // may hand the take one source's buffers later than the other's. Each
    // branch is cut from its tee once its stream gets there (that one at
    // once), then gets its end-of-stream; the muxer writes the index when
    // both arrived.
    const std::int64_t endAt = std::max(rec->gaps.admittedUntil(0), rec->gaps.admittedUntil(1));
    rec->endAt = endAt;
    for (int stream = 0; stream < 2; ++stream)
        if (endAt < 0 || rec->gaps.admittedUntil(stream) >= endAt)
            cutStream(*rec, stream);
    rec->progressBytes = rec->take->bytesWritten.load();
    // A write the drive has held since before the stop: the file last grew
    // when that write began, not at the stop.
    rec->progressMs = rec->stopRequestedMs - rec->take->waitingMs();
    m_finalCaptured = rec->videoOut;
    m_finalDropped = droppedOf(*rec);
    m_diskTimer.stop();
    m_stopping.push_back(std::move(m_rec));
    m_finalizeTimer.start();
}

// A stopped take's stream whose source has stopped is ended without it.
void GstCaptureEngine::endStreamsLeftBehind(Recording& rec)
{
    // A source that hands nothing on for this long has stopped, and the
    // take's end does not wait for it.
    constexpr std::int64_t kStoppedSourceMs = 1000;
    const std::int64_t now = monotonicMs();
    for (int stream = 0; stream < 2; ++stream)
        if (!rec.streamCut[stream] &&
            now - std::max(rec.stopMonoMs, rec.arrivedMs[stream].load()) >= kStoppedSourceMs)
            cutStream(rec, stream);
}

// A crash or a kill loses what the process still holds; a power cut also
// what the system has not written yet. The file is written unbuffered and
// synced every second, so either costs at most about the last second. A sync
// that fails is kept: the take is then not reported as saved.
void GstCaptureEngine::syncRecordingFile()
{
    if (!m_rec || !m_rec->take->isOpen() || m_shared->syncBusy.exchange(true))
        return;
    const bool syncFolder = !m_rec->folderSynced;
    m_rec->folderSynced = true;
    // A thread of its own: the program waits for Qt's pool when it ends,
    // and a sync on a drive that hangs does not end.
    std::thread([shared = m_shared, take = m_rec->take, syncFolder] {
        take->sync();
        if (syncFolder && ZqSyncFolderOf(take->path()) != 0) {
            int none = 0;
            take->syncError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
        }
        shared->syncBusy = false;
    }).detach();
}

// The free space is read on a worker, as the drive may not answer; between
// two reads what the take wrote since counts against it, so a drive that
// hangs meanwhile cannot hide that it fills up.
void GstCaptureEngine::checkDiskSpace()
{
    syncRecordingFile();
    if (!m_rec || m_rec->diskFullReported || fileOf(*m_rec).isEmpty())
        return;
    const std::shared_ptr<FreeSpaceWatch> watch = m_rec->freeSpace;
    if (!watch->busy.exchange(true)) {
        std::thread([watch, take = m_rec->take, folder = folderOf(ZqPathFromQString(m_rec->file))] {
            const std::int64_t written = take->bytesWritten.load();
            struct statvfs st {};
            if (::statvfs(folder.c_str(), &st) == 0) {
                std::lock_guard lock(watch->mutex);
                watch->freeBytes = std::int64_t(st.f_bavail) * std::int64_t(st.f_frsize);
                watch->writtenThen = written;
            }
            watch->busy = false;
        }).detach();
    }
    std::int64_t freeBytes;
    {
        std::lock_guard lock(watch->mutex);
        if (watch->freeBytes < 0)
            return;
        freeBytes = watch->freeBytes - (m_rec->take->bytesWritten.load() - watch->writtenThen);
    }
    if (freeBytes < m_config.diskNearFullBytes) {
        m_rec->diskFullReported = true;
        qCWarning(lcCapture) << "disk near full:" << freeBytes << "bytes left";
        Q_EMIT diskFull();
    }
}

double GstCaptureEngine::currentFrameRate() const
{
    if (m_player)
        return m_player->fps;
    if (!m_videoTee)
        return 0;
    GstPtr<GstPad> pad(gst_element_get_static_pad(m_videoTee, "sink"));
    GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
    int n = 0, d = 1;
    if (!caps || !gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &n, &d) ||
        d == 0)
        return 0;
    return double(n) / d;
}

QSize GstCaptureEngine::videoSize() const
{
    const QImage f = m_shared->frames.latest();
    return f.size();
}

// What the sink wrote: the file's size without asking its drive, which may
// not answer.
std::int64_t GstCaptureEngine::recordedSizeKB() const
{
    if (!m_rec)
        return 0;
    return m_rec->take->bytesWritten.load() / 1000;
}

DriveStall GstCaptureEngine::driveStall() const
{
    DriveStall out;
    if (!m_rec)
        return out;
    out.waitingMs = m_rec->take->waitingMs();
    out.stalledMs = m_rec->take->stalledMs.load() + (out.waitingMs >= 1000 ? out.waitingMs : 0);
    out.missingMs = m_rec->gaps.leftOutNs() / 1'000'000;
    return out;
}

std::int64_t GstCaptureEngine::framesCaptured() const
{
    return m_rec ? m_rec->videoOut.load() : m_finalCaptured;
}

std::int64_t GstCaptureEngine::framesDropped() const
{
    return m_rec ? droppedOf(*m_rec) : m_finalDropped;
}

// Frames that reached the recording but not the file: lost by the queue (the
// encoder fell behind) and dropped by the rate adjustment. Those left out
// while the drive did not answer are told as time instead.
std::int64_t GstCaptureEngine::droppedOf(const Recording& rec)
{
    if (!rec.hasVideo)
        return 0;
    guint level = 0;
    guint64 rateDrops = 0;
    if (rec.videoQueue)
        g_object_get(rec.videoQueue, "current-level-buffers", &level, nullptr);
    if (rec.videorate)
        g_object_get(rec.videorate, "drop", &rateDrops, nullptr);
    // Buffers between the queue and the muxer are in flight, not lost.
    const std::int64_t lost = rec.videoIn - rec.videoLate - rec.videoAfterEnd - rec.videoLeftOut -
                              rec.videoOut - std::int64_t(level) - std::int64_t(rec.inFlightAllowance);
    return std::max<std::int64_t>(0, lost) + std::int64_t(rateDrops);
}

} // namespace orvanta::capture
