#pragma once

#include "app/capture/RecordingSessionHost.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvanta::capture {
class TakeFile;
}

// One recording from the start request to the saved or deleted file, and the
// preview connection it needs. The flags live in the main window, where the
// other handlers read them; this class works on them by reference. It keeps
// no state of its own and may be made afresh for every call: a start goes on
// step by step from the event that ends each wait, in a session made then.
class RecordingSession {
public:
    struct State {
        bool& PreviewConnected;
        bool& IsRecording;
        bool& RecordingStarting;
        bool& TimedRecording;
        bool& RecordingStopping;
        bool& RecordingAborted;
        bool& AbortInProgress;
        // A recording was handed to the engine and its file is not reported yet.
        bool& AwaitingRecordingCompletion;
        bool& TimedRealPhase;
        std::string& CurrentRecordingFile;
        // Files this session named: the only ones it ever deletes.
        QStringList& SessionRecordingFiles;
        double& CaptureFrameRate;
        int& DroppedFrames;
        // The disk filled up during the current recording and stopped it.
        bool& StoppedByFullDisk;
        // Changed by every start, stop and abort: a start that finds it
        // changed after a wait is no longer the current one.
        unsigned& RecordingStartId;
        // The take whose completion AwaitingRecordingCompletion waits for.
        std::string& AwaitedRecordingFile;
    };

    RecordingSession(RecordingSessionHost& host, State state) : h(host), s(state) {}

    void Connect();
    void Disconnect();
    // A connect that the engine put off until a file closed failed then.
    void OnPreviewStartFailed(const QString& why);
    // Waits for the file of a stopped recording while its drive takes data,
    // so that a closing program leaves it finished with its data file.
    void AwaitStoppedFile();
    // A closing program does not wait for a drive that hangs: the take being
    // saved is left with its note, for the repair at the next start. Returns
    // what the operator is told, or empty when no take was being saved.
    QString LeaveUnsavedTake();

    // Starts a take; returns at once, the steps that wait go on later.
    void Start(bool timed);
    // A start waits at most this long for a recordings drive that works.
    static constexpr int BusyDriveMaxMs = 20000;
    void OnReadyToStart();
    void OnStarted();
    void OnCompleted(const QString& file, bool success);
    // A stopped take's drive does not answer: what it holds waits in memory.
    void OnTakeWaitsForDrive(const QString& file, std::int64_t heldMs);
    void Stop();
    void Abort();
    void Reset(bool full);
    void OnDiskFull();
    // The once-a-second look at the file size: status, warning, limit.
    void CheckRecordedSize();

    // The engine's rate, else the fixed rate of the options, else 29.97.
    double FrameRate() const;
    static double FrameRate(double engineRate, const RecordingSessionHost::Options& options);

private:
    struct Reservation;
    struct Starting;
    static bool CameraUp(const State& s, const orvanta::capture::CaptureEngine& e);
    bool CameraUp() const;
    static bool Gone(const State& s, unsigned id);
    bool StartGone(unsigned id) const;
    // The steps of a start, each run from the event that ends the wait before.
    void ContinueWhenCamera(const std::shared_ptr<Starting>& t, int timeoutMs, bool lastWait);
    void AfterCamera(const std::shared_ptr<Starting>& t, bool lastWaitDone);
    void ContinueWhenDrive(const std::shared_ptr<Starting>& t, int timeoutMs,
                           std::function<void(RecordingSession&, const std::shared_ptr<Starting>&)> notYet);
    void SayDriveSlow(const Starting& t);
    void ContinueWhileDriveWorks(const std::shared_ptr<Starting>& t);
    void AfterDrive(const std::shared_ptr<Starting>& t, bool ready);
    // Gives the engine the take (file empty: one whose file is still being
    // made); false when it refused, and the start is ended.
    bool HandToEngine(std::shared_ptr<orvanta::capture::TakeFile> take, const QString& file,
                      RecordingSessionHost::Options options);
    void AwaitHeldFile(const std::shared_ptr<Reservation>& r);
    static std::vector<std::shared_ptr<Reservation>>& HeldTakes();
    // A start that is still the current one gives up: says why, ends it.
    void FailStart(const QString& text);
    // A start that a stop, an abort or a newer start ended while it waited.
    void LeaveStart(const std::shared_ptr<Starting>& t);
    // A take that closed with nothing in it: said, logged, removed.
    void DropTake(const QString& file);
    void DeleteOwnFile(const QString& file) const;
    void ReportFullDisk(const QString& file, bool kept);
    void ReportFullDiskOnceSeen(const QString& file, bool success);
    void ReportProblem(const QString& text);
    void EndFlags();

    RecordingSessionHost& h;
    State s;
};
