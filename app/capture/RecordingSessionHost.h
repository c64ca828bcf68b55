#pragma once

#include "platform/capture/FileIdentity.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvanta::capture {
class CaptureEngine;
}

// What a recording session asks of the window that runs it: the engine, the
// capture options, the naming of a new file, the texts, sounds and controls
// the operator sees, and the event loop for the waits that let other handlers
// run nested.
class RecordingSessionHost {
public:
    struct Options {
        bool fixedFrameRate = false;
        int frameRate = 15;
        bool preallocate = false;
        int preallocateMB = 100;
        QString preallocateFile;
        bool extraPreparation = false;
        bool hideVideoDuringRecording = false;
        bool hideSubjectVideoDuringRecording = false;
        // The giant timer is on and the secondary display is switched on.
        bool giantTimerOnSubject = false;
        int maxFileSizeMB = 0;
        int warningFileSizeMB = 0;
        // How long a start waits for the camera, in two steps.
        int cameraFirstWaitMs = 500;
        int cameraSecondWaitMs = 1000;
        // How long a start waits for the recordings drive (the take's file,
        // and the saving of the take before) while it shows no progress.
        int driveWaitMs = 4000;
    };
    enum class LiveHeader { Preview, Recording, NotConnected };

    virtual ~RecordingSessionHost() = default;

    virtual orvanta::capture::CaptureEngine& engine() = 0;
    virtual Options options() const = 0;
    virtual void setPreallocateOption(int megabytes) = 0;
    // The naming of the next recording. Taken on the window's thread (the
    // identifier, the running number); create() then makes its folder and
    // reserves a free name on a worker, as a drive may hang, and returns it
    // (empty when the template leaves no free name). folder names the
    // recordings folder for the operator.
    struct RecordingNamer {
        QString folder;
        std::function<QString()> create;
        // The note that lets the next start repair a take a crash interrupted
        // (it syncs its disk): written on the worker once the file is made,
        // before anything is recorded. It names the very file reserved for
        // the take (unknown: none was). Returns what the operations log is to
        // say when it could not be written, else empty.
        std::function<QString(const QString& file, const orvanta::capture::FileIdentity& identity)> beginNote;
        // Removes the note of a take that never started (on the worker too).
        std::function<void(const QString& file)> endNote;
    };
    virtual RecordingNamer nextRecordingNamer() = 0;

    // How many requests the disk under folder has finished so far, from the
    // kernel's tables; empty where that is not known (the start then waits
    // for the drive a fixed time).
    virtual std::optional<std::uint64_t> driveProgress(const QString& folder) const
    {
        (void)folder;
        return std::nullopt;
    }
    virtual QString statusText() const = 0;
    virtual void setStatus(const QString& text) = 0;
    virtual void showAlert(const QString& text, bool toStatusBar, bool resetColours) = 0;
    virtual void setAlertRecordingColour() = 0;
    virtual void playRecordingSound() = 0;
    virtual void errorBeep(const QString& reason) = 0;

    virtual void updateRecordButton() = 0;
    virtual void disableRecordButton() = 0;
    virtual void updateOverlayColours(bool hideVideo) = 0;
    virtual void updatePreviewPanel(bool connected, bool recording) = 0;
    virtual void updateTransparentDual() = 0;
    virtual void setLiveHeader(LiveHeader header) = 0;
    virtual void hideSubjectVideo() = 0;
    // The subject window gets its own fonts and texts back.
    virtual void restoreSubjectTexts() = 0;
    // The subject window says that the take they asked for did not start.
    virtual void tellSubjectNoTake() = 0;
    // Both button bars offer again what the state allows.
    virtual void refreshButtonBars() = 0;
    virtual void requestFilePanelRefresh() = 0;
    // Applies the preview rule (connects or disconnects through the session).
    virtual void connectOrDisconnectAsNeeded() = 0;

    virtual void applyRecordingDeinterlacing() = 0;
    virtual void applyRecordingFrameGrabber() = 0;
    virtual void restorePreviewFrameGrabber() = 0;

    // The timed-recording values and the quantity of the last action.
    virtual void clearPerRecordingValues() = 0;
    virtual void prepareTimedPreRoll() = 0;
    virtual void stopCountdown() = 0;
    virtual void restartCountdown() = 0;

    // A clip is saved: status, thumbnail strip, last file, data file, viewer.
    virtual void recordingSaved(const QString& file) = 0;
    virtual void forgetLastRecording() = 0;
    // The take's note (see RecordingNamer), removed once the take is saved or dropped.
    virtual void endTakeJournal(const QString& file) = 0;
    // Whether the take's note was written and is held (the host logs why not).
    virtual bool hasTakeJournal(const QString& file) = 0;
    // Keeps the note of a take that could not be finished, for the repair at
    // the next start, and lets go of it.
    virtual void keepTakeJournal(const QString& file) = 0;
    // Adds to that note what the take's end left in memory (ms of the take: its
    // whole length, what was held), for the next start to say.
    virtual void noteUnwrittenTake(const QString& file, std::int64_t takenMs, std::int64_t heldMs) = 0;
    // A warning the operator has to see (a message box) and a line of the
    // operations log.
    virtual void showWarning(const QString& text) = 0;
    virtual void logOperation(const QString& text) = 0;

    virtual void processEvents() = 0;
    // Processes events until done() or the time-out; false on time-out.
    virtual bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs) = 0;
    // Runs then, with a host for that moment, once done() holds or timeoutMs
    // has passed (ready tells which), from the event loop: no loop runs
    // nested meanwhile. done() may be looked at from any turn of the loop.
    virtual void continueWhen(std::function<bool()> done, int timeoutMs,
                              std::function<void(RecordingSessionHost& host, bool ready)> then) = 0;
};
