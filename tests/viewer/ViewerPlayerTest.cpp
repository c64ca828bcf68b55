#include "foundation/TFieldFile.h"
#include "foundation/ZqWriteFaults.h"
#include "media/viewer/ZqImageView.h"
#include "media/viewer/ZqTrackBar.h"
#include "platform/capture/FakeCaptureEngine.h"
#include "platform/capture/GstCaptureEngine.h"
#include "platform/capture/VideoView.h"
#include "tests/support/RealMainWindowTest.h"
#include "tests/viewer/ViewerClips.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

namespace {

using orvanta::capture::CaptureEngine;
using orvanta::capture::CaptureState;
using orvanta::test::TempDir;

class ViewerPlayerTest : public orvanta::test::RealMainWindowTest {
protected:
    void SetUp() override
    {
        patientWithDrives = true;
        RealMainWindowTest::SetUp();
        form->CtrlKeyHeld = [this] { return ctrl; };
        if (auto* gst = qobject_cast<orvanta::capture::GstCaptureEngine*>(form->VideoGrabberPlayer))
            gst->setPlayerAudioOutput(false);
        clip = orvanta::test::ViewerTestClip();
        form->SelectFolder(media.str());
        ASSERT_TRUE(form->WaitForFolderListing());
    }
    // Opens a file from the strip, as the operator does, so that refreshes
    // after a thumbnail is written find it selected.
    void Open(const QString& path, bool play)
    {
        form->RefreshFilePanel();
        ASSERT_TRUE(form->WaitForFolderListing());
        form->GoToFile(path, false, play);
    }
    // A copy of the test clip in the media folder, with optional companions.
    QString Clip(const std::string& name, const std::string& dat = {}, bool thumbnail = false)
    {
        const QString path = QString::fromStdString(media.file(name));
        EXPECT_TRUE(QFile::copy(clip, path));
        if (!dat.empty())
            media.write(name + ".dat", dat);
        if (thumbnail)
            Picture(name + ".jpg");
        return path;
    }
    QString Picture(const std::string& name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = QString::fromStdString(media.file(name));
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }
    void PlayImmediately(bool on)
    {
        form->SetOptionChecked("CheckBoxSelectVideoNoThumbnailPlayImmediately", on);
    }
    QString status() const { return form->StatusBarPanel0->text(); }
    // Waits until the player reports the frame (or times out).
    bool WaitForFrame(int frame)
    {
        return QTest::qWaitFor([&] { return form->CurrentPlayerFrame == frame; }, 5000);
    }
    // The player opens on its own threads: waits (bounded) for it.
    bool WaitOpened()
    {
        return QTest::qWaitFor([&] { return form->PlayerIsOpen; }, 10000);
    }
    bool WaitForEnd()
    {
        QSignalSpy ended(form->VideoGrabberPlayer, &CaptureEngine::playerEnded);
        return ended.wait(10000);
    }

    QString clip;
    TempDir media;
    bool ctrl = false;
};

#define REQUIRE_CLIP()                                                                                       \
    do {                                                                                                     \
        if (clip.isEmpty())                                                                                  \
            GTEST_SKIP() << "the test clip could not be recorded (GStreamer elements missing)";              \
    } while (0)

TEST_F(ViewerPlayerTest, AClipOpensAsPreviewOrInThePlayer)
{
    REQUIRE_CLIP();
    // With its thumbnail: the thumbnail, and the player stays closed.
    const QString withThumb = Clip("a.avi", {}, true);
    Open(withThumb, false);
    EXPECT_EQ(form->PageControlMediaFile->currentWidget(), form->TabSheetMFile_Image);
    EXPECT_TRUE(form->ButtonImageVideLoadPlay->isVisibleTo(form.get()));
    EXPECT_EQ(form->VideoGrabberPlayer->state(), CaptureState::Down);
    EXPECT_TRUE(status().startsWith("Loaded preview of " + withThumb + " (")) << status().toStdString();
    EXPECT_TRUE(form->LabelImageViewerInfo->text().startsWith("Name:\t \"a.avi\""));

    // Without one and the option off: the placeholder.
    form->VideoPlaceholderImage = Picture("placeholder.jpg").toStdString();
    PlayImmediately(false);
    const QString noThumb = Clip("b.avi");
    Open(noThumb, false);
    EXPECT_EQ(form->PageControlMediaFile->currentWidget(), form->TabSheetMFile_Image);
    EXPECT_TRUE(status().startsWith("No thumbnail found, will be generated on load: " + noThumb + " ("))
        << status().toStdString();
    EXPECT_EQ(form->VideoGrabberPlayer->state(), CaptureState::Down);

    // With the option on: the player opens at once.
    PlayImmediately(true);
    const QString direct = Clip("c.avi");
    Open(direct, false);
    EXPECT_EQ(form->PageControlMediaFile->currentWidget(), form->TabSheetMFile_Video);
    ASSERT_TRUE(WaitOpened());
    EXPECT_GE(form->PlayerFrameCount, 30);
    // The thumbnail is made from the opened player, and says so last.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(direct + ".jpg"); }, 10000));
    EXPECT_EQ(status(), "'" + direct + ".jpg'..");
    EXPECT_EQ(form->SpinEditStartFrame->value(), 1);
    EXPECT_EQ(form->SpinEditEndFrame->value(), form->PlayerFrameCount);
    EXPECT_FALSE(form->HasFrameSelection());
    EXPECT_FALSE(form->LabelVideoFileInfo->text().contains("selected"));
    EXPECT_TRUE(form->LabelVideoFileInfo->text().startsWith("Duration: "))
        << form->LabelVideoFileInfo->text().toStdString();

    // "Load Video and Play" on a previewed clip loads it into the player.
    Open(withThumb, false);
    form->ButtonImageVideLoadPlay->click();
    EXPECT_EQ(form->PageControlMediaFile->currentWidget(), form->TabSheetMFile_Video);
    EXPECT_TRUE(WaitOpened());
    EXPECT_EQ(form->VideoGrabberPlayer->config().playerFileName, withThumb);
    form->StopPlayback();
}

TEST_F(ViewerPlayerTest, MarkersComeFromTheDataFileAndGoBackToIt)
{
    REQUIRE_CLIP();
    PlayImmediately(true);
    const QString m = Clip("m.avi", "@mark.start=200\n@mark.end=800\n");
    Open(m, false);
    ASSERT_TRUE(WaitOpened());
    const int start = form->MsToFrame(200), end = form->MsToFrame(800);
    EXPECT_GT(start, 1);
    EXPECT_EQ(form->SpinEditStartFrame->value(), start);
    EXPECT_EQ(form->SpinEditEndFrame->value(), end);
    EXPECT_EQ(form->PlayerStartMarkerFrame(), start);
    EXPECT_EQ(form->PlayerEndMarkerFrame(), end);
    EXPECT_TRUE(form->HasFrameSelection());
    EXPECT_TRUE(form->TrackBarVideoPlayer->ShowSelRange());
    EXPECT_TRUE(
        form->LabelVideoFileInfo->text().endsWith(QStringLiteral(" | %1 frames").arg(end - start + 1) +
                                                  form->LabelVideoFileInfo->text().section(" frames", -1)))
        << form->LabelVideoFileInfo->text().toStdString();
    EXPECT_TRUE(form->LabelVideoFileInfo->text().endsWith(" selected"));
    // Loading the markers is not a change.
    EXPECT_FALSE(form->CurrentInfoFile.IsModified());

    // The operator moves the start marker; it reaches the data file when the
    // viewer moves on, and comes back with the clip.
    form->SpinEditStartFrame->setValue(10);
    EXPECT_EQ(form->CurrentInfoFile.GetValueInt("mark.start"), form->FrameToMs(10));
    const int storedMs = form->FrameToMs(10);
    Open(Picture("other.jpg"), false);
    TFieldFile saved;
    ASSERT_TRUE(saved.LoadFromFile(media.file("m.avi.dat")));
    EXPECT_EQ(saved.GetValueInt("mark.start"), storedMs);
    EXPECT_EQ(saved.GetValueInt("mark.end"), 800);
    EXPECT_FALSE(std::filesystem::exists(media.file("other.jpg.dat")));
    // Without its thumbnail the clip goes straight into the player again.
    // The one made on open is written on the engine's worker: it may land
    // after the viewer moved on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m + ".jpg"); }, 10000));
    ASSERT_TRUE(QFile::remove(m + ".jpg"));
    Open(m, false);
    ASSERT_TRUE(WaitOpened());
    EXPECT_EQ(form->SpinEditStartFrame->value(), 10);
}

TEST_F(ViewerPlayerTest, PlayRewindAndFastForwardFollowTheMarkers)
{
    REQUIRE_CLIP();
    PlayImmediately(true);
    const QString m = Clip("p.avi", "@mark.start=200\n@mark.end=800\n");
    Open(m, false);
    ASSERT_TRUE(WaitOpened());
    const int s = form->SpinEditStartFrame->value(), e = form->SpinEditEndFrame->value();
    const int last = form->PlayerFrameCount;

    // Ctrl+play plays the marked range from its start, up to just past its end.
    ctrl = true;
    form->ButtonMoviePlay->click();
    EXPECT_TRUE(form->PlayRangeActive);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_GE(form->CurrentPlayerFrame, e);
    EXPECT_LE(form->CurrentPlayerFrame, e + 1);

    // Outside the range a plain play reopens the whole clip and plays on.
    ctrl = false;
    form->SeekPlayerFrame(last - 3);
    ASSERT_TRUE(WaitForFrame(last - 3));
    form->ButtonMoviePlay->click();
    EXPECT_FALSE(form->PlayRangeActive);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(form->CurrentPlayerFrame, last);

    // Rewind stops at the end marker, the start marker, then frame 1.
    for (int target : {e, s, 1}) {
        form->ButtonRewind->click();
        EXPECT_TRUE(WaitForFrame(target)) << target;
    }
    // Fast-forward stops at the start marker, the end marker, then the last frame.
    for (int target : {s, e, last}) {
        form->ButtonFF->click();
        EXPECT_TRUE(WaitForFrame(target)) << target;
    }
    // Ctrl moves one frame, never past the last.
    ctrl = true;
    form->ButtonRewind->click();
    EXPECT_TRUE(WaitForFrame(last - 1));
    form->ButtonFF->click();
    EXPECT_EQ(form->VideoGrabberPlayer->playerFramePosition(), last - 1);
}

TEST_F(ViewerPlayerTest, DeinterlacingFollowsTheViewedFile)
{
    REQUIRE_CLIP();
    PlayImmediately(true);
    const QString d = Clip("d.avi", "@playback.deinterlace=1\n");
    Open(d, false);
    ASSERT_TRUE(WaitOpened());
    EXPECT_TRUE(form->CheckBoxDeInterlacePlayback->isChecked());
    EXPECT_TRUE(form->PlaybackDeinterlaceChecked());
    EXPECT_EQ(form->VideoGrabberPlayer->config().deinterlacing, orvanta::capture::Deinterlacing::FullSize);

    // An image after it turns the box off and writes no data file for it.
    const QString pic = Picture("x.jpg");
    Open(pic, false);
    EXPECT_FALSE(form->CheckBoxDeInterlacePlayback->isChecked());
    EXPECT_FALSE(std::filesystem::exists(media.file("x.jpg.dat")));
    EXPECT_EQ(form->VideoGrabberPlayer->config().deinterlacing, orvanta::capture::Deinterlacing::Disabled);

    // The operator's click is stored with the clip.
    const QString plain = Clip("e.avi");
    Open(plain, false);
    ASSERT_TRUE(WaitOpened());
    form->CheckBoxDeInterlacePlayback->click();
    form->ClearMediaViewer();
    TFieldFile saved;
    ASSERT_TRUE(saved.LoadFromFile(media.file("e.avi.dat")));
    EXPECT_EQ(saved.GetValue("playback.deinterlace"), "1");
}

// Also on a disk that takes its time to sync, as one busy with other writes
// does: the still is reported saved once it is, never failed meanwhile.
TEST_F(ViewerPlayerTest, APlayerStillIsNamedByItsTemplate)
{
    REQUIRE_CLIP();
    PlayImmediately(true);
    const QString v = Clip("still.avi");
    Open(v, false);
    ASSERT_TRUE(WaitOpened());
    ctrl = false;
    for (const int syncMs : {0, 1500}) {
        SCOPED_TRACE(syncMs);
        struct SlowSyncs {
            explicit SlowSyncs(int ms) { ZqWriteFaults::SetDelay(ZqWriteStep::Fsync, ms); }
            ~SlowSyncs() { ZqWriteFaults::SetDelay(ZqWriteStep::Fsync, 0); }
        } slow(syncMs);
        form->ButtonVideoPlayerSnapshot->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !status().startsWith("Saving "); }, 20000));
        const QString prefix = "Saved: " + QString::fromStdString(media.file("still_img"));
        EXPECT_TRUE(status().startsWith(prefix)) << status().toStdString();
        const QString file = status().mid(7).section(" (", 0, 0);
        EXPECT_TRUE(file.endsWith(".jpg")) << file.toStdString();
        EXPECT_FALSE(QImage(file).isNull());
    }
}

TEST_F(ViewerPlayerTest, AFileOpenedWhileThePlayerOpensWins)
{
    REQUIRE_CLIP();
    PlayImmediately(true);
    const QString slow = Clip("slow.avi");
    const QString pic = Picture("later.jpg");
    const QString last = Clip("last.avi", "@mark.start=200\n@mark.end=800\n");
    media.write("later.jpg.txt", "later notes\r\n");
    QSignalSpy opened(form->VideoGrabberPlayer, &CaptureEngine::playerOpened);
    QSignalSpy ended(form->VideoGrabberPlayer, &CaptureEngine::playerEnded);
    // Asked to play, then left for a picture before the player has opened.
    QTimer::singleShot(0, form.get(), [&] { form->OpenMediaFile(pic, false); });
    form->OpenMediaFile(slow, true);
    EXPECT_FALSE(form->PlayerIsOpen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CurrentFile == pic.toStdString(); }, 5000));
    EXPECT_EQ(form->PageControlMediaFile->currentWidget(), form->TabSheetMFile_Image);
    EXPECT_EQ(form->VideoGrabberPlayer->state(), CaptureState::Down);
    EXPECT_EQ(form->RichEditMediaFileNotes->toPlainText(), "later notes");
    EXPECT_TRUE(form->LabelImageViewerInfo->text().startsWith("Name:\t \"later.jpg\""));

    // The next clip opens after the first one's pipeline was let go: it is
    // the only one reported open, with its own markers, and nothing plays.
    form->show();
    form->RefreshFilePanel();
    form->GoToFile(last, true, false);
    ASSERT_TRUE(WaitOpened());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(form->VideoGrabberPlayer->config().playerFileName, last);
    EXPECT_EQ(form->SpinEditStartFrame->value(), form->MsToFrame(200));
    EXPECT_EQ(form->CurrentFile, last.toStdString());
    EXPECT_TRUE(ended.isEmpty());
    // The slow clip's thumbnail was never made from another clip.
    EXPECT_FALSE(QFile::exists(slow + ".jpg"));
    // The clip's first frame is shown.
    auto* view = form->VideoGrabberPlayer->videoWidget();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->image().isNull(); }, 5000));
}

TEST_F(ViewerPlayerTest, PlayAskedWhileTheClipOpensPlaysItOnceOpen)
{
    REQUIRE_CLIP();
    PlayImmediately(true);
    const QString clipFile = Clip("asked.avi");
    QSignalSpy opened(form->VideoGrabberPlayer, &CaptureEngine::playerOpened);
    // The viewer opens the clip and plays it, as after a take with "start video".
    form->OpenMediaFile(clipFile, true);
    EXPECT_FALSE(form->PlayerIsOpen);
    ASSERT_TRUE(WaitForEnd());
    // Opened, then opened again on the whole clip to play it, as a play does.
    EXPECT_GE(opened.count(), 1);
    EXPECT_EQ(form->CurrentPlayerFrame, form->PlayerFrameCount);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(clipFile + ".jpg"); }, 10000));
}

TEST_F(ViewerPlayerTest, TheLastRecordingPlaysInTheLiveComponentBetweenItsMarkers)
{
    auto* live = qobject_cast<orvanta::capture::FakeCaptureEngine*>(form->VideoGrabber);
    ASSERT_NE(live, nullptr);
    const QString rec = Picture("rec.avi"); // any existing file will do for the scripted engine
    media.write("rec.avi.dat", "@mark.start=2000\n@mark.end=7200\n");
    form->LastRecordingFile = rec;
    live->clearCalls();
    form->PreviewLastRecording(QString());
    EXPECT_TRUE(live->calls().contains("openPlayerAtTimePositions 20000000 72000000"))
        << live->calls().join(", ").toStdString();
    EXPECT_TRUE(live->config().autoStartPlayer);
    EXPECT_EQ(live->config().playerFileName, rec);

    live->clearCalls();
    live->emitPlayerEnded(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live->calls().contains("closePlayer"); }, 2000));
    EXPECT_TRUE(live->config().playerFileName.isEmpty());
    EXPECT_EQ(live->config().videoSource, orvanta::capture::VideoSourceKind::CaptureDevice);

    // Without both markers the whole clip plays; a missing file plays nothing.
    media.write("rec.avi.dat", "@mark.start=2000\n");
    live->clearCalls();
    form->PreviewLastRecording(rec);
    EXPECT_TRUE(live->calls().contains("openPlayer " + rec)) << live->calls().join(", ").toStdString();
    live->clearCalls();
    form->PreviewLastRecording(QString::fromStdString(media.file("gone.avi")));
    EXPECT_TRUE(live->calls().isEmpty());
}

} // namespace
