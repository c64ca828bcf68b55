// The viewer's video player: playing between markers kept in the clip's data
// file, seeking, de-interlacing, stills, and the preview of the last recording.
#include "app/mainform/TMainForm.h"

#include "forms/TOptionsForm.h"
#include "foundation/ZqCommandParse.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "media/viewer/ZqCompanionFile.h"
#include "media/viewer/ZqMediaDataFields.h"
#include "media/viewer/ZqPlayerMath.h"
#include "media/viewer/ZqPlayerRules.h"
#include "media/viewer/ZqTrackBar.h"
#include "platform/capture/CaptureEngine.h"
#include "platform/capture/VideoView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <utility>

using orvanta::capture::CaptureEngine;
using orvanta::capture::CaptureState;
using orvanta::capture::Deinterlacing;

namespace {

// Paths leave Qt strings through this one conversion, so the viewer look-up and the data file name
// in this file are built from the same form of the path.
std::string S(const QString& s)
{
    return ZqPathFromQString(s);
}

} // namespace

// Starts a fresh open of a clip and returns before the clip is usable. True only means that the
// player took the request: the frame count, slider range and markers follow in
// VideoGrabberPlayerPlayerOpened, which also runs whatever was put into PlayerWaiters meanwhile. A
// caller that wants something done after the open must fill PlayerWaiters after this call, because
// the call empties it.
bool TMainForm::OpenPlayerOnFile(const QString& file)
{
    VideoGrabberPlayer->setVideoSource(orvanta::capture::VideoSourceKind::FileOrUrl);
    VideoGrabberPlayer->setAutoStartPlayer(false);
    VideoGrabberPlayer->setPlayerFileName(file);
    PlayerIsOpen = false;
    // While this is up, slider moves do not seek and marker field changes are neither sought nor
    // stored. It also tells the opened handler that this is a new clip whose slider range has to
    // be rebuilt.
    PlayerOpening = true;
    PlayRangeActive = false;
    // Whatever waited for the clip that was open waits no more.
    PlayerWaiters.thumbnailOf.clear();
    PlayerWaiters.playOf.clear();
    if (VideoGrabberPlayer->openPlayer())
        return true;
    PlayerOpening = false;
    SetStatusText(QStringLiteral("ERROR: could not open video ") + file + QStringLiteral(": ") +
                  VideoGrabberPlayer->lastError());
    return false;
}

// Play may need several passes. If the player does not hold the viewed clip, the clip is opened
// and the request is left in PlayerWaiters; RunPlayerWaiters then calls this method again, and
// only that second pass, with the markers in their fields, asks DecidePlay. If the decision needs
// the player reopened, the request waits once more, this time as already decided, and ends in a
// seek and a run.
void TMainForm::PlaySelection()
{
    const QString file = PlayerFile;
    if (file.isEmpty())
        return;
    // Both tests are needed: the name tells whether the right clip was loaded, the state whether
    // the player still has it open.
    if (VideoGrabberPlayer->config().playerFileName != file ||
        VideoGrabberPlayer->state() != CaptureState::Player) {
        // The clip's size and thumbnail are looked at off this thread; the
        // play is decided once the clip is open.
        LookAtViewerFile(S(file), "viewer play", [this, file](const ViewerFileRead& read) {
            // The answer comes later, and the viewer may have moved to another clip by then; that
            // clip must not be replaced by this one.
            if (PlayerFile != file)
                return;
            SetStatusText(QStringLiteral("Loading video ") + file + read.size + QStringLiteral("..."));
            PageControlMediaFile->setCurrentWidget(TabSheetMFile_Video);
            if (!OpenPlayerOnFile(file))
                return;
            if (!read.hasThumbnail)
                CaptureVideoThumbnailDelayed();
            // Set after OpenPlayerOnFile, which clears the waiters of the clip before and would
            // wipe this request too. Undecided means that PlaySelection is run again once the
            // markers are known.
            PlayerWaiters.playOf = file;
            PlayerWaiters.playDecided = false;
        });
        return;
    }
    if (!PlayerIsOpen) {
        // Decided once the clip is open and its markers are shown.
        PlayerWaiters.playOf = file;
        PlayerWaiters.playDecided = false;
        return;
    }
    // DecidePlay works in the player's own frames, so the two marker fields, which count slider
    // steps, are converted first. Its answer is either to run on from the present position, or to
    // reopen the player for a range or for the whole clip.
    const ZqPlayDecision d = ZqPlayerRules::DecidePlay(
        CtrlHeld(), IsPositionInSelection(), int(VideoGrabberPlayer->playerFramePosition()),
        UiFrameToPlayerFrame(SpinEditStartFrame->value()), UiFrameToPlayerFrame(SpinEditEndFrame->value()),
        PlayRangeActive);
    if (d.open != ZqPlayDecision::Open::Nothing) {
        VideoGrabberPlayer->setAutoStartPlayer(false);
        // Down until the reopened player reports back, so a marker changed meanwhile is not stored
        // and a second press of play just waits. PlayerOpening stays down on purpose here: the
        // clip is the same, and its slider range and field limits must survive the reopen.
        PlayerIsOpen = false;
        const bool opened = d.open == ZqPlayDecision::Open::Range
                                ? VideoGrabberPlayer->openPlayerAtFramePositions(d.rangeStart, d.rangeEnd)
                                : VideoGrabberPlayer->openPlayerAtFramePositions(0, 0);
        if (!opened)
            return;
        // Remembered for the next press, when DecidePlay has to know whether the player is limited
        // to a range.
        PlayRangeActive = d.rangeActiveAfter;
        // Played from its position once open, after the markers are shown.
        PlayerWaiters.playOf = file;
        PlayerWaiters.playDecided = true;
        PlayerWaiters.playPosition = d.position;
        return;
    }
    VideoGrabberPlayer->runPlayer();
}

// Called at the end of each open, fresh or repeated. Requests are matched against both the file
// that opened and the file now viewed, so one that was made for another clip is dropped and cannot
// fire later.
void TMainForm::RunPlayerWaiters(const QString& file)
{
    // The exchange reads and empties the request in one step, so it is used up even when the names
    // do not match.
    if (std::exchange(PlayerWaiters.thumbnailOf, QString()) == file && PlayerFile == file)
        CaptureVideoThumbnailDelayed();
    if (PlayerWaiters.playOf != file || PlayerFile != file) {
        PlayerWaiters.playOf.clear();
        return;
    }
    // Emptied before PlaySelection runs, because that call may leave a new request here when it
    // has to reopen the player; clearing afterwards would lose it and the clip would never start.
    PlayerWaiters.playOf.clear();
    if (!PlayerWaiters.playDecided) {
        PlaySelection();
        return;
    }
    SeekPlayerFrame(PlayerWaiters.playPosition);
    VideoGrabberPlayer->runPlayer();
}

void TMainForm::StopPlayback()
{
    VideoGrabberPlayer->stopPlayer();
}

// The jump starts from CurrentPlayerFrame, the position last reported by the player. The markers
// are handed over in player frames, along with whether they count as a selection at all.
void TMainForm::RewindToMarker()
{
    SeekPlayerFrame(
        ZqPlayerRules::RewindTarget(HasFrameSelection(), UiFrameToPlayerFrame(SpinEditStartFrame->value()),
                                    UiFrameToPlayerFrame(SpinEditEndFrame->value()), CurrentPlayerFrame));
}

void TMainForm::ForwardToMarker()
{
    SeekPlayerFrame(ZqPlayerRules::ForwardTarget(
        HasFrameSelection(), UiFrameToPlayerFrame(SpinEditStartFrame->value()),
        UiFrameToPlayerFrame(SpinEditEndFrame->value()), CurrentPlayerFrame, PlayerFrameCount));
}

// Takes a frame in the player's numbering. A value from the slider or a marker field has to go
// through UiFrameToPlayerFrame first.
void TMainForm::SeekPlayerFrame(int frame)
{
    VideoGrabberPlayer->setPlayerFramePosition(frame);
}

void TMainForm::ResetPlayer()
{
    // The viewed clip (PlayerFile) stays: a previewed clip is loaded on play.
    VideoGrabberPlayer->closePlayer();
    // With the name gone, the next PlaySelection finds that it differs from PlayerFile and opens
    // the clip again.
    VideoGrabberPlayer->setPlayerFileName(QString());
    VideoGrabberPlayer->videoWidget()->clear();
    Q_EMIT PlayerClosed();
    // The value -1 stands for no known position; the two buttons that set a marker from the
    // current frame do nothing until the player reports one.
    CurrentPlayerFrame = -1;
    PlayerFrameCount = 0;
    PlayerDuration = 0.0;
    PlayerFrameRate = 1.0;
    PlayRangeActive = false;
    PlayerOpening = false;
    LoadingMarks = false;
    PlayerIsOpen = false;
    PlayerWaiters.thumbnailOf.clear();
    PlayerWaiters.playOf.clear();
    TrackBarVideoPlayer->SetSelStart(0);
    TrackBarVideoPlayer->SetSelEnd(0);
    UpdateSelectionDisplay();
}

// Brings the stored markers and the de-interlace flag into the controls without this counting as
// an edit. LoadingMarks makes the marker fields' handlers return at once, which is why the
// slider's selection is set by hand here. Stored times become frames through PlayerFps, so the
// clip must be open and the slider must already have its range.
void TMainForm::LoadMarksFromDat()
{
    const ZqStoredMarks marks = ZqMediaDataFields::ReadMarks(CurrentInfoFile);
    // Showing the stored markers is no change of the store; changes not yet
    // saved (a marker set before a replay) must stay marked as such.
    const bool modified = CurrentInfoFile.IsModified();
    LoadingMarks = true;
    const ZqMarkerFields fields =
        ZqMediaDataFields::FieldsFromMarks(marks, PlayerFps(), TrackBarVideoPlayer->maximum());
    SpinEditEndFrame->setValue(PlayerFrameToUiFrame(fields.end));
    // Read back from the field rather than taken from the computed value: a spin box limits what
    // it is given to its own range, and slider and field must agree.
    TrackBarVideoPlayer->SetSelEnd(SpinEditEndFrame->value());
    SpinEditStartFrame->setValue(PlayerFrameToUiFrame(fields.start));
    TrackBarVideoPlayer->SetSelStart(SpinEditStartFrame->value());
    if (fields.seekToStart)
        SeekPlayerFrame(UiFrameToPlayerFrame(SpinEditStartFrame->value()));
    {
        // The blocker keeps the checkbox from signalling, so that no handler takes the stored flag
        // for a click by the user.
        const QSignalBlocker block(CheckBoxDeInterlacePlayback);
        CheckBoxDeInterlacePlayback->setChecked(marks.deinterlace);
    }
    LoadingMarks = false;
    CurrentInfoFile.SetModified(modified);
}

void TMainForm::OnPlayerFileOpened()
{
    LoadMarksFromDat();
    // Has to follow the markers, since whether there is a selection is read from the slider's two
    // ends.
    UpdateSelectionDisplay();
}

int TMainForm::SelectedFrameCount() const
{
    return ZqPlayerRules::SelectedFrameCount(UiFrameToPlayerFrame(SpinEditStartFrame->value()),
                                             UiFrameToPlayerFrame(SpinEditEndFrame->value()));
}

// Compares slider values only, all in slider steps, so nothing is converted. SelectedFrameCount in
// contrast reads the fields and counts in player frames.
bool TMainForm::HasFrameSelection() const
{
    return ZqPlayerRules::HasSelection(TrackBarVideoPlayer->SelStart(), TrackBarVideoPlayer->SelEnd(),
                                       TrackBarVideoPlayer->minimum(), TrackBarVideoPlayer->maximum());
}

// Relies on ShowSelRange, which UpdateSelectionDisplay sets. After a marker change the display
// must be updated before this is asked.
bool TMainForm::IsPositionInSelection() const
{
    return ZqPlayerRules::PositionInSelection(TrackBarVideoPlayer->ShowSelRange(),
                                              TrackBarVideoPlayer->SelStart(), TrackBarVideoPlayer->SelEnd(),
                                              TrackBarVideoPlayer->value());
}

void TMainForm::UpdateSelectionDisplay()
{
    TrackBarVideoPlayer->SetShowSelRange(HasFrameSelection());
    UpdateDurationLabel();
}

void TMainForm::UpdateDurationLabel()
{
    // A clip whose duration reads 0 has no duration to show.
    const int frames = PlayerDuration > 0 ? PlayerFrameCount : 0;
    LabelVideoFileInfo->setText(QString::fromStdString(
        ZqPlayerRules::DurationText(frames, PlayerFrameRate, HasFrameSelection(), SelectedFrameCount())));
}

// Uses the handler for position reports, so CurrentPlayerFrame and the slider are brought up to
// date together and no seek results.
void TMainForm::SyncTrackbarToPlayer()
{
    VideoGrabberPlayerPlayerUpdateTrackbarPosition(VideoGrabberPlayer->playerFramePosition());
}

void TMainForm::LoadDeinterlaceFlag()
{
    // Showing the stored flag writes nothing.
    const QSignalBlocker block(CheckBoxDeInterlacePlayback);
    CheckBoxDeInterlacePlayback->setChecked(ZqMediaDataFields::ReadDeinterlace(CurrentInfoFile));
}

void TMainForm::ApplyPlaybackDeinterlace()
{
    VideoGrabberPlayer->setDeinterlacing(CheckBoxDeInterlacePlayback->isChecked() ? Deinterlacing::FullSize
                                                                                  : Deinterlacing::Disabled);
}

// Changes made while the window is starting or settings are being loaded are ignored. Otherwise
// the player follows the box at once, and the choice is stored only when a file is current.
void TMainForm::VideoProcessingPlaybackOptionsChange()
{
    if (!IsReady() || LoadingSettings)
        return;
    ApplyPlaybackDeinterlace();
    if (!CurrentFile.empty())
        ZqMediaDataFields::StoreDeinterlace(CurrentInfoFile, CheckBoxDeInterlacePlayback->isChecked());
}

double TMainForm::PlayerFps() const
{
    return ZqPlayerMath::Fps(VideoGrabberPlayer->playerFrameCount(), VideoGrabberPlayer->playerDuration());
}

int TMainForm::MsToFrame(int ms) const
{
    return ZqPlayerMath::MsToFrame(ms, PlayerFps());
}

int TMainForm::FrameToMs(int frame) const
{
    return ZqPlayerMath::FrameToMs(frame, PlayerFps());
}

// The ratio says how many player frames one slider step stands for. Both directions cut off the
// fraction, so going there and back need not return the same number: with a ratio of 2.5, step 3
// becomes frame 7, and frame 7 becomes step 2.
int TMainForm::UiFrameToPlayerFrame(int n) const
{
    return int(n * VideoGrabberPlayer->playerTrackBarRatio());
}

int TMainForm::PlayerFrameToUiFrame(int n) const
{
    return int(n / VideoGrabberPlayer->playerTrackBarRatio());
}

int TMainForm::PlayerStartMarkerFrame() const
{
    return UiFrameToPlayerFrame(SpinEditStartFrame->value());
}

int TMainForm::PlayerEndMarkerFrame() const
{
    return UiFrameToPlayerFrame(SpinEditEndFrame->value());
}

bool TMainForm::PlaybackDeinterlaceChecked() const
{
    return CheckBoxDeInterlacePlayback->isChecked();
}

void TMainForm::ButtonMoviePlayClick()
{
    PlaySelection();
}

void TMainForm::ButtonMovieStopClick()
{
    StopPlayback();
}

void TMainForm::ButtonRewindClick()
{
    // With Ctrl held, the step is counted from the position the player has at this moment; without
    // it, the jump goes to a marker.
    if (CtrlHeld())
        SeekPlayerFrame(ZqPlayerRules::StepBack(int(VideoGrabberPlayer->playerFramePosition())));
    else
        RewindToMarker();
}

void TMainForm::ButtonFFClick()
{
    if (CtrlHeld())
        SeekPlayerFrame(ZqPlayerRules::StepForward(int(VideoGrabberPlayer->playerFramePosition()),
                                                   int(VideoGrabberPlayer->playerFrameCount())));
    else
        ForwardToMarker();
}

void TMainForm::ButtonStartFrameClick()
{
    if (CurrentPlayerFrame == -1)
        return;
    SpinEditStartFrame->setValue(PlayerFrameToUiFrame(CurrentPlayerFrame));
    // A spin box signals only when its value changes. Refreshing here covers the press that leaves
    // the number as it was.
    UpdateSelectionDisplay();
}

void TMainForm::ButtonEndFrameClick()
{
    if (CurrentPlayerFrame == -1)
        return;
    SpinEditEndFrame->setValue(PlayerFrameToUiFrame(CurrentPlayerFrame));
    UpdateSelectionDisplay();
}

namespace {

// The shared part of the two marker fields' change handlers.
void MarkerFieldChanged(TMainForm& m, QSpinBox* field, bool start)
{
    // Values that LoadMarksFromDat puts into the fields come from the data file and must not be
    // sought or written back to it.
    if (!m.IsReady() || m.LoadingMarks)
        return;
    if (start)
        m.TrackBarVideoPlayer->SetSelStart(field->value());
    else
        m.TrackBarVideoPlayer->SetSelEnd(field->value());
    // During a fresh open the fields receive the limits of the new clip, not markers someone
    // chose, so only the slider's selection follows them.
    if (!m.PlayerOpening) {
        {
            // A slider move would ask for a seek of its own; the one below goes to the exact frame
            // and is enough.
            const QSignalBlocker block(m.TrackBarVideoPlayer);
            m.TrackBarVideoPlayer->setValue(field->value());
        }
        const int frame = m.UiFrameToPlayerFrame(field->value());
        m.SeekPlayerFrame(frame);
        // Without an open clip there is no reliable frame rate to store the marker with.
        if (m.PlayerIsOpen)
            ZqMediaDataFields::StoreMarkFrame(
                m.CurrentInfoFile, start ? ZqMediaDataFields::MarkStartKey : ZqMediaDataFields::MarkEndKey,
                frame, m.PlayerFps());
    }
    m.UpdateSelectionDisplay();
}

} // namespace

void TMainForm::SpinEditStartFrameChange()
{
    MarkerFieldChanged(*this, SpinEditStartFrame, true);
}

void TMainForm::SpinEditEndFrameChange()
{
    MarkerFieldChanged(*this, SpinEditEndFrame, false);
}

// Completes both a fresh open and the reopen that PlaySelection asks for. The order matters:
// counts first, then the slider range, then the markers that depend on that range, and the waiting
// requests last.
void TMainForm::VideoGrabberPlayerPlayerOpened()
{
    PlayerIsOpen = true;
    // Taken from the player, since the viewer may show another file by now; RunPlayerWaiters
    // compares the two.
    const QString file = VideoGrabberPlayer->config().playerFileName;
    PlayerFrameCount = int(VideoGrabberPlayer->playerFrameCount());
    // The player gives the duration in units of 100 nanoseconds. A value of 100000000 is 10
    // seconds, and 250 frames then make a rate of 25.
    PlayerDuration = double(VideoGrabberPlayer->playerDuration()) * 0.0000001;
    // No rate without a duration: such a clip shows no duration and no markers.
    PlayerFrameRate = PlayerDuration > 0 && PlayerFrameCount > 0 ? PlayerFrameCount / PlayerDuration : 1.0;
    SayWithSize(file, QStringLiteral("Ready. Loaded video ") + file,
                QStringLiteral(" (") + QString::number(PlayerFrameCount) + QStringLiteral(" frames)."),
                [this](const QString& text) { SetStateStatusText(ZqStatusLine::State::ViewerFile, text); });
    if (PlayerOpening) {
        // At least 1, so that the slider gets a valid range even when the player counts no frames.
        const int last = std::max(1, PlayerFrameToUiFrame(PlayerFrameCount));
        {
            const QSignalBlocker block(TrackBarVideoPlayer);
            TrackBarVideoPlayer->setRange(1, last);
            TrackBarVideoPlayer->setTickInterval(1);
        }
        // The limits go first: a field still holding the smaller maximum of the clip before would
        // cut the new end marker short.
        SpinEditStartFrame->setMaximum(last);
        SpinEditEndFrame->setMaximum(last);
        SpinEditStartFrame->setValue(1);
        SpinEditEndFrame->setValue(last);
        // Lowered only after the fields are filled, so that filling them stored nothing. The
        // markers loaded next are covered by LoadingMarks instead.
        PlayerOpening = false;
    }
    OnPlayerFileOpened();
    RunPlayerWaiters(file);
}

// Keeps the exact frame in CurrentPlayerFrame, while the slider moves only when its step changes:
// with a ratio of 2.5, frames 5, 6 and 7 all show as step 2.
void TMainForm::VideoGrabberPlayerPlayerUpdateTrackbarPosition(qint64 frame)
{
    CurrentPlayerFrame = int(frame);
    const int ui = PlayerFrameToUiFrame(CurrentPlayerFrame);
    if (TrackBarVideoPlayer->value() != ui) {
        // Following the player is no request to seek it.
        const QSignalBlocker block(TrackBarVideoPlayer);
        TrackBarVideoPlayer->setValue(ui);
    }
}

void TMainForm::TrackBarVideoPlayerChange()
{
    // Until the open is finished, the slider may still have the range of the clip before, and its
    // value means nothing for the new one.
    if (PlayerOpening)
        return;
    SeekPlayerFrame(UiFrameToPlayerFrame(TrackBarVideoPlayer->value()));
}

void TMainForm::VideoGrabberPlayerPlayerEndOfStream()
{
    SyncTrackbarToPlayer();
}

void TMainForm::ButtonVideoPlayerSnapshotClick()
{
    if (CtrlHeld())
        CreateVideoThumbnailFromPlayer();
    else
        TakePlayerSnapshot();
}

void TMainForm::VideoGrabberPlayerFrameCaptureCompleted(const QString& file, bool ok)
{
    // A thumbnail made on open says nothing, as the one made while waiting did.
    if (!file.isEmpty() && file == PlayerWaiters.thumbnailWriting) {
        PlayerWaiters.thumbnailWriting.clear();
        return;
    }
    // The removal stands first in the condition so that the entry goes on success too. Only a
    // failed still that was listed here has its reserved file dropped.
    if (PlayerStillsWriting.remove(file) && !ok)
        DropEmptyReservation(file);
    if (!ok) {
        SetStatusText(QStringLiteral("EROR, Failed to save image: ") + file +
                      (VideoGrabberPlayer ? VideoGrabberPlayer->frameCaptureFailureNote() : QString()));
        ErrorBeep(QStringLiteral("player still"));
        return;
    }
    if (file.isEmpty())
        return;
    SaySaved(file);
    OnMediaFileSaved(file);
}

// An empty path means the last recording. The markers are read from the data file named after the
// clip, so clip.avi has clip.avi.dat, and playing starts only after that read. The fields are held
// by a shared pointer because both functions outlive this call.
void TMainForm::PreviewLastRecording(const QString& path)
{
    const QString file = path.isEmpty() ? LastRecordingFile : path;
    if (file.isEmpty() || !VideoGrabber)
        return;
    auto stored = std::make_shared<TFieldFile>();
    const std::string dataFile = S(file) + ".dat";
    OnRecordingsDrive(
        file, "preview last recording", [stored, dataFile] { ZqCompanionFile::LoadData(*stored, dataFile); },
        [this, file, stored] { PlayLastRecording(file, *stored); });
}

void TMainForm::PlayLastRecording(const QString& file, const TFieldFile& stored)
{
    // Checked again, as the window may have changed while the data file was being read.
    if (!VideoGrabber)
        return;
    // Opening the live component's player would end a recording under way.
    if (IsRecording || RecordingStarting || RecordingStopping)
        return;
    ShowCaptureAlert(QStringLiteral("Previewing last video recording.."), QString(), false, false);
    UpdateOperatorButtons();
    VideoGrabber->closePlayer();
    VideoGrabber->setPlayerFileName(QString());
    VideoGrabber->setVideoSource(orvanta::capture::VideoSourceKind::FileOrUrl);
    VideoGrabber->setAutoStartPlayer(true);
    VideoGrabber->setPlayerFileName(file);
    // Only index 1 of the box turns de-interlacing on; another index, or no options window, leaves
    // it off.
    auto* deinterlace =
        OptionsForm ? OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxDeInterlate")) : nullptr;
    VideoGrabber->setDeinterlacing(deinterlace && deinterlace->currentIndex() == 1 ? Deinterlacing::FullSize
                                                                                   : Deinterlacing::Disabled);
    // The connection stays after the preview. Being unique, it is not added again by the next
    // preview, so one end of playing gives one call.
    connect(VideoGrabber, &CaptureEngine::playerEnded, this, &TMainForm::VideoGrabberPlayerEndOfStream,
            Qt::UniqueConnection);
    const ZqStoredMarks marks = ZqMediaDataFields::ReadMarks(stored);
    // Raised before the open, so that an end reported during it already counts as the end of this
    // preview.
    LastRecordingPreviewActive = true;
    const bool opened =
        ZqMediaDataFields::HasBothMarks(marks)
            ? VideoGrabber->openPlayerAtTimePositions(ZqPlayerMath::MsToRefTime(marks.startMs),
                                                      ZqPlayerMath::MsToRefTime(marks.endMs))
            : VideoGrabber->openPlayer();
    if (!opened) {
        // Nothing will end: give the camera back at once.
        SetStatusText(QStringLiteral("ERROR: could not play ") + file + QStringLiteral(": ") +
                      VideoGrabber->lastError());
        OnPlayerEnded();
    }
}

void TMainForm::VideoGrabberPlayerEndOfStream()
{
    // The live component can report an end outside a preview as well; that must not switch its
    // source.
    if (LastRecordingPreviewActive)
        OnPlayerEnded();
}

// Gives the live component back to the camera, after a preview has ended or failed to open. The
// flag falls first, so the buttons are updated for the new state and a further end signal is
// ignored. The source is switched before the options window applies the devices again.
void TMainForm::OnPlayerEnded()
{
    LastRecordingPreviewActive = false;
    UpdateOperatorButtons();
    if (VideoGrabber) {
        VideoGrabber->closePlayer();
        VideoGrabber->setPlayerFileName(QString());
        VideoGrabber->setAutoStartPlayer(false);
        VideoGrabber->setVideoSource(orvanta::capture::VideoSourceKind::CaptureDevice);
    }
    if (OptionsForm)
        OptionsForm->ApplyDevices(true);
}
