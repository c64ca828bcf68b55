#pragma once

// What the source files of GstCaptureEngine share, and nothing else includes:
// the state the GStreamer threads share with the engine, one recording, the
// player, and the small helpers that build pipelines.
#include "platform/capture/FrameStore.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/GstPtr.h"
#include "platform/capture/TakeFile.h"
#include "platform/capture/TakeGaps.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QMetaObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace orvanta::capture {

namespace gstengine {

// What a pipeline's callbacks hold of the engine: its shared state, through
// which they reach it only while it exists, and the pipeline they belong to
// (the live pipeline's or the player's open's generation).
struct EngineRef {
    std::shared_ptr<GstCaptureEngine::Shared> shared;
    int generation;
    bool player;
};
// Routes the pipeline's messages to the engine on the thread that posts them.
void installBusHandler(GstElement* pipeline, const std::shared_ptr<GstCaptureEngine::Shared>& shared,
                       int generation, bool player);
// Leaves the pipeline's messages unheard from now on.
void removeBusHandler(GstElement* pipeline);
// Hands an application sink's frames to the engine.
void setFrameCallbacks(GstElement* appsink, const std::shared_ptr<GstCaptureEngine::Shared>& shared,
                       int generation, bool player);
// Adds a new element to bin; a missing plugin is reported by its name.
GstElement* addElement(GstElement* bin, const char* factory, QString& error);
GstElement* addCaps(GstElement* bin, GstCaps* caps, QString& error);
// Links the elements in order, skipping null ones.
bool linkChain(std::initializer_list<GstElement*> chain);
// The folder part of a file name ("." for a bare name).
std::string folderOf(const std::string& file);

} // namespace gstengine

// State the GStreamer threads and the JPEG workers share with the engine.
struct GstCaptureEngine::Shared {
    std::mutex ownerMutex;
    GstCaptureEngine* owner = nullptr;
    FrameStore frames;
    std::atomic<bool> framePending{false};
    std::atomic<bool> firstFrameSeen{false};
    std::atomic<bool> levelsOn{false};
    // Device bursts, counted on the streaming thread.
    std::atomic<bool> burstActive{false};
    std::atomic<int> burstEvery{15};
    std::atomic<int> burstLeft{0};
    std::atomic<std::int64_t> burstFrames{0};
    // A sync of the recording file runs on a worker.
    std::atomic<bool> syncBusy{false};
    // Counts the player's seeks: an end posted before the last one is stale.
    std::atomic<unsigned> playerSeeks{0};
    // Moves while a clip's open gets on: its build and each buffer its file
    // source hands on.
    std::atomic<std::int64_t> playerOpenSteps{0};
    // The next number of a device burst's pictures; the single JPEG worker
    // keeps it in order.
    std::atomic<int> burstCounter{1};
    // Live pipelines handed to the worker and not yet down.
    std::atomic<int> liveTeardowns{0};
    // Thumbnails being written on threads of their own: the engine's end
    // waits for them a while, so that none is still encoding while the
    // process ends and Qt's statics go.
    std::mutex writersMutex;
    std::condition_variable writersDone;
    int detachedWriters = 0;
    // How many of them write into each folder.
    std::map<QString, int> writersInto;

    // Runs fn on the GUI thread if the engine still exists.
    void post(std::function<void()> fn)
    {
        std::lock_guard lock(ownerMutex);
        if (owner)
            QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
    }

    // GStreamer's threads call into the engine only through here: its end
    // closes the gate, after those inside have left.
    template <typename F> void enter(F&& fn)
    {
        std::shared_lock lock(gateMutex);
        if (engine)
            fn(*engine);
    }
    void closeGate()
    {
        std::unique_lock lock(gateMutex);
        engine = nullptr;
    }
    std::shared_mutex gateMutex;
    GstCaptureEngine* engine = nullptr;
};

// The free space of a take's drive, read on a worker now and then, and what
// the take had written when it was read.
struct FreeSpaceWatch {
    std::mutex mutex;
    std::int64_t freeBytes = -1;
    std::int64_t writtenThen = 0;
    std::atomic<bool> busy{false};
};

struct GstCaptureEngine::Recording {
    std::shared_ptr<Shared> shared;
    int generation = 0;
    QString file;
    std::shared_ptr<TakeFile> take;
    GstElement* bin = nullptr; // owned by the pipeline
    GstElement* videoTee = nullptr;
    GstPtr<GstPad> videoTeePad;
    GstPad* videoGhost = nullptr;
    GstElement* audioTee = nullptr;
    GstPtr<GstPad> audioTeePad;
    GstPad* audioGhost = nullptr;
    GstElement* videoQueue = nullptr;
    GstElement* videorate = nullptr;
    bool hasVideo = false;
    bool hasAudio = false;
    // The take's file is still being made: what comes is held meanwhile.
    std::atomic<bool> holding{false};
    bool linked = false;
    bool failed = false;
    bool diskFullReported = false;
    bool folderSynced = false;
    // The stop gave up waiting: the file's writing made no progress.
    bool gaveUp = false;
    // The operator was told that the take waits in memory for its drive.
    bool toldWaiting = false;
    qint64 stopRequestedMs = -1;
    // The stop's watch on the file's writing: bytes and when they last grew.
    std::int64_t progressBytes = -1;
    qint64 progressMs = 0;
    std::atomic<std::int64_t> base{-1};
    // Before the take starts: each stream's first buffer and where the
    // buffers it has handed on so far end (-1: none yet).
    std::mutex startMutex;
    std::int64_t startFirst[2] = {-1, -1};
    std::int64_t startReached[2] = {-1, -1};
    std::atomic<std::int64_t> videoIn{0};
    std::atomic<std::int64_t> videoOut{0};
    std::atomic<std::int64_t> videoLate{0};
    // Frames past the stop's end, left out as the other stream catches up.
    std::atomic<std::int64_t> videoAfterEnd{0};
    std::atomic<std::int64_t> audioOut{0};
    std::atomic<bool> startedPosted{false};
    // What the drive could not take, left out of both streams alike.
    TakeGaps gaps;
    std::atomic<std::int64_t> videoLeftOut{0};
    // Where the stop ends the take, in the streams' time: each stream (video,
    // audio) is cut at its first buffer from there on, so that a stream
    // behind the other when the stop came ends with it all the same.
    std::atomic<std::int64_t> endAt{-1};
    std::atomic<bool> streamCut[2] = {false, false};
    // When each stream last handed the take a buffer, and when the stop came
    // (monotonic ms).
    std::atomic<std::int64_t> arrivedMs[2] = {0, 0};
    std::int64_t stopMonoMs = 0;
    // The offset on each queue's output (video, audio), set on its own thread.
    std::int64_t queueOffset[2] = {1, 1};
    std::shared_ptr<FreeSpaceWatch> freeSpace = std::make_shared<FreeSpaceWatch>();
    int inFlightAllowance = 2; // buffers videorate and the encoder may hold
    std::mutex eosMutex;
    std::condition_variable eosCv;
    bool eos = false;
};

// A take whose branch is down, being checked, repaired where needed and
// synced on a worker thread; the GUI thread hears of it when it is done.
struct GstCaptureEngine::Closing {
    int generation = 0;
    QString file;
    std::shared_ptr<TakeFile> take;
    bool eos = false;
    bool failed = false;
    bool data = false;
    bool linked = false;
    bool hasVideo = false;
    bool gaveUp = false;
    // Video frames meant for the file: those sent to the muxer and those
    // still queued when the stop gave up.
    std::int64_t framesMeant = 0;
    double frameRate = 0;
    std::int64_t missingMs = 0;
    std::int64_t takenMs = 0;
    // The watch on the closing: bytes written and the steps of the worker,
    // and when either last moved (GUI thread).
    std::atomic<int> step{0};
    std::int64_t progressBytes = -1;
    int progressStep = 0;
    qint64 progressMs = 0;
    // The outcome.
    bool ok = false;
    RecordingEnd end;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// A player's pipeline; the last holder to let it go takes it down to NULL,
// which joins its threads, so the engine lets it go on a worker.
using PlayerPipeline = std::shared_ptr<GstElement>;

struct GstCaptureEngine::Player {
    PlayerPipeline playbin; // null until the worker has built it
    GstElement* deinterlace = nullptr;
    GstElement* appsink = nullptr;
    int generation = 0;
    enum class Phase { Opening, SeekingRange, Ready } phase = Phase::Opening;
    bool rangeInFrames = false;
    std::int64_t rangeA = 0, rangeB = 0; // frames or 100 ns
    std::int64_t startNs = 0;
    std::int64_t stopNs = -1;
    double fps = 0;
    std::int64_t durationNs = 0;
    std::int64_t seekTargetFrame = -1;
    bool ended = false;
    bool playing = false;
    // The pipeline prerolled before the worker handed it over.
    bool asyncDoneEarly = false;
    // Calls made before the clip was open, applied once it is, in order.
    std::int64_t pendingSeekFrame = -1;
    bool pendingRun = false;
    // Runs once open (autoStartPlayer at the open); a stop cancels it.
    bool autoStart = false;
    // The open's watch: the steps seen and when they last moved.
    std::int64_t openSteps = -1;
    qint64 openProgressMs = 0;
};

} // namespace orvanta::capture
