/*
 * Plays the part of a capture engine with a list of text lines and a single state member.
 * Operations add their line to m_calls even when they are then refused or change nothing, so a
 * test sees the attempt as well as the result. The answers come from members scripted beforehand,
 * and accepted starts move m_state at once, inside the call. No signal is emitted here: a stopped
 * recording stays in Finalizing until the test queues its completion. Only the synchronous and
 * detached frame captures do real work, writing the scripted frame to disk.
 */
#include "platform/capture/FakeCaptureEngine.h"

#include "platform/capture/JpegFile.h"

#include <QDir>
#include <QFileInfo>

namespace orvanta::capture {

FakeCaptureEngine::FakeCaptureEngine(QObject* parent) : CaptureEngine(parent)
{
}

// Hands the engine to fn as an argument when the queued call runs, so the emit helpers' lambdas
// need to capture only their signal's values.
void FakeCaptureEngine::later(std::function<void(FakeCaptureEngine&)> fn)
{
    post([this, fn = std::move(fn)] { fn(*this); });
}

void FakeCaptureEngine::setLists(const QStringList& videoDevices, const QStringList& audioDevices)
{
    m_videoDevices = videoDevices;
    m_audioDevices = audioDevices;
}

void FakeCaptureEngine::setVideoLists(const QStringList& inputs, const QStringList& formats,
                                      const QStringList& subtypes, const QStringList& compressors)
{
    m_videoInputs = inputs;
    m_videoFormats = formats;
    m_videoSubtypes = subtypes;
    m_videoCompressors = compressors;
}

void FakeCaptureEngine::setAudioLists(const QStringList& inputs, const QStringList& formats,
                                      const QStringList& compressors)
{
    m_audioInputs = inputs;
    m_audioFormats = formats;
    m_audioCompressors = compressors;
}

void FakeCaptureEngine::setCounters(std::int64_t sizeKB, std::int64_t captured, std::int64_t dropped)
{
    m_sizeKB = sizeKB;
    m_captured = captured;
    m_dropped = dropped;
}

void FakeCaptureEngine::setDeinterlacing(Deinterlacing d)
{
    CaptureEngine::setDeinterlacing(d);
    m_calls << QStringLiteral("setDeinterlacing %1").arg(int(d));
}

bool FakeCaptureEngine::startPreview()
{
    m_calls << QStringLiteral("startPreview");
    // Only Down moves on to Preview; a call made during a recording or with the player open still
    // succeeds but leaves the state as it is.
    if (m_startResult && m_state == CaptureState::Down)
        m_state = CaptureState::Preview;
    return m_startResult;
}

// Goes to Down from whatever state the engine is in, without passing through Finalizing, even
// during a recording.
void FakeCaptureEngine::stopPreview()
{
    m_calls << QStringLiteral("stopPreview");
    m_state = CaptureState::Down;
}

// Shared by recording and player starts. The current state is not checked, so an accepted start
// replaces it whatever it was; a scripted failure keeps it.
bool FakeCaptureEngine::startCall(const QString& call, CaptureState next)
{
    m_calls << call;
    if (m_startResult)
        m_state = next;
    return m_startResult;
}

bool FakeCaptureEngine::startRecording()
{
    const QString file = m_config.recordingFileName;
    // A reason left by an earlier take must not be reported for this one.
    m_lastErrorReason.clear();
    // The three kinds of failure are tested in a fixed order. With m_startResult false both
    // refusals are skipped and startCall() fails, so lastError() gives its general text. Otherwise
    // a scripted refusal comes before the folder test, and only it sets m_lastErrorReason.
    if (m_startResult && !m_recordingRefusal.isEmpty()) {
        m_calls << QStringLiteral("startRecording %1").arg(file);
        m_refusal = QStringLiteral("The recording file \"%1\" cannot be opened.").arg(file);
        m_lastErrorReason = m_recordingRefusal;
        return false;
    }
    // Like the real engine: a file whose folder does not exist is refused.
    if (m_startResult && (file.isEmpty() || !QFileInfo(file).absoluteDir().exists())) {
        m_calls << QStringLiteral("startRecording %1").arg(file);
        m_refusal = QStringLiteral("The recording file \"%1\" cannot be written: its folder does not exist.")
                        .arg(file);
        return false;
    }
    m_refusal.clear();
    // As the real engine: held ready only with extra preparation.
    return startCall(QStringLiteral("startRecording %1").arg(file),
                     m_config.extraPreparation ? CaptureState::Armed : CaptureState::Recording);
}

void FakeCaptureEngine::resumeRecording()
{
    m_calls << QStringLiteral("resumeRecording");
    // Recorded in any state, but only a prepared recording starts running; one started without
    // extra preparation is already in Recording.
    if (m_state == CaptureState::Armed)
        m_state = CaptureState::Recording;
}

void FakeCaptureEngine::stopRecording()
{
    m_calls << QStringLiteral("stopRecording");
    // A recording that is armed but was never resumed also has to be closed, so both states lead
    // to Finalizing. emitRecordingCompleted() brings the state back to Preview.
    if (m_state == CaptureState::Armed || m_state == CaptureState::Recording)
        m_state = CaptureState::Finalizing;
}

// Writes no file: the answer only says the request was accepted, and the test queues the outcome
// with emitFrameCaptureCompleted().
bool FakeCaptureEngine::captureFrameTo(const QString& jpegFile)
{
    m_calls << QStringLiteral("captureFrameTo %1").arg(jpegFile);
    return !jpegFile.isEmpty();
}

bool FakeCaptureEngine::captureFrameSync(const QString& jpegFile)
{
    m_calls << QStringLiteral("captureFrameSync %1").arg(jpegFile);
    return !jpegFile.isEmpty() && !m_frame.isNull() && JpegFile::writeReplacing(jpegFile, m_frame);
}

bool FakeCaptureEngine::captureFrameDetached(const QString& jpegFile, std::function<void(bool ok)> written)
{
    m_calls << QStringLiteral("captureFrameDetached %1").arg(jpegFile);
    if (jpegFile.isEmpty())
        return false;
    // Two results are kept apart: the return value says whether the request was accepted, the
    // callback whether the file was written. With a name but no scripted frame this returns true
    // and calls written(false). The callback runs before the return, and an empty name never
    // reaches it.
    const bool ok = !m_frame.isNull() && JpegFile::writeReplacing(jpegFile, m_frame);
    if (written)
        written(ok);
    return true;
}

void FakeCaptureEngine::setBurstMode(bool on)
{
    m_calls << QStringLiteral("setBurstMode %1").arg(on ? 1 : 0);
    m_burstMode = on;
}

bool FakeCaptureEngine::compressorSettings(CompressorSettings& out) const
{
    // On failure out keeps what the caller had in it.
    if (m_compressorOk)
        out = m_compressor;
    return m_compressorOk;
}

bool FakeCaptureEngine::setCompressorSettings(const CompressorSettings& in)
{
    m_calls << QStringLiteral("setCompressorSettings %1 %2").arg(in.quality).arg(in.dataRate);
    if (m_compressorOk)
        m_compressor = in;
    return m_compressorOk;
}

bool FakeCaptureEngine::cameraPanTilt(int dx, int dy, bool relative)
{
    m_calls << QStringLiteral("cameraPanTilt %1 %2 %3").arg(dx).arg(dy).arg(relative ? 1 : 0);
    return m_cameraControl;
}

// Reports a step of one degree for whichever property is asked; degrees is set even when the
// answer is false.
bool FakeCaptureEngine::cameraTurnStep(CameraControlProperty, double& degrees) const
{
    degrees = 1;
    return m_cameraControl;
}

bool FakeCaptureEngine::cameraTurnBy(CameraControlProperty p, double degrees)
{
    m_calls << QStringLiteral("cameraTurnBy %1 %2").arg(int(p)).arg(degrees);
    return m_cameraControl;
}

// The properties share one value, so setting Pan to 20 makes Zoom read 20 as well. The outputs are
// filled in even when the result is false.
bool FakeCaptureEngine::cameraControlGet(CameraControlProperty, int& value, int& min, int& max, int& step,
                                         int& def) const
{
    value = m_cameraValue;
    min = -100;
    max = 100;
    step = 1;
    def = 0;
    return m_cameraControl;
}

bool FakeCaptureEngine::cameraControlSet(CameraControlProperty p, int value, bool setDefault)
{
    m_calls << QStringLiteral("cameraControlSet %1 %2 %3").arg(int(p)).arg(value).arg(setDefault ? 1 : 0);
    // The 0 stored for setDefault must match the def that cameraControlGet() reports.
    if (m_cameraControl)
        m_cameraValue = setDefault ? 0 : value;
    return m_cameraControl;
}

bool FakeCaptureEngine::showDeviceDialog(int kind, QWidget*)
{
    m_calls << QStringLiteral("showDeviceDialog %1").arg(kind);
    return m_cameraControl;
}

bool FakeCaptureEngine::openPlayer()
{
    return startCall(QStringLiteral("openPlayer %1").arg(m_config.playerFileName), CaptureState::Player);
}

bool FakeCaptureEngine::openPlayerAtFramePositions(std::int64_t startFrame, std::int64_t stopFrame)
{
    return startCall(QStringLiteral("openPlayerAtFramePositions %1 %2").arg(startFrame).arg(stopFrame),
                     CaptureState::Player);
}

bool FakeCaptureEngine::openPlayerAtTimePositions(std::int64_t start, std::int64_t stop)
{
    return startCall(QStringLiteral("openPlayerAtTimePositions %1 %2").arg(start).arg(stop),
                     CaptureState::Player);
}

void FakeCaptureEngine::closePlayer()
{
    m_calls << QStringLiteral("closePlayer");
    if (m_state == CaptureState::Player)
        m_state = CaptureState::Down;
}

void FakeCaptureEngine::setPlayerFramePosition(std::int64_t frame)
{
    m_calls << QStringLiteral("setPlayerFramePosition %1").arg(frame);
    // Frames count from 1 here; 0 or a negative number is recorded as a call but keeps the old
    // position.
    if (frame >= 1)
        m_position = frame;
}

} // namespace orvanta::capture
