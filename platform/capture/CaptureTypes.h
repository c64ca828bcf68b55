#pragma once

#include <QString>

#include <cstdint>

namespace orvanta::capture {

// Down: nothing runs. Armed: a recording is prepared and waits for
// resumeRecording(). Finalizing: the recording got its end-of-stream and the
// file is being closed.
enum class CaptureState { Down, Preview, Armed, Recording, Finalizing, Player };

enum class VideoSourceKind { CaptureDevice, FileOrUrl };

// Box: letterbox, NoResize: the video's own size centred, Stretch: fill,
// PanScan: fill while keeping the aspect, cutting the overflow.
enum class AspectMode { Box, NoResize, Stretch, PanScan };

enum class Deinterlacing { Disabled, HalfSize, FullSize };

enum class FrameGrabberMode { Disabled, PreviewStream, CaptureStream, BothStreams };

enum class CompressionMode { NoCompression, OnTheFly, AfterRecording };

enum class CompressionType { AudioVideo, VideoOnly, AudioOnly };

enum class SyncPreview { Auto, Disabled, Enabled };

enum class VuMeterMode { Disabled, Bargraph };

// Kept for the callers that set it; rendering always goes through the engine's
// own view.
enum class VideoRenderer { Default, RecordingPriority };

// Frames are captured as JPEG files only.
enum class FrameCaptureDestination { JpegFile };

enum class CameraControlProperty { Pan, Tilt, Roll, Zoom, Exposure, Iris, Focus };

// The settings of the current video compressor. Values of -1 mean "the
// codec's default".
struct CompressorSettings {
    double dataRate = -1;
    double quality = -1; // 0..1
    int keyFrameRate = -1;
    int pFramesPerKey = -1;
    std::int64_t windowSize = -1;
    bool supportsQuality = false;
    bool supportsDataRate = false;
};

// Everything the setters store; it takes effect at the next start.
struct CaptureConfig {
    VideoSourceKind videoSource = VideoSourceKind::CaptureDevice;
    int videoDevice = -1;
    int videoInput = -1;
    int videoFormat = -1;
    int videoSubtype = -1;
    int videoCompressor = -1;
    int audioDevice = -1;
    int audioInput = -1;
    int audioFormat = -1;
    int audioCompressor = -1;
    double frameRate = 0; // 0: the device's own rate
    bool audioRecording = true;
    bool audioInputMono = false;
    int audioInputLevel = 65535; // 0..65535
    bool audioDeviceRendering = false;
    CompressionType compressionType = CompressionType::AudioVideo;
    CompressionMode compressionMode = CompressionMode::NoCompression;
    SyncPreview syncPreview = SyncPreview::Enabled;
    Deinterlacing deinterlacing = Deinterlacing::Disabled;
    bool recordingInNativeFormat = true;
    FrameGrabberMode frameGrabber = FrameGrabberMode::PreviewStream;
    VideoRenderer videoRenderer = VideoRenderer::Default;
    VuMeterMode vuMeter = VuMeterMode::Disabled;
    QString recordingFileName;
    bool preallocEnabled = false;
    QString preallocFileName;
    int preallocSizeMB = 0;
    bool extraPreparation = false;
    // Device bursts: every burstInterval-th frame goes to
    // storagePath + autoFilePrefix + counter (at least autoFileNameMinDigits
    // digits) + ".jpg", burstCount pictures in all.
    FrameCaptureDestination burstType = FrameCaptureDestination::JpegFile;
    int burstCount = 3;
    int burstInterval = 15;
    QString storagePath;
    QString autoFilePrefix;
    int autoFileNameMinDigits = 4;
    QString playerFileName;
    bool autoStartPlayer = false;
    // Free space below which diskFull is reported while recording.
    std::int64_t diskNearFullBytes = 64LL * 1024 * 1024;
};

} // namespace orvanta::capture
