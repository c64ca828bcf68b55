// The engine's player: a recorded file opened, played between two limits,
// stepped and closed.
#include "foundation/qt/ZqPathText.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstCaptureEngineInternal.h"
#include "platform/capture/JpegFile.h"
#include "platform/capture/V4l2Controls.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvanta::capture {

using namespace gstengine;

// ---------------------------------------------------------------- player

bool GstCaptureEngine::openPlayer()
{
    // Two zeros ask for the whole clip: onPlayerAsyncDone turns them into start 0 and stop -1, and
    // then needs no range seek.
    return openPlayerImpl(true, 0, 0);
}

bool GstCaptureEngine::openPlayerAtFramePositions(std::int64_t startFrame, std::int64_t stopFrame)
{
    // Frames count from 1 and the stop frame is itself played; 0 for the stop means the clip's
    // end.
    return openPlayerImpl(true, startFrame, stopFrame);
}

bool GstCaptureEngine::openPlayerAtTimePositions(std::int64_t start, std::int64_t stop)
{
    // Times are in units of 100 ns, so 10,000,000 is one second; a stop of 0 or less means the
    // clip's end.
    return openPlayerImpl(false, start, stop);
}

namespace {

// Takes over the caller's reference. GStreamer wants an element in the NULL state before its last
// reference goes, so the deleter does both in that order; the state change may wait for streaming
// threads.
PlayerPipeline ownPlayerPipeline(GstElement* pipeline)
{
    return PlayerPipeline(pipeline, [](GstElement* p) {
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    });
}

// Counts each buffer the clip's file source hands on as a step of the open.
void countSourceBuffers(GstElement* playbin, const std::shared_ptr<GstCaptureEngine::Shared>& shared)
{
    // The property hands out a reference of its own, which the owner below gives back. Without a
    // source, or with one that has no fixed "src" pad, nothing is counted and the open is judged
    // by the worker's own steps alone.
    GstElement* source = nullptr;
    g_object_get(playbin, "source", &source, nullptr);
    GstPtr<GstElement> owned(source);
    GstPtr<GstPad> pad(source ? gst_element_get_static_pad(source, "src") : nullptr);
    if (!pad)
        return;
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            // Runs on a streaming thread while watchOpening reads the counter on the engine's
            // side. Only the fact that it changed matters, so relaxed order is enough.
            static_cast<EngineRef*>(data)->shared->playerOpenSteps.fetch_add(1, std::memory_order_relaxed);
            return GST_PAD_PROBE_OK;
        },
        new EngineRef{shared, 0, true}, [](gpointer data) { delete static_cast<EngineRef*>(data); });
}

} // namespace

// One open's pipeline as the worker built it.
struct GstCaptureEngine::PlayerBuild {
    // Compared with the current player's generation when the result arrives, to tell a build that
    // was overtaken by a close or another open.
    int generation = 0;
    std::string path;
    bool audioOutput = true;
    bool deinterlace = false;
    PlayerPipeline playbin;
    // This pointer and the deinterlacer's are borrowed: playbin holds the elements, so they are
    // valid only as long as it is.
    GstElement* appsink = nullptr;
    GstElement* deinterlacer = nullptr;
    bool failed = false;
    // The worker is done with it and its result is posted.
    std::atomic<bool> done{false};
};

namespace {

// The worker's last word on an open. The engine holds the build until it
// hears of it, so that a result still queued when the engine goes holds
// nothing: the engine takes its pipeline down itself.
void postBuilt(GstCaptureEngine* engine, GstCaptureEngine::Shared& shared,
               const std::shared_ptr<GstCaptureEngine::PlayerBuild>& build)
{
    // Set after all other fields are written: dropPlayerBuilds touches the pipeline of a build
    // only once it reads this as true.
    build->done = true;
    shared.post([engine, weak = std::weak_ptr(build)] {
        if (std::shared_ptr<GstCaptureEngine::PlayerBuild> b = weak.lock())
            engine->onPlayerBuilt(b);
    });
}

} // namespace

// Only the checks that can be made at once decide the return value. True means the open is under
// way; its outcome comes later as playerOpened, or as errorOccurred followed by
// playerEnded(false).
bool GstCaptureEngine::openPlayerImpl(bool frames, std::int64_t a, std::int64_t b)
{
    // A take whose drive hangs is left to its worker after a while.
    closeRecording(2000);
    // The camera is taken down right here, so a stop or rebuild that was to follow the take must
    // not happen any more.
    m_liveAfterRecording = LiveAfterRecording::Keep;
    teardownLive();
    closePlayer();
    const QString file = m_config.playerFileName;
    // The name's own bytes: a clip need not have a UTF-8 name.
    const std::string path = ZqPathFromQString(file);
    // stat follows links, so a link to a regular file is accepted, while a folder, a pipe or a
    // device is refused.
    struct stat st {};
    if (file.isEmpty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_lastError = QStringLiteral("The video file \"%1\" does not exist.").arg(file);
        qCWarning(lcCapture).noquote() << m_lastError;
        return false;
    }
    // Only looked up here; loading and building happen on the worker.
    for (const char* name : {"playbin", "appsink", "fakesink"}) {
        // The smart pointer gives back the reference the lookup returns. "deinterlace" and
        // "autoaudiosink" are not asked for here because the worker can do without them.
        if (!GstPtr<GstElementFactory>(gst_element_factory_find(name))) {
            m_lastError = QStringLiteral("The GStreamer element \"%1\" is missing (install its plugin).")
                              .arg(QLatin1String(name));
            qCWarning(lcCapture).noquote() << m_lastError;
            return false;
        }
    }
    auto pl = std::make_unique<Player>();
    // Each open gets a new number, which its frames, its bus handler and its build carry, so that
    // late arrivals from an earlier clip can be told apart.
    pl->generation = ++m_playerGeneration;
    pl->rangeInFrames = frames;
    pl->rangeA = a;
    pl->rangeB = b;
    pl->autoStart = m_config.autoStartPlayer;
    m_player = std::move(pl);
    // Must come before the worker starts, as the new pipeline's frames carry this generation.
    m_shared->frames.reset(m_player->generation);
    m_shared->firstFrameSeen = true;
    m_state = CaptureState::Player;
    // The counter runs on across opens, so watchOpening needs its present value to see a change.
    m_player->openSteps = m_shared->playerOpenSteps.load();
    m_player->openProgressMs = QDateTime::currentMSecsSinceEpoch();
    m_openTimer.start();

    auto build = std::make_shared<PlayerBuild>();
    build->generation = m_player->generation;
    build->path = path;
    // The settings are copied here so that the worker does not read engine members that may change
    // meanwhile.
    build->audioOutput = m_playerAudioOutput;
    build->deinterlace = m_config.deinterlacing != Deinterlacing::Disabled;
    std::shared_ptr<Shared> shared = m_shared;
    m_builds.push_back(build);
    m_playerPool->start([this, shared, build] {
        // Counted as a step, so that time spent queueing for the pool is not added to the time the
        // build itself takes.
        ++shared->playerOpenSteps;
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstElement* asink = build->audioOutput ? gst_element_factory_make("autoaudiosink", nullptr) : nullptr;
        // The clip still plays, without sound, when output is off or no audio sink can be made.
        if (!asink)
            asink = gst_element_factory_make("fakesink", nullptr);
        GstElement* deint = gst_element_factory_make("deinterlace", nullptr);
        if (!playbin || !sink || !asink) {
            // New elements have only a floating reference; sinking it first makes it a real one
            // that the unref can then drop.
            for (GstElement* e : {playbin, sink, asink, deint})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            build->failed = true;
            postBuilt(this, *shared, build);
            return;
        }
        GError* uriError = nullptr;
        GCharPtr uri(gst_filename_to_uri(build->path.c_str(), &uriError));
        g_clear_error(&uriError);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        // "sync" hands frames over at their time on the clock, and two buffers at most keep
        // decoded pictures from piling up in memory.
        g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2, "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(caps);
        setFrameCallbacks(sink, shared, build->generation, true);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(asink), "sync"))
            g_object_set(asink, "sync", TRUE, nullptr);
        g_object_set(playbin, "uri", uri.get(), "video-sink", sink, "audio-sink", asink, nullptr);
        if (deint) {
            // The filter is put in even when deinterlacing is off, in a mode that passes frames
            // through, so that it can be switched later without building the pipeline anew.
            gst_util_set_object_arg(G_OBJECT(deint), "mode", build->deinterlace ? "interlaced" : "disabled");
            g_object_set(playbin, "video-filter", deint, nullptr);
        }
        build->playbin = ownPlayerPipeline(GST_ELEMENT(gst_object_ref_sink(playbin)));
        build->appsink = sink;
        build->deinterlacer = deint;
        // Installed before the state change, or messages sent while the clip prerolls could be
        // missed.
        installBusHandler(playbin, shared, build->generation, true);
        // Usually the change goes on in the background, so only an immediate refusal shows here.
        // The end of the preroll is told by the bus and leads to onPlayerAsyncDone.
        build->failed = gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE;
        // playbin makes its source only during the state change, so there is no pad to count on
        // before this point.
        if (!build->failed)
            countSourceBuffers(playbin, shared);
        ++shared->playerOpenSteps;
        postBuilt(this, *shared, build);
    });
    return true;
}

void GstCaptureEngine::onPlayerBuilt(const std::shared_ptr<PlayerBuild>& built)
{
    // The engine lets go of the build; the caller's pointer keeps it alive until this call
    // returns.
    std::erase(m_builds, built);
    Player* pl = m_player.get();
    if (!pl || pl->generation != built->generation) {
        // Closed or replaced meanwhile.
        disposePlayerPipeline(std::move(built->playbin));
        return;
    }
    if (built->failed) {
        disposePlayerPipeline(std::move(built->playbin));
        const QString error =
            QStringLiteral("The video file \"%1\" cannot be played.").arg(m_config.playerFileName);
        qCWarning(lcCapture).noquote() << error;
        failPlayer(error);
        return;
    }
    pl->playbin = std::move(built->playbin);
    pl->appsink = built->appsink;
    pl->deinterlace = built->deinterlacer;
    // Changed while the worker built it.
    if (pl->deinterlace && built->deinterlace != (m_config.deinterlacing != Deinterlacing::Disabled))
        setDeinterlacing(m_config.deinterlacing);
    // The preroll may have ended before this result arrived. onPlayerAsyncDone then only left a
    // note, and is run again now that the pipeline is here; clearing the note makes that happen
    // once.
    if (std::exchange(pl->asyncDoneEarly, false))
        onPlayerAsyncDone(pl->generation);
}

void GstCaptureEngine::dropPlayerBuilds()
{
    // The list is emptied before its builds are gone through, so no entry can be handled twice.
    for (const std::shared_ptr<PlayerBuild>& build : std::exchange(m_builds, {})) {
        // One the worker still builds ends there: its result finds no engine.
        if (!build->done || !build->playbin)
            continue;
        // The handler goes first, so that messages sent during the teardown no longer reach the
        // engine.
        removeBusHandler(build->playbin.get());
        disposePlayerPipeline(std::move(build->playbin));
    }
}

void GstCaptureEngine::disposePlayerPipeline(std::shared_ptr<GstElement> pipeline)
{
    if (pipeline)
        m_playerPool->start([pipeline]() mutable { pipeline.reset(); });
}

// The pipeline reports this after its preroll and after each flushing seek; the phase tells which
// it was. Opening reads rate, duration and limits and may seek to the range, SeekingRange then
// makes the player ready, and in Ready it ends a seek to a frame.
void GstCaptureEngine::onPlayerAsyncDone(int generation)
{
    Player* pl = m_player.get();
    if (!pl || pl->generation != generation)
        return;
    if (!pl->playbin) {
        pl->asyncDoneEarly = true;
        return;
    }
    if (pl->phase == Player::Phase::Opening) {
        gint64 dur = 0;
        if (gst_element_query_duration(pl->playbin.get(), GST_FORMAT_TIME, &dur))
            pl->durationNs = dur;
        GstPtr<GstPad> pad(gst_element_get_static_pad(pl->appsink, "sink"));
        GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
        int n = 0, d = 1;
        // A variable rate is given as 0/1 and counts as unknown. The fallback of 25 keeps the rate
        // above zero for the divisions below.
        if (caps && gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &n, &d) &&
            n > 0 && d > 0)
            pl->fps = double(n) / d;
        else
            pl->fps = 25;
        if (pl->rangeInFrames) {
            // The start is where its frame begins and the stop is where its frame ends. At 25 fps,
            // frames 26 to 50 give (26 - 1) / 25 = 1 s and 50 / 25 = 2 s, so frame 50 is still
            // shown.
            pl->startNs = pl->rangeA > 1 ? std::int64_t((pl->rangeA - 1) * 1e9 / pl->fps) : 0;
            pl->stopNs = pl->rangeB > 0 ? std::int64_t(pl->rangeB * 1e9 / pl->fps) : -1;
        } else {
            // From 100 ns units to nanoseconds: 15,000,000 becomes 1.5 s. A negative start counts
            // as 0.
            pl->startNs = std::max<std::int64_t>(0, pl->rangeA) * 100;
            pl->stopNs = pl->rangeB > 0 ? pl->rangeB * 100 : -1;
        }
        if (pl->startNs > 0 || pl->stopNs > 0) {
            // Set before the seek, so that the report the seek brings is taken as the range's and
            // not as a second opening.
            pl->phase = Player::Phase::SeekingRange;
            playerSeek(pl->startNs, pl->stopNs, false);
            return;
        }
    } else if (pl->phase != Player::Phase::SeekingRange) {
        // The frame asked for is now on screen, so positions come from the pipeline again.
        if (pl->seekTargetFrame >= 0) {
            pl->seekTargetFrame = -1;
            emitPlayerPosition();
        }
        return;
    }
    onPlayerReady(generation);
}

// Tells a slow open from a stuck one: any new step restarts the clock, so a slow drive may take
// long in all, and only m_openStallMs without a single step fails the open.
void GstCaptureEngine::watchOpening()
{
    Player* pl = m_player.get();
    if (!pl || pl->phase == Player::Phase::Ready) {
        m_openTimer.stop();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t steps = m_shared->playerOpenSteps.load();
    if (steps != pl->openSteps) {
        pl->openSteps = steps;
        pl->openProgressMs = now;
        return;
    }
    if (now - pl->openProgressMs < m_openStallMs)
        return;
    const QString error =
        QStringLiteral("The video file \"%1\" cannot be played.").arg(m_config.playerFileName);
    qCWarning(lcCapture).noquote() << error << "(its open got no further for" << m_openStallMs << "ms)";
    failPlayer(error);
}

// The player is closed before the signals go out, so a slot may open another clip at once without
// having it closed behind its back.
void GstCaptureEngine::failPlayer(const QString& error)
{
    m_lastError = error;
    closePlayer();
    Q_EMIT errorOccurred(error);
    Q_EMIT playerEnded(false);
}

void GstCaptureEngine::onPlayerReady(int generation)
{
    Player* pl = m_player.get();
    // Must be set before the calls below: in any other phase they would only put the request off
    // again.
    pl->phase = Player::Phase::Ready;
    m_openTimer.stop();
    qCInfo(lcCapture) << "player opened" << m_config.playerFileName << "frames" << playerFrameCount();
    // What was asked before the clip was open comes first, then whoever
    // waited for the open, then the automatic start.
    if (pl->pendingSeekFrame >= 1)
        setPlayerFramePosition(std::exchange(pl->pendingSeekFrame, -1));
    // Comes after the pending seek, so that playing starts from the frame asked for.
    if (std::exchange(pl->pendingRun, false))
        runPlayer();
    Q_EMIT playerOpened();
    // A slot may have closed the clip or opened another, so the old pointer cannot be used; the
    // generation tells whether it is still the same open.
    pl = m_player.get();
    if (!pl || pl->generation != generation)
        return;
    emitPlayerPosition();
    // Read only now, so a slot that called stopPlayer prevents the automatic start, and one that
    // called runPlayer is not followed by a second start.
    if (pl->autoStart && !pl->playing)
        runPlayer();
}

void GstCaptureEngine::onPlayerEos(int generation, unsigned seeks)
{
    Player* pl = m_player.get();
    if (!pl || pl->generation != generation || !pl->playbin)
        return;
    // One end per play: a bin whose sinks end at the same instant can post
    // its end twice, and an end posted before the last seek is not this play's.
    if (pl->ended || seeks != m_shared->playerSeeks.load())
        return;
    pl->ended = true;
    pl->playing = false;
    // A seek after the end shows its frame instead of playing on.
    gst_element_set_state(pl->playbin.get(), GST_STATE_PAUSED);
    m_positionTimer.stop();
    emitPlayerPosition();
    Q_EMIT playerEnded(true);
}

// Needs a built pipeline, which callers make sure of by the phase. With keepStop the pipeline's
// present stop stays and stopNs is ignored; otherwise a stopNs of 0 or less removes the stop.
void GstCaptureEngine::playerSeek(std::int64_t startNs, std::int64_t stopNs, bool keepStop)
{
    Player* pl = m_player.get();
    // Before the seek: an end posted while it runs may be the new play's.
    ++m_shared->playerSeeks;
    // Flushing throws away what is queued so the new place shows at once; the accurate flag lands
    // on the exact time instead of the nearest key frame, at the cost of more decoding.
    gst_element_seek(pl->playbin.get(), 1.0, GST_FORMAT_TIME,
                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, startNs,
                     keepStop ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                     keepStop ? GST_CLOCK_TIME_NONE : (stopNs > 0 ? stopNs : GST_CLOCK_TIME_NONE));
}

void GstCaptureEngine::runPlayer()
{
    Player* pl = m_player.get();
    if (!pl)
        return;
    // Remembered until onPlayerReady, as there may be no pipeline yet.
    if (pl->phase != Player::Phase::Ready) {
        pl->pendingRun = true;
        return;
    }
    // Playing after the end begins again at the range's start. The stop set by the last seek still
    // holds in the pipeline, so it is kept.
    if (pl->ended) {
        pl->ended = false;
        playerSeek(pl->startNs, pl->stopNs, true);
    }
    pl->playing = true;
    gst_element_set_state(pl->playbin.get(), GST_STATE_PLAYING);
    m_positionTimer.start();
}

void GstCaptureEngine::stopPlayer()
{
    Player* pl = m_player.get();
    if (!pl)
        return;
    // Cleared in every phase, so a stop during the open also cancels the automatic start.
    pl->autoStart = false;
    if (pl->phase != Player::Phase::Ready) {
        pl->pendingRun = false;
        return;
    }
    pl->playing = false;
    gst_element_set_state(pl->playbin.get(), GST_STATE_PAUSED);
    m_positionTimer.stop();
    post([this] { emitPlayerPosition(); });
}

void GstCaptureEngine::closePlayer()
{
    // Moved out first, so whatever runs from here on finds no player.
    std::unique_ptr<Player> pl = std::move(m_player);
    m_positionTimer.stop();
    m_openTimer.stop();
    // No real position is -1, so the next clip's first one is reported even if it equals the last
    // of this clip.
    m_lastReportedPosition = -1;
    if (!pl)
        return;
    // No open has generation 0: frames still under way are dropped.
    m_shared->frames.reset(0);
    // Empty while the worker still builds; onPlayerBuilt then disposes of the result, as its
    // generation no longer matches.
    if (pl->playbin) {
        removeBusHandler(pl->playbin.get());
        disposePlayerPipeline(std::move(pl->playbin));
    }
    if (m_state == CaptureState::Player)
        m_state = CaptureState::Down;
}

GstElement* GstCaptureEngine::playerPipeline() const
{
    return m_player ? m_player->playbin.get() : nullptr;
}

std::int64_t GstCaptureEngine::playerFrameCount() const
{
    const Player* pl = m_player.get();
    if (!pl || pl->fps <= 0)
        return 0;
    // Rounded, not cut off, since a product such as 299.9999 stands for 300 whole frames.
    return std::llround(pl->durationNs / 1e9 * pl->fps);
}

std::int64_t GstCaptureEngine::playerDuration() const
{
    return m_player ? m_player->durationNs / 100 : 0;
}

std::int64_t GstCaptureEngine::playerFramePosition() const
{
    const Player* pl = m_player.get();
    if (!pl)
        return 0;
    // Before the clip is ready, the frame asked for is already told as the position.
    if (pl->phase != Player::Phase::Ready && pl->pendingSeekFrame >= 1)
        return pl->pendingSeekFrame;
    if (pl->phase == Player::Phase::Opening)
        return 0;
    // While a seek runs, its target is told and not the old picture, so quick steps one after
    // another add up.
    if (pl->seekTargetFrame >= 0)
        return pl->seekTargetFrame;
    const std::int64_t count = playerFrameCount();
    gint64 pos = 0;
    // Half a frame before the end lies inside the last frame: at 25 fps with a stop at 2 s, 1.98 s
    // gives 49.5, which is cut to 49 and counted from 1 as frame 50.
    if (pl->ended)
        pos =
            (pl->stopNs > 0 ? pl->stopNs : pl->durationNs) - gint64(0.5e9 / pl->fps); // the last frame shown
    else if (!gst_element_query_position(pl->playbin.get(), GST_FORMAT_TIME, &pos))
        return 0;
    // The small addition makes up for times cut to whole nanoseconds: at 30 fps frame 2 starts at
    // 33,333,333 ns, which gives 0.99999999 and would otherwise count as frame 1.
    const std::int64_t frame = std::int64_t(std::floor(pos / 1e9 * pl->fps + 1e-3)) + 1;
    // The upper limit is at least 1, so that the range stays valid when the duration is unknown
    // and the count is 0.
    return std::clamp<std::int64_t>(frame, 1, std::max<std::int64_t>(1, count));
}

void GstCaptureEngine::setPlayerFramePosition(std::int64_t frame)
{
    Player* pl = m_player.get();
    if (!pl || frame < 1)
        return;
    // Only the last request made before the clip is ready is kept.
    if (pl->phase != Player::Phase::Ready) {
        pl->pendingSeekFrame = frame;
        return;
    }
    // With an unknown duration the count is 0, and every request then goes to frame 1.
    frame = std::min(frame, std::max<std::int64_t>(1, playerFrameCount()));
    pl->seekTargetFrame = frame;
    // Otherwise the next runPlayer would jump back to the range's start instead of playing on from
    // this frame.
    pl->ended = false;
    const std::int64_t targetNs = std::int64_t((frame - 1) * 1e9 / pl->fps);
    // With a stop at 2 s and 25 fps, frame 50 starts at 1.96 s and stays in the range, while frame
    // 51 starts at 2 s and leaves it.
    if (pl->stopNs > 0 && targetNs >= pl->stopNs) {
        // A position past the end of the opened range leaves the range.
        pl->stopNs = -1;
        playerSeek(targetNs, -1, false);
        return;
    }
    // A frame before the range's start is shown too, and the range stays: its stop still ends the
    // play, and a replay begins at its start.
    playerSeek(targetNs, -1, true);
}

void GstCaptureEngine::emitPlayerPosition()
{
    if (!m_player)
        return;
    const std::int64_t pos = playerFramePosition();
    // The timer, seeks and stops may all report the same frame; it is told once.
    if (pos == m_lastReportedPosition)
        return;
    // Stored before the signal, so a slot that leads back here does not send the same position
    // again.
    m_lastReportedPosition = pos;
    Q_EMIT playerPosition(pos);
}

} // namespace orvanta::capture
