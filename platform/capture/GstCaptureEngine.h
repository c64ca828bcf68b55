#pragma once

#include "platform/capture/CaptureDevices.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/GstPtr.h"

#include <QTimer>

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <tuple>
#include <mutex>
#include <vector>

class QThreadPool;

namespace orvanta::capture {

class FrameStore;
class TakeFile;

// The capture engine on GStreamer. Pipelines are built element by element;
// GStreamer's threads only store frames and counters and post events to the
// GUI thread.
class GstCaptureEngine : public CaptureEngine {
    Q_OBJECT
public:
    explicit GstCaptureEngine(QObject* parent = nullptr);
    ~GstCaptureEngine() override;

    // Whether the player sends sound to the speakers (otherwise it is dropped).
    void setPlayerAudioOutput(bool on) { m_playerAudioOutput = on; }
    // How long a stop waits for the file's writing to make progress before
    // it gives up on the rest (default 5 s): a slow disk is waited for as
    // long as it takes data, a stalled one is not.
    void setFinalizeStallMs(int ms) { m_finalizeStallMs = ms; }
    // How long a take being closed may make no progress at all (its drive
    // hangs) before the operator is told and the engine goes on without it
    // (default 10 s); the take is then left for the repair at the next start.
    void setUnansweredMs(int ms) { m_unansweredMs = ms; }
    // How long a clip's open may get no further, neither reading its file
    // nor opening nor failing, before the clip is reported as unplayable
    // (default 10 s). A demuxer's error can be lost inside GStreamer while
    // it is being plugged in, and a drive can hang.
    void setOpenStallMs(int ms) { m_openStallMs = ms; }
    // The live pipeline while one runs (diagnostics and tests); owned by the engine.
    GstElement* livePipeline() const { return m_pipeline.get(); }
    // The player's pipeline once its clip is open; owned by the engine.
    GstElement* playerPipeline() const;

    void refreshDeviceLists() override;
    QStringList videoDevices() const override;
    QStringList videoInputs() const override;
    QStringList videoFormats() const override;
    QStringList videoSubtypes() const override;
    QStringList videoCompressors() const override;
    QStringList audioDevices() const override;
    QStringList audioInputs() const override;
    QStringList audioFormats() const override;
    QStringList audioCompressors() const override;

    void setDeinterlacing(Deinterlacing d) override;
    void setVuMeter(VuMeterMode m) override;

    bool startPreview() override;
    void stopPreview() override;
    bool startRecording() override;
    bool usesTakeFiles() const override { return true; }
    bool takeAnswering() const override;
    std::int64_t heldForDriveMs() const override;
    int heldForFilePercent() const override;
    std::int64_t stoppedTakeMs(const QString& file) const override;
    bool savingTake() const override { return !m_stopping.empty() || !m_closings.empty(); }
    void resumeRecording() override;
    void stopRecording() override;
    CaptureState state() const override;
    double currentFrameRate() const override;
    QSize videoSize() const override;
    std::int64_t recordedSizeKB() const override;
    std::int64_t framesCaptured() const override;
    std::int64_t framesDropped() const override;
    DriveStall driveStall() const override;
    std::int64_t lastSampleTime() const override { return m_lastSampleTime.load(std::memory_order_relaxed); }
    QString lastError() const override { return m_lastError; }

    QImage latestFrame() const override;
    bool captureFrameTo(const QString& jpegFile) override;
    bool captureFrameSync(const QString& jpegFile) override;
    bool captureFrameDetached(const QString& jpegFile, std::function<void(bool ok)> written) override;
    QString lastFrameCaptureError() const override { return m_frameCaptureError; }
    void setBurstMode(bool on) override;
    bool burstMode() const override { return m_burstMode; }

    bool compressorSettings(CompressorSettings& out) const override;
    bool setCompressorSettings(const CompressorSettings& in) override;

    bool hasCameraControl() const override;
    bool cameraPanTilt(int dx, int dy, bool relative) override;
    bool cameraTurnStep(CameraControlProperty p, double& degrees) const override;
    bool cameraTurnBy(CameraControlProperty p, double degrees) override;
    bool cameraControlGet(CameraControlProperty p, int& value, int& min, int& max, int& step,
                          int& def) const override;
    bool cameraControlSet(CameraControlProperty p, int value, bool setDefault) override;
    bool showDeviceDialog(int kind, QWidget* parent) override;

    bool openPlayer() override;
    bool openPlayerAtFramePositions(std::int64_t startFrame, std::int64_t stopFrame) override;
    bool openPlayerAtTimePositions(std::int64_t start, std::int64_t stop) override;
    void runPlayer() override;
    void stopPlayer() override;
    void closePlayer() override;
    std::int64_t playerFramePosition() const override;
    void setPlayerFramePosition(std::int64_t frame) override;
    std::int64_t playerFrameCount() const override;
    std::int64_t playerDuration() const override;

    // Streaming-thread entry points (public for the C callbacks only).
    struct Shared;
    struct Recording;
    struct Closing;
    struct Player;
    struct PlayerBuild;
    // generation: the player's open the frame belongs to, or minus the live
    // pipeline's generation.
    void onFrame(GstElement* appsink, bool preroll, int generation);
    void onBusMessage(GstMessage* msg, int generation, bool player);
    GstPadProbeReturn admitRecordingBuffer(Recording* rec, GstPadProbeInfo* info, bool video);
    // The worker's pipeline for an open, on the GUI thread.
    void onPlayerBuilt(const std::shared_ptr<PlayerBuild>& built);

private:
    bool failStart(const QString& message);
    bool buildLive();
    bool playLive();
    // Detaches the live pipeline; the player worker takes it down.
    void teardownLive();
    // Waits until every live pipeline handed to the worker is down, but no
    // longer than boundMs; false when some is not.
    bool waitLiveTeardowns(int boundMs = 2000);
    // A live pipeline is down (posted by the worker): a start waiting for it runs.
    void onLiveDown();
    // Why the chosen devices cannot start a preview, or empty.
    QString liveDeviceError() const;
    bool buildRecordingBranch(const std::shared_ptr<TakeFile>& take);
    // What the queues of the takes still being written hold, in bytes.
    std::int64_t bytesHeldByStoppedTakes() const;
    bool recordingFailed(GstElement* bin, const QString& error);
    // The take's file name, once its file is there (empty before).
    static QString fileOf(Recording& rec);
    void addFileTimeProbes(GstElement* queue, Recording* rec, bool video);
    static std::int64_t droppedOf(const Recording& rec);
    void linkRecording();
    // The take of that generation, current or stopped, or null.
    Recording* recordingOf(int generation) const;
    // Takes the branch of that generation out of the live pipeline and closes
    // its file on a thread of its own.
    void finishRecording(int generation);
    // Whether a take's branch still needs the live pipeline.
    bool liveNeeded() const { return m_rec || !m_stopping.empty(); }
    // Closes a take that nothing was written to, and removes it when it is
    // still the empty file of ours at its name; off the caller's thread, as
    // its drive may not answer. Any other take is only closed.
    static void dropUnwrittenTake(std::shared_ptr<TakeFile> take, bool remove = true);
    // The stop's watch: gives up once the file's writing stalls.
    void watchFinalizing();
    bool finalizingStalled(Recording& rec);
    // Cuts a stopped take's streams that have sent nothing for a while.
    static void endStreamsLeftBehind(Recording& rec);
    // Reports a take the worker has closed (GUI thread).
    void completeRecording(int generation);
    // Reports the take being closed as it stands and goes on without it.
    void reportClosing(std::shared_ptr<Closing> closing, bool ok, RecordingEnd end);
    // Whether the take being closed has made no progress for m_unansweredMs.
    bool closingUnanswered(Closing& closing);
    // Gives up on a take whose drive does not answer: it is reported kept
    // unfinished, for the repair at the next start.
    void abandonClosing(const std::shared_ptr<Closing>& closing);
    // Waits until the stopped takes' branches have drained into their files,
    // as long as each makes progress or at most boundMs when that is not
    // negative; false when the bound ended the wait.
    bool drainStoppedTakes(int boundMs);
    // Stops a running recording and waits until every take stopped is closed
    // and reported: as long as its file keeps growing, or at most boundMs
    // when that is not negative.
    void closeRecording(int boundMs = -1);
    // The next step of the preview requests that waited for a closed file;
    // each runs in its own turn of the event loop, so none holds it long.
    void runLiveStep();
    // Runs the steps left at once, for an operation that needs their outcome.
    void finishLiveSteps();
    void checkDiskSpace();
    // Puts what the file holds on the disk, off the GUI thread.
    void syncRecordingFile();
    // recording: the generation of the take whose branch failed, 0 for none.
    // flowFailed: a stream error (data stopped flowing), not a device's.
    void onPipelineError(int generation, bool player, int recording, bool noSpace, bool flowFailed,
                         const QString& text);
    bool openPlayerImpl(bool frames, std::int64_t a, std::int64_t b);
    // Opens whose results have not reached the engine: their pipelines go
    // down on the worker instead.
    void dropPlayerBuilds();
    // Lets a player's pipeline go down on the player worker.
    void disposePlayerPipeline(std::shared_ptr<GstElement> pipeline);
    void onPlayerReady(int generation);
    // Gives up on an open that has got no further for m_openStallMs.
    void watchOpening();
    // Ends the clip with a failure: closed, the error and the end reported.
    void failPlayer(const QString& error);
    void onPlayerAsyncDone(int generation);
    // seeks: the player's seek count when the end was posted.
    void onPlayerEos(int generation, unsigned seeks);
    void playerSeek(std::int64_t startNs, std::int64_t stopNs, bool keepStop);
    void emitPlayerPosition();
    QString videoDevicePath() const;
    void ensureDevices() const;
    void postFrameCapture(const QString& file, bool ok, bool burst, const QString& error = {});
    // A synchronous capture's write, done on a thread of its own.
    struct SyncWrite {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool ok = false;
        QString error;
    };
    // Watches the drive of a synchronous capture that outlived its wait, and
    // says it does not answer once it shows no progress.
    void watchSyncWrite(const std::shared_ptr<SyncWrite>& write, const QString& jpegFile, unsigned capture);

    mutable CaptureDevices m_devices;
    // Down, Preview or Player; state() tells of the takes besides.
    CaptureState m_state = CaptureState::Down;
    QString m_lastError;
    QString m_frameCaptureError;
    // Counts synchronous captures: a late verdict is for the last one only.
    unsigned m_syncCaptures = 0;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThreadPool> m_jpegPool;

    GstPtr<GstElement> m_pipeline;
    GstElement* m_videoTee = nullptr;
    GstElement* m_jpegTee = nullptr;
    GstElement* m_audioTee = nullptr;
    GstElement* m_level = nullptr;
    bool m_sourceIsJpeg = false;
    QString m_sourcePixelFormat;
    int m_liveGeneration = 0;
    // What the live pipeline does once no take's branch needs it any more:
    // nothing, stop, stop and start again (its devices changed), or start
    // (the last one is still going down).
    enum class LiveAfterRecording { Keep, Stop, Restart, Start };
    // The settings the live pipeline was built with: one asked for again
    // with the same ones is kept running.
    using LiveKey = std::tuple<int, int, int, int, int, double, int, int, int, int, int, bool, bool>;
    LiveKey liveKey() const;
    LiveKey m_liveKey;
    // A preview asked for again while takes were still being written: told
    // once they are all reported, as the window knows it from a new start.
    bool m_previewStartedOwed = false;
    void tellPreviewOwed();
    LiveAfterRecording m_liveAfterRecording = LiveAfterRecording::Keep;
    // When a camera that failed after its first frame was last built anew
    // for it: one that fails again at once stays down.
    qint64 m_sourceRestartMs = 0;

    // The take being recorded; those stopped whose branches still drain into
    // their files, oldest first; those whose files are being closed. No take
    // waits for another: each has its own branch, file and closing thread.
    std::unique_ptr<Recording> m_rec;
    std::vector<std::unique_ptr<Recording>> m_stopping;
    std::vector<std::shared_ptr<Closing>> m_closings;
    int m_recGeneration = 0;
    int m_refusedRecGeneration = 0;
    QTimer m_diskTimer;
    QTimer m_finalizeTimer;
    // The newest take's time: a stopped take's last frames, still on their
    // way to its file, must not show as the next take's time.
    std::atomic<std::int64_t> m_lastSampleTime{0};
    std::mutex m_sampleTimeMutex;
    int m_sampleTimeGeneration = 0;
    std::int64_t m_finalCaptured = 0;
    std::int64_t m_finalDropped = 0;
    int m_finalizeStallMs = 5000;
    int m_unansweredMs = 10000;

    bool m_burstMode = false;
    int m_burstOutstanding = 0;

    int m_jpegQuality = 85;

    std::unique_ptr<Player> m_player;
    int m_playerGeneration = 0;
    // Opens on the worker or waiting in the queue, oldest first.
    std::vector<std::shared_ptr<PlayerBuild>> m_builds;
    // Builds, pauses and takes down the player's pipelines and takes down
    // the live ones, one at a time, so that no open or close holds the GUI
    // thread and a device is free before the next pipeline opens it.
    std::unique_ptr<QThreadPool> m_playerPool;
    QTimer m_positionTimer;
    QTimer m_openTimer;
    int m_openStallMs = 10000;
    std::int64_t m_lastReportedPosition = -1;
    bool m_playerAudioOutput = true;
};

} // namespace orvanta::capture
