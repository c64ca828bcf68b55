#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace orvanta::capture {

class DualDisplay;
class TakeFile;
class VideoView;

// How a take ended, beyond the saved-or-not of recordingCompleted.
struct RecordingEnd {
    QString file;
    // One sentence for the operator when something went wrong; empty when not.
    QString problem;
    // The take could not be finished but holds what was written (its drive
    // went away, a sync failed): the file and its note must both be kept, so
    // that it can be repaired later.
    bool keptUnfinished = false;
    // Frames that reached the recording but not the file (a stop given up).
    std::int64_t framesLost = 0;
    // The time of the take left out of picture and sound alike while its
    // drive did not answer, and how long it did not.
    std::int64_t missingMs = 0;
    std::int64_t stalledMs = 0;
    // A take kept unfinished: how long it is in its file's time once all it
    // took in is there (-1 when unknown), for the next start to tell what
    // never reached the file.
    std::int64_t takenMs = -1;
};

// How the drive of the take being written keeps up.
struct DriveStall {
    // How long the write under way has waited so far (0 when none does).
    std::int64_t waitingMs = 0;
    // How long the writes that waited a second or more did in all.
    std::int64_t stalledMs = 0;
    // The time of the take left out meanwhile, picture and sound alike.
    std::int64_t missingMs = 0;
};

// One capture component: live preview, recording, snapshots and bursts, level
// meters, a second display and a file player. Setters only store values; they
// take effect at the next start. Device and format choices are indexes into
// the lists the engine provides. Every signal is delivered queued on the GUI
// thread, never from inside the call that caused it.
class CaptureEngine : public QObject {
    Q_OBJECT
public:
    explicit CaptureEngine(QObject* parent = nullptr);
    ~CaptureEngine() override;

    // ---- devices and their lists (the lists of the chosen devices)
    virtual void refreshDeviceLists() = 0;
    virtual QStringList videoDevices() const = 0;
    virtual QStringList videoInputs() const = 0;
    virtual QStringList videoFormats() const = 0;
    virtual QStringList videoSubtypes() const = 0;
    virtual QStringList videoCompressors() const = 0;
    virtual QStringList audioDevices() const = 0;
    virtual QStringList audioInputs() const = 0;
    virtual QStringList audioFormats() const = 0;
    virtual QStringList audioCompressors() const = 0;

    // ---- settings (stored; used by the next start)
    const CaptureConfig& config() const { return m_config; }
    void setConfig(const CaptureConfig& config) { m_config = config; }
    void setVideoSource(VideoSourceKind v) { m_config.videoSource = v; }
    void setVideoDevice(int i) { m_config.videoDevice = i; }
    void setVideoInput(int i) { m_config.videoInput = i; }
    void setVideoFormat(int i) { m_config.videoFormat = i; }
    void setVideoSubtype(int i) { m_config.videoSubtype = i; }
    void setVideoCompressor(int i) { m_config.videoCompressor = i; }
    void setAudioDevice(int i) { m_config.audioDevice = i; }
    void setAudioInput(int i) { m_config.audioInput = i; }
    void setAudioFormat(int i) { m_config.audioFormat = i; }
    void setAudioCompressor(int i) { m_config.audioCompressor = i; }
    void setFrameRate(double fps) { m_config.frameRate = fps; }
    void setAudioRecording(bool on) { m_config.audioRecording = on; }
    void setAudioInputMono(bool on) { m_config.audioInputMono = on; }
    void setAudioInputLevel(int level) { m_config.audioInputLevel = level; }
    void setAudioDeviceRendering(bool on) { m_config.audioDeviceRendering = on; }
    void setCompressionType(CompressionType t) { m_config.compressionType = t; }
    void setCompressionMode(CompressionMode m) { m_config.compressionMode = m; }
    void setSyncPreview(SyncPreview s) { m_config.syncPreview = s; }
    void setRecordingInNativeFormat(bool on) { m_config.recordingInNativeFormat = on; }
    void setFrameGrabber(FrameGrabberMode m) { m_config.frameGrabber = m; }
    void setVideoRenderer(VideoRenderer r) { m_config.videoRenderer = r; }
    void setRecordingFileName(const QString& f) { m_config.recordingFileName = f; }
    void setPreallocCapFileEnabled(bool on) { m_config.preallocEnabled = on; }
    void setPreallocCapFileName(const QString& f) { m_config.preallocFileName = f; }
    void setPreallocCapFileSizeInMB(int mb) { m_config.preallocSizeMB = mb; }
    void setExtraPreparation(bool on) { m_config.extraPreparation = on; }
    void setBurstType(FrameCaptureDestination d) { m_config.burstType = d; }
    void setBurstCount(int n) { m_config.burstCount = n; }
    void setBurstInterval(int frames) { m_config.burstInterval = frames; }
    void setStoragePath(const QString& folder) { m_config.storagePath = folder; }
    void setAutoFilePrefix(const QString& prefix) { m_config.autoFilePrefix = prefix; }
    void setAutoFileNameMinDigits(int digits) { m_config.autoFileNameMinDigits = digits; }
    void setPlayerFileName(const QString& f) { m_config.playerFileName = f; }
    void setAutoStartPlayer(bool on) { m_config.autoStartPlayer = on; }
    void setDiskNearFullBytes(std::int64_t bytes) { m_config.diskNearFullBytes = bytes; }
    // The player applies this at once; the live side at its next start.
    virtual void setDeinterlacing(Deinterlacing d) { m_config.deinterlacing = d; }
    // Applies at once: levels are measured only while a meter shows them.
    virtual void setVuMeter(VuMeterMode m) { m_config.vuMeter = m; }

    // ---- live preview and recording
    virtual bool startPreview() = 0;
    virtual void stopPreview() = 0;
    // Accepted starts end with exactly one recordingCompleted.
    virtual bool startRecording() = 0;
    // The file for the next startRecording, created ahead off the GUI thread
    // (a drive may hang); used when its name is the recording file name.
    void setPreparedTakeFile(std::shared_ptr<TakeFile> take) { m_preparedTake = std::move(take); }
    // Whether the engine writes its takes through a TakeFile (and so takes
    // one prepared ahead).
    virtual bool usesTakeFiles() const { return false; }
    // A take is still being written or saved to its disk.
    virtual bool savingTake() const { return false; }
    // The take being saved made progress lately: its disk is slow, not hung.
    virtual bool takeAnswering() const { return false; }
    // What of the takes stopped is held in memory for a drive that does not
    // answer, in ms of the take: lost if the program ends before it answers.
    virtual std::int64_t heldForDriveMs() const { return 0; }
    // How full, in percent, the memory is that holds a take whose file is
    // still being made; 0 when no take waits for its file.
    virtual int heldForFilePercent() const { return 0; }
    // How long a stopped take still being written is in its file's time once
    // all it took in is there; -1 when unknown.
    virtual std::int64_t stoppedTakeMs(const QString& file) const
    {
        (void)file;
        return -1;
    }
    // Begins the recording held ready (Armed) since recordingReadyToStart.
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual CaptureState state() const = 0;
    bool isGraphRunning() const { return state() != CaptureState::Down; }
    virtual double currentFrameRate() const = 0;
    virtual QSize videoSize() const = 0;
    virtual std::int64_t recordedSizeKB() const = 0; // units of 1000 bytes
    virtual std::int64_t framesCaptured() const = 0;
    virtual std::int64_t framesDropped() const = 0;
    // Read without touching the drive; safe while it hangs.
    virtual DriveStall driveStall() const { return {}; }
    // Time of the latest video sample written, in 100 ns from the file's
    // start; safe to read from any thread.
    virtual std::int64_t lastSampleTime() const = 0;
    virtual QString lastError() const = 0;
    // The system's own words for why the last start or take failed (the
    // strerror of the call that failed, "File name too long"), empty when no
    // system call was the cause. Set by the engine beside lastError().
    QString lastErrorReason() const { return m_lastErrorReason; }
    // A take's recordingCompleted is on its way (queued, not yet delivered):
    // the take is over for the engine but not yet for its receivers.
    bool completionQueued() const { return m_completionsQueued > 0; }
    // The end of the take whose recordingCompleted is being delivered.
    const RecordingEnd& lastRecordingEnd() const { return m_lastRecordingEnd; }

    // ---- frames
    virtual QImage latestFrame() const = 0;
    // Asynchronous JPEG capture; one frameCaptureCompleted per accepted call.
    virtual bool captureFrameTo(const QString& jpegFile) = 0;
    // Synchronous JPEG capture (waits a bounded time for a first frame);
    // reports by its result only.
    virtual bool captureFrameSync(const QString& jpegFile) = 0;
    // A take's thumbnail, from the picture shown now (or the first to come):
    // written on a thread of its own and never waited for, as its drive may
    // be slow. written(ok) runs on that thread once the file is written or
    // given up; no signal is sent. False when nothing will be written.
    virtual bool captureFrameDetached(const QString& jpegFile, std::function<void(bool ok)> written) = 0;
    // Why the frame capture just reported as failed could not be written
    // (the system's error text), or empty when the engine does not know.
    virtual QString lastFrameCaptureError() const { return {}; }
    // " (why)" for the message of a failed frame capture, when it is known.
    QString frameCaptureFailureNote() const
    {
        const QString why = lastFrameCaptureError();
        return why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")");
    }
    // Device burst: on starts taking every burstInterval-th frame.
    virtual void setBurstMode(bool on) = 0;
    virtual bool burstMode() const = 0;

    // ---- compressor settings of the chosen video compressor
    virtual bool compressorSettings(CompressorSettings& out) const = 0;
    virtual bool setCompressorSettings(const CompressorSettings& in) = 0;

    // ---- camera control of the chosen video device
    virtual bool hasCameraControl() const = 0;
    // With V4L2's signs: dx > 0 turns right, dy > 0 turns up. Relative moves
    // go by the device's steps; otherwise dx and dy are degrees from the centre.
    virtual bool cameraPanTilt(int dx, int dy, bool relative) = 0;
    // Pan or tilt: the smallest move in degrees, and a turn by degrees.
    virtual bool cameraTurnStep(CameraControlProperty p, double& degrees) const = 0;
    virtual bool cameraTurnBy(CameraControlProperty p, double degrees) = 0;
    virtual bool cameraControlGet(CameraControlProperty p, int& value, int& min, int& max, int& step,
                                  int& def) const = 0;
    // setDefault puts the device's default value, ignoring value.
    virtual bool cameraControlSet(CameraControlProperty p, int value, bool setDefault) = 0;
    // The device's own controls in a small dialog (kind 0).
    virtual bool showDeviceDialog(int kind, QWidget* parent) = 0;

    // ---- player (videoSource FileOrUrl, file playerFileName)
    virtual bool openPlayer() = 0;
    // Frames count from 1; 0 and 0 open the whole clip.
    virtual bool openPlayerAtFramePositions(std::int64_t startFrame, std::int64_t stopFrame) = 0;
    // Positions in 100 ns.
    virtual bool openPlayerAtTimePositions(std::int64_t start, std::int64_t stop) = 0;
    virtual void runPlayer() = 0;
    virtual void stopPlayer() = 0;
    virtual void closePlayer() = 0;
    virtual std::int64_t playerFramePosition() const = 0;
    // Positions below 1 are ignored.
    virtual void setPlayerFramePosition(std::int64_t frame) = 0;
    virtual std::int64_t playerFrameCount() const = 0;
    virtual std::int64_t playerDuration() const = 0; // 100 ns
    double playerTrackBarRatio() const { return 1.0; }

    // ---- displays: index 0 is videoWidget(), index 1 the second display
    VideoView* videoWidget();
    void setDisplayVisible(bool on);
    bool displayVisible() const { return m_displayVisible; }
    void setDisplayActive(bool on);
    void setDisplayAspectRatio(AspectMode mode);
    DualDisplay* dualDisplay();
    QWidget* dualDisplayWindow();
    static int monitorCount();

Q_SIGNALS:
    void previewStarted();
    void recordingReadyToStart();
    void recordingStarted(const QString& file);
    void recordingCompleted(const QString& file, bool ok);
    void diskFull();
    void frameCaptureCompleted(const QString& file, bool ok);
    void reencodingStarted(const QString& source, const QString& destination);
    void reencodingProgress(int percent);
    void reencodingCompleted(const QString& source, const QString& destination, bool ok);
    void audioLevels(double leftDb, double rightDb);
    void frameReady();
    void playerOpened();
    void playerPosition(qint64 frame);
    void playerEnded(bool ok);
    void errorOccurred(const QString& message);
    // A preview start that waited for a file to close could not start then.
    void previewStartFailed(const QString& message);
    // A stopped take's drive does not answer: what the take still holds in
    // memory (heldMs of it) is written once it does, while the program runs.
    void takeWaitsForDrive(const QString& file, qint64 heldMs);
    // A key pressed in display 0 or 1.
    void keyPressed(int display, int key);

protected:
    // Runs fn later on the GUI thread (never inside the current call); safe
    // from any thread, dropped when the engine is gone.
    void post(std::function<void()> fn);
    // Emits recordingCompleted later, as post() runs fn, after before() (GUI
    // thread); completionQueued() until then.
    void postCompletion(const QString& file, bool ok, std::function<void()> before);
    // Whether a new frame has anyone to go to (a shown view or a frameReady
    // receiver); safe from any thread.
    bool framesWanted() const { return m_viewsShown.load() || m_frameReceivers.load() > 0; }
    // Shows the latest frame in the views and emits frameReady (GUI thread).
    void deliverFrame();
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    CaptureConfig m_config;
    QString m_lastErrorReason;
    RecordingEnd m_lastRecordingEnd;
    std::shared_ptr<TakeFile> m_preparedTake;

private:
    void updateViewsShown();
    std::atomic<bool> m_viewsShown{false};
    int m_completionsQueued = 0;
    std::atomic<int> m_frameReceivers{0};

    QPointer<VideoView> m_view;
    DualDisplay* m_dual = nullptr;
    bool m_displayVisible = true;
};

} // namespace orvanta::capture
