#include "app/settings/ZqPathEdit.h"
#include "foundation/TFieldFile.h"
#include "foundation/ZqWriteFaults.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailView.h"
#include "media/viewer/ZqImageView.h"
#include "media/viewer/ZqNotesSaver.h"
#include "media/viewer/ZqPictureSource.h"
#include "tests/support/RealMainWindowTest.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

using orvanta::test::TempDir;

// A picture of four coloured quarters, so crops can be told apart.
std::string WritePicture(const std::string& path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    p.end();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG"));
    return path;
}

// While it lives, writes beyond 16 bytes fail (EFBIG), as on a full disk.
class TinyFileSizeLimit {
public:
    TinyFileSizeLimit()
    {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_old), 0);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = 16;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~TinyFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_previous);
    }

private:
    rlimit m_old{};
    void (*m_previous)(int) = nullptr;
};

class ViewerFormTest : public orvanta::test::RealMainWindowTest {
protected:
    void SetUp() override
    {
        patientWithDrives = true;
        RealMainWindowTest::SetUp();
        form->CtrlKeyHeld = [this] { return ctrl; };
    }
    QString Q(const std::string& s) const { return QString::fromStdString(s); }
    QString status() const { return form->StatusBarPanel0->text(); }
    // The retry runs on a thread of its own; its outcome reaches the window queued.
    bool RetryNotes()
    {
        form->RetryUnsavedNotes();
        return QTest::qWaitFor([this] { return !form->NotesSaver->retrying(); }, 5000);
    }

    TempDir media;
    bool ctrl = false;
};

// "Loaded image ..." lasts while the picture is shown: its folder deleted
// takes the picture and the message, but not a message said since.
TEST_F(ViewerFormTest, TheLoadedMessageGoesWithThePicture)
{
    for (const bool saidSince : {false, true}) {
        SCOPED_TRACE(saidSince);
        std::filesystem::create_directory(media.file("d"));
        const std::string pic = WritePicture(media.file("d/d1.jpg"), 40, 30);
        form->SelectFolder(media.file("d"));
        ASSERT_TRUE(form->WaitForFolderListing());
        form->GoToFile(Q(pic), false, false);
        ASSERT_TRUE(form->WaitForViewerPicture());
        ASSERT_TRUE(status().startsWith("Loaded image " + Q(pic))) << status().toStdString();
        if (saidSince)
            form->SetStatusText(QStringLiteral("Copied 1 file(s)."));

        std::filesystem::remove_all(media.file("d"));
        form->RefreshFilePanelNow();
        ASSERT_TRUE(form->WaitForFolderListing());
        EXPECT_TRUE(form->CurrentFile.empty());
        EXPECT_EQ(status(), saidSince ? "Copied 1 file(s)." : "");
    }
}

TEST_F(ViewerFormTest, OpeningAPictureShowsItWithItsInformation)
{
    const std::string pic = WritePicture(media.file("pic.jpg"), 400, 300);
    // A fixed file time, read in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    const timespec times[2] = {{1709647620, 0}, {1709647620, 0}}; // 2024-03-05 14:07 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, pic.c_str(), times, 0), 0);

    form->OpenMediaFile(Q(pic), false);
    ASSERT_TRUE(form->WaitForViewerPicture());
    EXPECT_EQ(form->CurrentFile, pic);
    EXPECT_EQ(form->PageControlMediaFile->currentWidget(), form->TabSheetMFile_Image);
    EXPECT_TRUE(status().startsWith("Loaded image " + Q(pic) + " (")) << status().toStdString();
    EXPECT_TRUE(status().endsWith("kb)."));
    const QString info = form->LabelImageViewerInfo->text();
    EXPECT_TRUE(
        info.startsWith("Name:\t \"pic.jpg\"\r\nDate:\t Tuesday March 05, 2024 - 02:07 PM\r\nSize:\t "))
        << info.toStdString();
    EXPECT_FALSE(info.endsWith("\r\n"));
    EXPECT_FALSE(form->ButtonSaveImageChanges->isVisibleTo(form.get()));
    EXPECT_FALSE(form->ImageEnView_File->Picture().IsNull());

    form->ClearMediaViewer();
    EXPECT_TRUE(form->CurrentFile.empty());
    EXPECT_EQ(form->LabelImageViewerInfo->text(),
              "Select a file from the left-hand thumbnail panel to load it.");
    EXPECT_TRUE(form->ImageEnView_File->Picture().IsNull());
}

TEST_F(ViewerFormTest, NotesFollowTheirFile)
{
    const std::string a = WritePicture(media.file("a.jpg"), 40, 30);
    const std::string b = WritePicture(media.file("b.jpg"), 40, 30);
    form->OpenMediaFile(Q(a), false);
    EXPECT_FALSE(form->NotesDirty);
    form->RichEditMediaFileNotes->setPlainText("first line\nsecond line");
    EXPECT_TRUE(form->NotesDirty);
    form->OpenMediaFile(Q(b), false);
    EXPECT_EQ(TempDir::read(a + ".txt"), "first line\r\nsecond line\r\n");
    EXPECT_TRUE(form->RichEditMediaFileNotes->toPlainText().isEmpty());
    EXPECT_FALSE(form->NotesDirty);

    // An untouched editor writes nothing.
    form->OpenMediaFile(Q(a), false);
    EXPECT_FALSE(std::filesystem::exists(b + ".txt"));
    EXPECT_EQ(form->RichEditMediaFileNotes->toPlainText(), "first line\nsecond line");

    // An emptied editor writes an empty file.
    form->RichEditMediaFileNotes->clear();
    form->ClearMediaViewer();
    EXPECT_TRUE(std::filesystem::exists(a + ".txt"));
    EXPECT_EQ(TempDir::read(a + ".txt"), "");
}

TEST_F(ViewerFormTest, FailedNotesAndDataFileWritesKeepTheOldFilesAndSayWhy)
{
    const std::string a = WritePicture(media.file("a.jpg"), 40, 30);
    media.write("a.jpg.txt", "old\r\n");
    form->OpenMediaFile(Q(a), false);
    form->RichEditMediaFileNotes->setPlainText(QString(200, QLatin1Char('x')));

    bool saved = true;
    {
        const TinyFileSizeLimit full;
        saved = form->SaveNotes();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(TempDir::read(a + ".txt"), "old\r\n");
    EXPECT_TRUE(form->NotesDirty);
    EXPECT_EQ(status(), "ERROR: the notes could not be saved to " + Q(a) + ".txt: " + std::strerror(EFBIG) +
                            ". They are kept until they can be saved.");
    // Once the disk takes it again, the next save writes the notes.
    EXPECT_TRUE(form->SaveNotes());
    EXPECT_EQ(TempDir::read(a + ".txt"), std::string(200, 'x') + "\r\n");

    // The data file says why as well.
    form->CurrentInfoFile.SetValue("mark.start", "5");
    ZqWriteFaults::Arm(ZqWriteStep::Rename, 1, EIO);
    EXPECT_FALSE(form->SaveCurrentInfoFile());
    ZqWriteFaults::Disarm();
    EXPECT_FALSE(std::filesystem::exists(a + ".dat"));
    EXPECT_EQ(status(), "ERROR: the data file could not be saved: " + Q(a) + ".dat: " + std::strerror(EIO));
}

// A save that takes its time holds neither the window on leaving a file nor
// the retry. While its drive shows progress (a busy disk) the notes are being
// saved, with no error and no beep; a drive that shows none for a while (a
// hung one, shortened) does not answer. Either way they are called saved once
// written.
TEST_F(ViewerFormTest, NotesOnASlowDriveAreBeingSavedAndOnASilentOneDoNotAnswer)
{
    const std::string a = WritePicture(media.file("a.jpg"), 40, 30);
    const std::string b = WritePicture(media.file("b.jpg"), 40, 30);
    form->NotesSaveWaitMs = TMainForm::DefaultNotesSaveWaitMs;
    struct SlowWrites {
        SlowWrites() { ZqWriteFaults::SetDelay(ZqWriteStep::Rename, 1500); }
        ~SlowWrites() { ZqWriteFaults::SetDelay(ZqWriteStep::Rename, 0); }
    };
    for (const bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "busy drive" : "silent drive");
        std::filesystem::remove(a + ".txt");
        const std::size_t beeps = fakes.beeper->reasons.size();
        std::uint64_t done = 0;
        form->NotesDriveProgress = [&](const std::string&) -> std::optional<std::uint64_t> {
            return progress ? ++done : done;
        };
        // A busy drive is waited for as long as it takes.
        form->NotesDriveSilentMs = progress ? PatientMs : 300;
        form->OpenMediaFile(Q(a), false);
        form->RichEditMediaFileNotes->setPlainText(QStringLiteral("slow words"));
        std::optional<SlowWrites> slow(std::in_place);
        form->OpenMediaFile(Q(b), false);
        EXPECT_EQ(form->CurrentFile, b);
        EXPECT_FALSE(std::filesystem::exists(a + ".txt"));
        ASSERT_NE(form->UnsavedNotes.find(a + ".txt"), nullptr);
        EXPECT_EQ(form->LabelMediaFileNotes->text(), "Notes: the notes are being saved to " + Q(a) + ".txt.");
        if (!progress) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith("ERROR"); }, 5000));
            EXPECT_EQ(status(),
                      "ERROR: the notes could not be saved to " + Q(a) +
                          ".txt: its drive does not answer. They are kept until they can be saved.");
            EXPECT_EQ(fakes.beeper->reasons.size(), beeps + 1);
            EXPECT_TRUE(form->LabelMediaFileNotes->text().contains("(its drive does not answer)"));
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->UnsavedNotes.empty(); }, 5000));
        slow.reset();
        EXPECT_EQ(TempDir::read(a + ".txt"), "slow words\r\n");
        EXPECT_EQ(status(), "The notes were saved to " + Q(a) + ".txt.");
        EXPECT_EQ(form->LabelMediaFileNotes->text(), QStringLiteral("Notes:"));
        EXPECT_EQ(fakes.beeper->reasons.size(), beeps + (progress ? 0 : 1));
    }

    form->NotesDriveProgress = nullptr;
    form->NotesDriveSilentMs = TMainForm::DefaultNotesDriveSilentMs;
    form->UnsavedNotes.keep(a + ".txt", "kept words", std::strerror(ENOSPC));
    {
        const SlowWrites slow;
        form->RetryUnsavedNotes();
        EXPECT_TRUE(form->NotesSaver->retrying());
        EXPECT_EQ(TempDir::read(a + ".txt"), "slow words\r\n");
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->NotesSaver->retrying(); }, 5000));
    }
    EXPECT_EQ(TempDir::read(a + ".txt"), "kept words\r\n");
    EXPECT_TRUE(form->UnsavedNotes.empty());
}

// Kept notes whose clip was removed meanwhile: their text goes to the
// operations log, and nobody is told they were saved.
TEST_F(ViewerFormTest, NotesOfARemovedFileGoToTheLogAndAreNotCalledSaved)
{
    const std::string a = WritePicture(media.file("a.jpg"), 40, 30);
    const std::string b = WritePicture(media.file("b.jpg"), 40, 30);
    form->OpenMediaFile(Q(b), false);
    form->UnsavedNotes.keep(a + ".txt", "words for a", std::strerror(ENOSPC));
    std::filesystem::remove(a);
    ASSERT_TRUE(RetryNotes());
    EXPECT_TRUE(form->UnsavedNotes.empty());
    EXPECT_FALSE(std::filesystem::exists(a + ".txt"));
    EXPECT_EQ(status(),
              "ERROR: the notes " + Q(a) +
                  ".txt could not be saved: their file is gone. Their text is in the operations log.");
    EXPECT_NE(TempDir::read(config.file("OperationsLog.txt")).find("their text: words for a"),
              std::string::npos);
}

// Notes typed on a full disk: moving on to another file keeps them (shown
// again when their file is), says so where the operator looks, and saves
// them once the disk takes them.
TEST_F(ViewerFormTest, NotesThatCannotBeSavedAreKeptUntilTheyCan)
{
    const std::string a = WritePicture(media.file("a.jpg"), 40, 30);
    const std::string b = WritePicture(media.file("b.jpg"), 40, 30);
    const QString typed = QStringLiteral("typed while the disk was full\nsecond line");
    form->OpenMediaFile(Q(a), false);
    form->RichEditMediaFileNotes->setPlainText(typed);
    const QString unsaved = "ERROR: the notes could not be saved to " + Q(a) + ".txt (" +
                            std::strerror(EFBIG) + "); they are kept until they can be saved.";
    {
        const TinyFileSizeLimit full;
        form->OpenMediaFile(Q(b), false);
        EXPECT_EQ(form->CurrentFile, b);
        EXPECT_FALSE(std::filesystem::exists(a + ".txt"));
        EXPECT_EQ(status(), unsaved);
        EXPECT_TRUE(
            form->LabelMediaFileNotes->text().contains(QStringLiteral("could not be saved to ") + Q(a)));
        // Still full: the retries keep them, and the text comes back with its file.
        ASSERT_TRUE(RetryNotes());
        form->OpenMediaFile(Q(a), false);
        EXPECT_EQ(form->RichEditMediaFileNotes->toPlainText(), typed);
        EXPECT_TRUE(form->NotesDirty);
        form->OpenMediaFile(Q(b), false);
        EXPECT_EQ(status(), unsaved);
    }
    EXPECT_TRUE(form->RichEditMediaFileNotes->toPlainText().isEmpty());
    // The once-a-second save writes them once the disk has room.
    for (int tick = 0; tick < 2; ++tick)
        form->TimerEverySecondTimer();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->NotesSaver->retrying(); }, 5000));
    EXPECT_EQ(TempDir::read(a + ".txt"), "typed while the disk was full\r\nsecond line\r\n");
    EXPECT_TRUE(form->UnsavedNotes.empty());
    EXPECT_EQ(form->LabelMediaFileNotes->text(), QStringLiteral("Notes:"));
    EXPECT_EQ(status(), "The notes were saved to " + Q(a) + ".txt.");

    // What still cannot be saved when the program ends goes to the operations log.
    form->RichEditMediaFileNotes->setPlainText(QStringLiteral("last words"));
    ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC);
    form.reset();
    MainForm = nullptr;
    EXPECT_TRUE(ZqWriteFaults::Fired());
    ZqWriteFaults::Disarm();
    EXPECT_FALSE(std::filesystem::exists(b + ".txt"));
    EXPECT_NE(TempDir::read(config.file("OperationsLog.txt")).find("their text: last words"),
              std::string::npos);
}

} // namespace

namespace {

TEST_F(ViewerFormTest, ACropIsSavedAsANewPictureOrOverTheOriginalWithCtrl)
{
    const std::string pic = WritePicture(media.file("shot.jpg"), 400, 300);
    const std::string original = TempDir::read(pic);
    // Opened from the strip, as the operator opens it, so that the refresh after
    // a save finds it selected.
    form->SelectFolder(media.str());
    ASSERT_TRUE(form->WaitForFolderListing());
    QSize shown;
    // The new picture goes beside the opened one, also when the still
    // template would put a new still into date folders.
    for (const char* stillTemplate : {"%IDENTIFIER_%%num%", "%Y/%m %B/%d/%IDENTIFIER_%%l %M %S %p"}) {
        SCOPED_TRACE(stillTemplate);
        OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxRecordingFilenameTemplate_Still"))
            ->setEditText(QString::fromUtf8(stillTemplate));
        form->GoToFile(Q(pic), false, false);
        ASSERT_TRUE(form->WaitForViewerPicture());
        // The top-left quarter, in pixels of the shown picture.
        shown = form->ImageEnView_File->Picture().Display().size();
        form->ImageEnView_File->SetSelection(QRect(0, 0, shown.width() / 2, shown.height() / 2));
        form->MenuItem_CropImage->trigger();
        EXPECT_TRUE(form->ImageChanged);
        EXPECT_TRUE(form->ButtonSaveImageChanges->isVisibleTo(form.get()));
        EXPECT_FALSE(form->ImageEnView_File->HasSelection());

        form->ButtonSaveImageChanges->click();
        EXPECT_EQ(TempDir::read(pic), original);
        EXPECT_NE(form->CurrentFile, pic);
        const QString saved = Q(form->CurrentFile);
        EXPECT_EQ(QFileInfo(saved).absolutePath().toStdString(), media.str());
        EXPECT_TRUE(QFileInfo(saved).fileName().startsWith("shot")) << saved.toStdString();
        EXPECT_TRUE(saved.endsWith(".jpg"));
        QImage written(saved);
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.size(), QSize(200, 150));
        EXPECT_GT(qRed(written.pixel(100, 75)), 200); // the red quarter
        EXPECT_FALSE(form->ImageChanged);
        // Selected in the strip, which shows its folder.
        ASSERT_TRUE(form->WaitForFolderListing());
        EXPECT_EQ(form->GetFileStrip()->GetCurrentFileName(), form->CurrentFile);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(media.str()), {}), 3)
        << "no folder was made for the new pictures";

    // With Ctrl the opened picture itself is replaced.
    ASSERT_TRUE(form->WaitForFolderListing());
    form->GoToFile(Q(pic), false, false);
    ASSERT_TRUE(form->WaitForViewerPicture());
    form->ImageEnView_File->SetSelection(QRect(shown.width() / 2, 0, shown.width() / 2, shown.height() / 2));
    form->CropImageToSelection();
    ctrl = true;
    form->SaveEditedImage();
    EXPECT_EQ(form->CurrentFile, pic);
    EXPECT_EQ(QImage(Q(pic)).size(), QSize(200, 150));
    EXPECT_GT(qGreen(QImage(Q(pic)).pixel(100, 75)), 200);
    EXPECT_FALSE(form->ImageChanged);
}

// "Save New Image" leaves the keyboard where the operator had it: in the
// strip its Delete trashes a file, in the top folder's field it would erase
// the path.
TEST_F(ViewerFormTest, SavingACropLeavesTheKeyboardWhereItWas)
{
    const std::string pic = WritePicture(media.file("shot.jpg"), 400, 300);
    form->SelectFolder(media.str());
    ASSERT_TRUE(form->WaitForFolderListing());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QString top = form->JamPathEditTopMediaFolderMain->Path();
    const auto focused = [] {
        const QWidget* w = QApplication::focusWidget();
        return "the keyboard is in " + (w ? w->objectName().toStdString() + " " + w->metaObject()->className()
                                          : std::string("nothing"));
    };
    for (QWidget* where :
         {static_cast<QWidget*>(form->ImageEnMView), static_cast<QWidget*>(form->ImageEnView_File)}) {
        SCOPED_TRACE(where->objectName().toStdString());
        form->GoToFile(Q(pic), false, false);
        ASSERT_TRUE(form->WaitForViewerPicture());
        const QSize shown = form->ImageEnView_File->Picture().Display().size();
        form->ImageEnView_File->SetSelection(QRect(0, 0, shown.width() / 2, shown.height() / 2));
        form->MenuItem_CropImage->trigger();
        where->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return where->hasFocus(); }, 5000));

        // By the mouse, and by the keyboard once the operator has tabbed to it.
        QTest::mouseClick(form->ButtonSaveImageChanges, Qt::LeftButton);
        ASSERT_FALSE(form->ImageChanged);
        EXPECT_EQ(QApplication::focusWidget(), where) << focused();
        ASSERT_TRUE(form->WaitForFolderListing());

        form->GoToFile(Q(pic), false, false);
        ASSERT_TRUE(form->WaitForViewerPicture());
        form->ImageEnView_File->SetSelection(QRect(0, 0, shown.width() / 2, shown.height() / 2));
        form->MenuItem_CropImage->trigger();
        where->setFocus();
        form->ButtonSaveImageChanges->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(form->ButtonSaveImageChanges->hasFocus());
        QTest::keyClick(form->ButtonSaveImageChanges, Qt::Key_Space);
        ASSERT_FALSE(form->ImageChanged);
        EXPECT_EQ(QApplication::focusWidget(), where) << focused();
        ASSERT_TRUE(form->WaitForFolderListing());
        EXPECT_EQ(form->JamPathEditTopMediaFolderMain->Path(), top);
    }
}

// The data file of a take just saved is handed to the drive's worker: the
// call returns at once, and the file that comes replaces an older one.
TEST_F(ViewerFormTest, TheDataFileOfASavedTakeIsWrittenOnTheDrivesWorker)
{
    const std::string take = media.write("take.avi", "avi");
    media.write("take.avi.dat", "mark.start=5\r\n");
    EXPECT_TRUE(form->WriteRecordingInfoFile(Q(take)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TempDir::read(take + ".dat").find("fileversion") != std::string::npos; }, 10000));
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile(take + ".dat"));
    EXPECT_EQ(data.GetValue("fileversion"), "1.0");
    EXPECT_FALSE(data.HasField("mark.start"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status().startsWith("Saved: " + Q(take)); }, 10000))
        << status().toStdString();
}

TEST_F(ViewerFormTest, ALargePictureIsDecodedAtTheViewersSizeAndSavedAtItsOwn)
{
    const std::string pic = WritePicture(media.file("big.jpg"), 6000, 4000);
    form->OpenMediaFile(Q(pic), false);
    ASSERT_TRUE(form->WaitForViewerPicture());
    const ZqEditableImage& picture = form->ImageEnView_File->Picture();
    EXPECT_EQ(picture.SourceSize(), QSize(6000, 4000));
    EXPECT_LT(picture.Display().width(), 6000);
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_LE(picture.Display().width(), std::max(screen->size().width(), 640));
    // The crop keeps the file's own resolution.
    const QSize shown = picture.Display().size();
    form->ImageEnView_File->SetSelection(
        QRect(shown.width() / 4, shown.height() / 4, shown.width() / 2, shown.height() / 2));
    form->CropImageToSelection();
    const QImage full = form->ImageEnView_File->Picture().FullResolution();
    EXPECT_NEAR(full.width(), 3000, 12);
    EXPECT_NEAR(full.height(), 2000, 12);
}

// Pictures are read off the window's thread: the window is back before the
// picture is in, and a newer picture supersedes one still being read.
TEST_F(ViewerFormTest, PicturesAreReadOffTheWindowsThreadAndTheLatestWins)
{
    const std::string a = WritePicture(media.file("a.jpg"), 3000, 2000);
    const std::string b = WritePicture(media.file("b.jpg"), 40, 30);
    form->OpenMediaFile(Q(a), false);
    EXPECT_TRUE(form->ImageEnView_File->IsLoading());
    EXPECT_TRUE(form->ImageEnView_File->Picture().IsNull());
    EXPECT_TRUE(form->LabelImageViewerInfo->text().startsWith("Name:\t \"a.jpg\""));
    form->OpenMediaFile(Q(b), false);
    ASSERT_TRUE(form->WaitForViewerPicture());
    EXPECT_EQ(form->ImageEnView_File->Picture().SourcePath(), Q(b));
    EXPECT_EQ(form->ImageEnView_File->Picture().SourceSize(), QSize(40, 30));
    EXPECT_TRUE(status().startsWith("Loaded image " + Q(b))) << status().toStdString();
}

// A JPEG carrying megabytes of comments and XMP is read without them; what
// decoding needs (the Exif orientation among it) stays.
TEST(PictureSource, JpegMetadataNobodyShowsIsLeftOut)
{
    TempDir dir;
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bare;
    {
        QBuffer out(&bare);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&out, "JPEG"));
    }
    // Exif saying "turned 90 degrees clockwise" (orientation 6), little-endian.
    const QByteArray exif =
        QByteArray("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    const auto segment = [](uchar kind, const QByteArray& payload) {
        QByteArray s("\xFF", 1);
        s.append(char(kind));
        const int length = int(payload.size()) + 2;
        s.append(char(length >> 8)).append(char(length & 0xFF));
        return s + payload;
    };
    QByteArray fat = bare.left(2) + segment(0xE1, exif);
    const QByteArray filler(65000, 'm');
    qint64 metadata = 0;
    for (int i = 0; i < 120; ++i) {
        const QByteArray piece =
            i % 2 ? segment(0xFE, filler) : segment(0xE1, "http://ns.adobe.com/xap/1.0/\0" + filler);
        metadata += piece.size();
        fat += piece;
    }
    fat += bare.mid(2);
    const std::string path = dir.file("fat.jpg");
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fat);
    }

    ZqPictureSource source;
    ASSERT_TRUE(source.Open(QString::fromStdString(path)));
    EXPECT_EQ(source.SkippedBytes(), metadata);
    EXPECT_EQ(source.size(), fat.size() - metadata);
    source.close();

    ZqEditableImage picture;
    ASSERT_TRUE(picture.Load(QString::fromStdString(path), QSize()));
    EXPECT_EQ(picture.SourceSize(), QSize(32, 64)); // turned by its Exif
    EXPECT_GT(qRed(picture.Display().pixel(10, 10)), 200);
}

TEST_F(ViewerFormTest, APictureThatCannotBeReadIsReportedAndAnotherKindShowsNothing)
{
    const std::string bad = media.write("bad.jpg", "not a picture");
    form->OpenMediaFile(Q(bad), false);
    ASSERT_TRUE(form->WaitForViewerPicture());
    EXPECT_TRUE(status().startsWith("ERROR: could not load image " + Q(bad))) << status().toStdString();
    EXPECT_TRUE(form->ImageEnView_File->Picture().IsNull());

    const std::string pic = WritePicture(media.file("p.jpg"), 40, 30);
    form->OpenMediaFile(Q(pic), false);
    const std::string sound = media.write("s.wav", "RIFF");
    form->OpenMediaFile(Q(sound), false);
    EXPECT_EQ(form->CurrentFile, sound);
    EXPECT_TRUE(form->ImageEnView_File->Picture().IsNull());
    EXPECT_TRUE(form->LabelImageViewerInfo->text().startsWith("Name:\t \"s.wav\""));

    // A vanished file is not opened.
    form->OpenMediaFile(Q(media.file("gone.jpg")), false);
    EXPECT_NE(form->CurrentFile, media.file("gone.jpg"));
}

} // namespace
