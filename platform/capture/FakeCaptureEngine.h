/*
 * Holds the scripted answers and the event helpers of a capture engine that needs no device. A
 * test fills members through the setters, calls the engine as the session logic would, then queues
 * events and lets the event loop deliver them. Getters return those members directly and add
 * nothing to calls(). The state changes inside operations or through setState(); of the events,
 * only a recording's completion touches it, and only when it is delivered. A typical take is
 * startRecording(), resumeRecording() if it was armed, stopRecording(), then
 * emitRecordingCompleted().
 */
#pragma once

#include "platform/capture/CaptureEngine.h"

#include <functional>

namespace orvanta::capture {

// A scripted engine for the session logic's tests: records every operation
// as a line in calls() ("startRecording", "captureFrameTo /x.jpg", ...) and
// emits the events a test scripts, queued like the real engine's, in any
// order. It emits nothing by itself.
class FakeCaptureEngine : public CaptureEngine {
    Q_OBJECT
public:
    explicit FakeCaptureEngine(QObject* parent = nullptr);

    // ---- scripting
    const QStringList& calls() const { return m_calls; }
    // Empties the record only; state and scripted answers stay, so a test can drop its setup steps
    // and check what follows.
    void clearCalls() { m_calls.clear(); }
    // Runs fn on the next turn of the event loop (events never fire inside a call).
    void later(std::function<void(FakeCaptureEngine&)> fn);
    void emitPreviewStarted()
    {
        later([](auto& e) { Q_EMIT e.previewStarted(); });
    }
    // Does not set Armed itself: the state comes from startRecording() with extra preparation, or
    // from setState().
    void emitRecordingReadyToStart()
    {
        later([](auto& e) { Q_EMIT e.recordingReadyToStart(); });
    }
    void emitRecordingStarted(const QString& f)
    {
        // f is captured by value because the lambda runs after this call has returned, when the
        // caller's string may be gone.
        later([f](auto& e) { Q_EMIT e.recordingStarted(f); });
    }
    // A recording being closed (Finalizing) is back in Preview when this
    // arrives; end tells how it ended (its file is set to f).
    void emitRecordingCompleted(const QString& f, bool ok, RecordingEnd end = {})
    {
        // The changes are made inside the queued function, so state() still says Finalizing right
        // after this call. A take completed in another state, such as Recording, leaves that state
        // alone.
        postCompletion(f, ok, [this, f, end] {
            if (m_state == CaptureState::Finalizing)
                m_state = CaptureState::Preview;
            m_lastRecordingEnd = end;
            // Set after the copy, so f replaces whatever file name the test put into end.
            m_lastRecordingEnd.file = f;
        });
    }
    void emitDiskFull()
    {
        later([](auto& e) { Q_EMIT e.diskFull(); });
    }
    void emitFrameCaptureCompleted(const QString& f, bool ok)
    {
        later([f, ok](auto& e) { Q_EMIT e.frameCaptureCompleted(f, ok); });
    }
    void emitAudioLevels(double l, double r)
    {
        later([l, r](auto& e) { Q_EMIT e.audioLevels(l, r); });
    }
    void emitPlayerOpened()
    {
        later([](auto& e) { Q_EMIT e.playerOpened(); });
    }
    void emitPlayerPosition(qint64 f)
    {
        later([f](auto& e) { Q_EMIT e.playerPosition(f); });
    }
    void emitPlayerEnded(bool ok)
    {
        later([ok](auto& e) { Q_EMIT e.playerEnded(ok); });
    }

    // ---- scripted answers
    void setLists(const QStringList& videoDevices, const QStringList& audioDevices);
    void setVideoLists(const QStringList& inputs, const QStringList& formats, const QStringList& subtypes,
                       const QStringList& compressors);
    void setAudioLists(const QStringList& inputs, const QStringList& formats, const QStringList& compressors);
    // Jumps straight to a state without recording a call or emitting a signal, for reaching a
    // situation without playing the steps before it.
    void setState(CaptureState s) { m_state = s; }
    // Whether the take being saved still makes progress (takeAnswering()).
    void setTakeAnswering(bool on) { m_takeAnswering = on; }
    bool takeAnswering() const override { return m_takeAnswering; }
    // Whether an earlier take is still being saved (savingTake()).
    void setSavingTake(bool on) { m_savingTake = on; }
    bool savingTake() const override { return m_savingTake; }
    void setHeldForDriveMs(std::int64_t ms) { m_heldForDriveMs = ms; }
    std::int64_t heldForDriveMs() const override { return m_heldForDriveMs; }
    void setHeldForFilePercent(int percent) { m_heldForFilePercent = percent; }
    int heldForFilePercent() const override { return m_heldForFilePercent; }
    void setStoppedTakeMs(std::int64_t ms) { m_stoppedTakeMs = ms; }
    // The file name is ignored: one scripted time answers for any take, -1 until a test sets it.
    std::int64_t stoppedTakeMs(const QString&) const override { return m_stoppedTakeMs; }
    // One switch for starting the preview, a recording and the player. While it is off,
    // lastError() also gives its fixed text instead of a recording refusal.
    void setStartResult(bool ok) { m_startResult = ok; }
    // The next recording starts are refused with this reason (the system's
    // words); an empty reason accepts them again.
    void refuseRecordingWith(const QString& reason) { m_recordingRefusal = reason; }
    // The reason a take that then fails reports.
    void setFailureReason(const QString& reason) { m_lastErrorReason = reason; }
    void setFrameRate(double fps) { m_fps = fps; }
    void setCounters(std::int64_t sizeKB, std::int64_t captured, std::int64_t dropped);
    // Kept apart from setCounters(), so a test can move the sample time while size and frame
    // counts stand still, or the reverse.
    void setLastSampleTime(std::int64_t t) { m_lastSample = t; }
    void setDriveStall(const DriveStall& stall) { m_driveStall = stall; }
    // The frame also determines videoSize(). A null image makes captureFrameSync() fail and
    // captureFrameDetached() report false to its callback, while captureFrameTo() is not affected.
    void setFrame(const QImage& frame) { m_frame = frame; }
    // Leaves the play position alone; setPlayerFramePosition() changes that, and does not compare
    // it with frameCount.
    void setPlayer(std::int64_t frameCount, std::int64_t duration)
    {
        m_frameCount = frameCount;
        m_duration = duration;
    }
    // Also decides the result of showDeviceDialog(), whatever kind of dialog is asked for.
    void setCameraControl(bool available) { m_cameraControl = available; }
    // With ok false, reading and writing the settings both fail, and s stays stored but is not
    // handed out. With ok true, a later setCompressorSettings() replaces s.
    void setCompressorSettingsResult(bool ok, const CompressorSettings& s)
    {
        m_compressorOk = ok;
        m_compressor = s;
    }

    // Only records the request. To play a device being plugged in, a test changes the lists itself
    // with setLists().
    void refreshDeviceLists() override { m_calls << QStringLiteral("refreshDeviceLists"); }
    QStringList videoDevices() const override { return m_videoDevices; }
    QStringList videoInputs() const override { return m_videoInputs; }
    QStringList videoFormats() const override { return m_videoFormats; }
    QStringList videoSubtypes() const override { return m_videoSubtypes; }
    QStringList videoCompressors() const override { return m_videoCompressors; }
    QStringList audioDevices() const override { return m_audioDevices; }
    QStringList audioInputs() const override { return m_audioInputs; }
    QStringList audioFormats() const override { return m_audioFormats; }
    QStringList audioCompressors() const override { return m_audioCompressors; }

    void setDeinterlacing(Deinterlacing d) override;
    bool startPreview() override;
    void stopPreview() override;
    bool startRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    CaptureState state() const override { return m_state; }
    double currentFrameRate() const override { return m_fps; }
    // Follows the scripted frame, so it is 0x0 until setFrame() has been given an image.
    QSize videoSize() const override { return m_frame.size(); }
    std::int64_t recordedSizeKB() const override { return m_sizeKB; }
    DriveStall driveStall() const override { return m_driveStall; }
    std::int64_t framesCaptured() const override { return m_captured; }
    std::int64_t framesDropped() const override { return m_dropped; }
    std::int64_t lastSampleTime() const override { return m_lastSample; }
    QString lastError() const override
    {
        // m_refusal holds only what the last startRecording() left: its refusal text, or nothing
        // once a start got past the refusal tests. Preview and player starts do not clear it.
        return m_startResult ? m_refusal : QStringLiteral("scripted failure");
    }
    QImage latestFrame() const override { return m_frame; }
    bool captureFrameTo(const QString& jpegFile) override;
    bool captureFrameSync(const QString& jpegFile) override;
    bool captureFrameDetached(const QString& jpegFile, std::function<void(bool ok)> written) override;
    void setBurstMode(bool on) override;
    bool burstMode() const override { return m_burstMode; }
    bool compressorSettings(CompressorSettings& out) const override;
    bool setCompressorSettings(const CompressorSettings& in) override;
    bool hasCameraControl() const override { return m_cameraControl; }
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
    // Running and stopping leave the state at Player and the position unchanged; only
    // closePlayer() goes back to Down. A test queues emitPlayerPosition() or emitPlayerEnded() to
    // play the progress.
    void runPlayer() override { m_calls << QStringLiteral("runPlayer"); }
    void stopPlayer() override { m_calls << QStringLiteral("stopPlayer"); }
    void closePlayer() override;
    // Not moved by emitPlayerPosition(), which only sends the signal; a test that needs both to
    // agree has to set the position too.
    std::int64_t playerFramePosition() const override { return m_position; }
    void setPlayerFramePosition(std::int64_t frame) override;
    std::int64_t playerFrameCount() const override { return m_frameCount; }
    std::int64_t playerDuration() const override { return m_duration; }

private:
    // Records call, then moves to next if starts are scripted to succeed; returns that scripted
    // result.
    bool startCall(const QString& call, CaptureState next);

    QStringList m_calls;
    QString m_refusal;
    // Stays in force for each following start until refuseRecordingWith() is given an empty
    // reason.
    QString m_recordingRefusal;
    QStringList m_videoDevices, m_videoInputs, m_videoFormats, m_videoSubtypes, m_videoCompressors;
    QStringList m_audioDevices, m_audioInputs, m_audioFormats, m_audioCompressors;
    CaptureState m_state = CaptureState::Down;
    bool m_takeAnswering = false;
    bool m_savingTake = false;
    std::int64_t m_heldForDriveMs = 0;
    int m_heldForFilePercent = 0;
    std::int64_t m_stoppedTakeMs = -1;
    // Starts succeed by default, whereas camera control and compressor settings fail until a test
    // enables them.
    bool m_startResult = true;
    double m_fps = 0;
    std::int64_t m_sizeKB = 0, m_captured = 0, m_dropped = 0, m_lastSample = 0;
    DriveStall m_driveStall;
    QImage m_frame;
    bool m_burstMode = false;
    bool m_cameraControl = false;
    bool m_compressorOk = false;
    CompressorSettings m_compressor;
    // The position begins at 0, a value setPlayerFramePosition() does not accept, so 0 means that
    // no position has been set yet.
    std::int64_t m_frameCount = 0, m_duration = 0, m_position = 0;
    int m_cameraValue = 0;
};

} // namespace orvanta::capture
