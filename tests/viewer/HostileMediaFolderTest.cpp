/*
 * Builds a temporary folder of broken, oversized and oddly named media files and drives the real
 * main window over it, checking what the strip, the viewer, the player and a file move make of
 * them. The helpers make the bytes, the fixture writes them and waits for the folder listing, and
 * the tests start from that listing. A test that adds files afterwards has to refresh the panel
 * and wait again before it looks them up in the strip. Paths are kept as raw bytes and become a
 * QString through ZqPathToQString, because one name in the folder is not valid UTF-8.
 */
#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailLoader.h"
#include "media/ThumbnailModel.h"
#include "media/ThumbnailView.h"
#include "media/viewer/ZqImageView.h"
#include "platform/capture/GstCaptureEngine.h"
#include "tests/support/RealMainWindowTest.h"
#include "tests/viewer/ViewerClips.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace {

using orvanta::test::TempDir;

// Encodes in memory, so that callers can cut or patch the bytes before they reach the disk.
QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// The channels wrap at 256: pixel (40, 20) gets red 280 & 255 = 24, green 260 & 255 = 4 and blue
// 800 & 255 = 32. In column 0 red and blue are 0, so a picture one pixel wide is pure green, which
// the test of the very thin picture counts on.
QImage Noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    return image;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. The loop variable is unsigned because a
// negative char would be sign-extended and disturb the upper bits of the register.
std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The braces give a string of exactly four characters, zero bytes included: 100000 becomes 00 01
// 86 A0.
std::string BigEndian32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A small real PNG whose header claims width x height pixels (checksum fixed).
std::string PngClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string png = Encoded(Noise(4, 4), "PNG").toStdString();
    // Signature (8), chunk length (4), "IHDR", then width and height.
    png.replace(16, 8, BigEndian32(width) + BigEndian32(height));
    // The checksum covers the chunk type and its 13 data bytes, offsets 12 to 28, and is stored
    // right after them at 29. It has to be computed after the new size is in place; with a wrong
    // one the decoder would stop at the checksum and the claimed size would never be put to the
    // test.
    png.replace(29, 4, BigEndian32(Crc32(png.substr(12, 17))));
    return png;
}

// A small real JPEG whose frame header claims 65000 x 65000 (the format's most).
std::string JpegClaimingHuge()
{
    std::string jpg = Encoded(Noise(16, 16), "JPG").toStdString();
    // FF C0 is the marker of a baseline frame header. The bytes FD E8 written into it below are
    // 253 * 256 + 232 = 65000, once for the height and once for the width.
    const auto sof = jpg.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    // Marker (2), length (2), precision (1), then height and width.
    jpg.replace(sof + 5, 4, std::string("\xFD\xE8\xFD\xE8", 4));
    return jpg;
}

// The peak of the whole process, which never falls again. The difference of two readings therefore
// shows how far the peak rose, not how much was allocated in between.
long PeakMemoryKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The real main window on a folder of broken, odd and hostile media files.
class HostileMediaFolderTest : public orvanta::test::RealMainWindowTest {
protected:
    void SetUp() override
    {
        RealMainWindowTest::SetUp();
        // The cast gives null when the player is another engine, and then there is no sound output
        // to switch off here.
        if (auto* gst = qobject_cast<orvanta::capture::GstCaptureEngine*>(form->VideoGrabberPlayer))
            gst->setPlayerAudioOutput(false);
        // Big enough that its first half reaches well into the picture data, while its first 40
        // bytes end before any of it.
        const std::string jpeg = Encoded(Noise(640, 480), "JPG").toStdString();
        media.write("good.jpg", Encoded(Noise(64, 48), "JPG").toStdString());
        media.write("cut-in-data.jpg", jpeg.substr(0, jpeg.size() / 2));
        media.write("cut-in-header.jpg", jpeg.substr(0, 40));
        media.write("tall.png", Encoded(Noise(1, 65000), "PNG").toStdString());
        // Ten thousand million pixels would take about 40 GB at four bytes each, so a decoder that
        // believes the header shows up in the memory checks.
        media.write("claims-huge.png", PngClaiming(100000, 100000));
        media.write("claims-huge.jpg", JpegClaimingHuge());
        media.write("empty.avi", "");
        media.write("empty.jpg", "");
        // Opening a pipe for reading waits until somebody writes to it, so code that opens it like
        // an ordinary picture would hang.
        EXPECT_EQ(::mkfifo(media.file("pipe.jpg").c_str(), 0600), 0);
        EXPECT_EQ(::symlink(media.file("nowhere.jpg").c_str(), media.file("dangling.jpg").c_str()), 0);
        // Not valid UTF-8: a Latin-1 e acute.
        badName = media.write("caf\xE9.jpg", Encoded(Noise(64, 48), "JPG").toStdString());
        // The listing arrives after the call returns. If it does not come, the fatal failure here
        // keeps the test body from running on a half-filled strip.
        form->SelectFolder(media.str());
        ASSERT_TRUE(form->WaitForFolderListing());
    }
    QString status() const { return form->StatusBarPanel0->text(); }
    // Thumbnails of every item of the strip, as the view would ask for them.
    std::map<std::string, const ThumbnailLoader::Cached*> LoadThumbnails()
    {
        ThumbnailView* view = form->ImageEnMView;
        ThumbnailLoader* loader = view->Loader();
        QSignalSpy loaded(loader, &ThumbnailLoader::Loaded);
        QStringList pictures;
        for (int i = 0; i < view->GetImageCount(); ++i)
            pictures.append(view->GetImageFileName(i));
        // Items can share one picture file, such as the video placeholder, which needs to be asked
        // for only once.
        pictures.removeDuplicates();
        loader->Request(pictures, QSize(160, 120));
        // Find also returns an entry for a picture that could not be made, with a null image in
        // it, so this wait ends for broken files too.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(pictures.begin(), pictures.end(),
                                   [&](const QString& p) { return loader->Find(p) != nullptr; });
            },
            20000));
        std::map<std::string, const ThumbnailLoader::Cached*> byFile;
        // Keyed by the media file, not by the picture shown for it: the entry of empty.avi is that
        // of the placeholder. The map only points at the loader's entries.
        for (int i = 0; i < view->GetImageCount(); ++i)
            byFile[form->GetFileStrip()->GetFileNameOfIndex(i)] = loader->Find(view->GetImageFileName(i));
        return byFile;
    }

    TempDir media;
    // The full path in the bytes the disk has. QString::fromStdString would turn the E9 into a
    // replacement character and lose the name.
    std::string badName;
};

TEST_F(HostileMediaFolderTest, StripListsWhatItCanAndShowsThePlaceholderForTheRest)
{
    const long before = PeakMemoryKiB();
    const auto thumbs = LoadThumbnails();
    // These have to be listed. The empty picture, the pipe and the dangling link may be missing
    // from the strip, and are checked below only if they are there.
    for (const char* name : {"good.jpg", "cut-in-data.jpg", "cut-in-header.jpg", "tall.png",
                             "claims-huge.png", "claims-huge.jpg", "empty.avi"})
        EXPECT_TRUE(thumbs.count(media.file(name))) << name << " is not listed";
    EXPECT_TRUE(thumbs.count(badName)) << "the name that is not UTF-8 is not listed";

    // picture is false where the loader has to end with a null image. The JPEG cut in its data
    // still counts as a picture.
    const struct {
        std::string file;
        bool picture;
    } expected[] = {
        {media.file("good.jpg"), true},           {media.file("cut-in-data.jpg"), true},
        {media.file("cut-in-header.jpg"), false}, {media.file("tall.png"), true},
        {media.file("claims-huge.png"), false},   {media.file("claims-huge.jpg"), false},
        {media.file("empty.jpg"), false},         {media.file("pipe.jpg"), false},
        {media.file("dangling.jpg"), false},      {badName, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        const auto it = thumbs.find(e.file);
        if (it == thumbs.end())
            continue; // not listed at all is fine for the pipe and the dangling link
        ASSERT_TRUE(it->second);
        EXPECT_EQ(!it->second->image.isNull(), e.picture);
        if (e.picture) {
            // The box that LoadThumbnails asked for. The 1 x 65000 picture has to shrink to at
            // most 120 rows and still not be null, so its width must not round down to 0.
            EXPECT_LE(it->second->image.width(), 160);
            EXPECT_LE(it->second->image.height(), 120);
        }
    }
    // A video without a thumbnail picture shows the video placeholder.
    const int avi = form->GetFileStrip()->FindIndexOfPath(nullptr, media.file("empty.avi"));
    ASSERT_GE(avi, 0);
    EXPECT_EQ(form->ImageEnMView->GetImageFileName(avi).toStdString(), form->VideoPlaceholderImage);
    // The readings are in KiB, so 1024 * 1024 of them make one GiB.
    EXPECT_LT(PeakMemoryKiB() - before, 1024L * 1024) << "decoding took more than a gigabyte";
}

TEST_F(HostileMediaFolderTest, PicturesThatCannotBeMadeStillLetTheStripSettle)
{
    // Empty, cut, piped and dangling files keep their placeholder; the view
    // must not ask for them again and again.
    form->resize(1200, 800);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ThumbnailView* view = form->ImageEnMView;
    ASSERT_GT(view->GetImageCount(), 8);
    // Settled once a paint of the whole strip has asked for nothing more.
    const auto settled = [&] {
        // repaint() paints before it returns, so whatever the paint asks for is already pending
        // when the wait starts. With a merely scheduled paint the wait could end before anything
        // was asked for.
        view->viewport()->repaint();
        return QTest::qWaitFor([&] { return !view->PicturesPending(); }, 10000);
    };
    // Two rounds, because pictures that arrive in the first can lead to another paint with new
    // requests.
    ASSERT_TRUE(settled());
    ASSERT_TRUE(settled());
    // Watched only from here on, so that the loads of the first two rounds do not count. A file
    // asked for again after its failure would show up as a signal in the third.
    QSignalSpy loaded(view->Loader(), &ThumbnailLoader::Loaded);
    EXPECT_TRUE(settled());
    EXPECT_EQ(loaded.count(), 0);
}

TEST_F(HostileMediaFolderTest, AVeryThinPictureStillShowsInTheStrip)
{
    form->resize(1200, 800);
    form->show();
    ThumbnailView* view = form->ImageEnMView;
    const QModelIndex item =
        view->Model()->index(form->GetFileStrip()->FindIndexOfPath(nullptr, media.file("tall.png")));
    ASSERT_TRUE(item.isValid());
    // The cell has to be inside the viewport to be painted and grabbed.
    view->scrollTo(item);
    // The 1 x 65000 picture is a green line once it is decoded for the cell.
    const auto greenPixels = [&] {
        const QImage shot = view->viewport()->grab(view->visualRect(item)).toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The comparison adds 1 or 0. Green has to lead both other channels by more than
                // 40: (0, 130, 0) counts, while white, grey and (100, 130, 100) do not.
                count += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
            }
        return count;
    };
    // Decoded for the cell as laid out, which may be taller than the cell's picture box.
    const QString picture = view->GetImageFileName(item.row());
    // An entry for a smaller box may come first, so the wait goes on until the box is as wide as
    // the cell, give or take 10 pixels.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ThumbnailLoader::Cached* cached = view->Loader()->Find(picture);
            return cached && cached->box.width() >= view->visualRect(item).width() - 10;
        },
        5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return greenPixels() > 0; }, 2000));
}

TEST_F(HostileMediaFolderTest, ViewerRefusesWithAMessageAndNeverBlocks)
{
    const long before = PeakMemoryKiB();
    // CannotDecode is a regular file whose content gives no picture; NotAFile covers the pipe and
    // the link to nothing, which get a message of their own.
    enum Outcome { Loads, CannotDecode, NotAFile };
    const struct {
        std::string file;
        Outcome outcome;
    } cases[] = {
        {media.file("good.jpg"), Loads},
        {media.file("tall.png"), Loads},
        {media.file("cut-in-data.jpg"), Loads},
        {media.file("cut-in-header.jpg"), CannotDecode},
        {media.file("claims-huge.png"), CannotDecode},
        {media.file("claims-huge.jpg"), CannotDecode},
        {media.file("pipe.jpg"), NotAFile},
        {media.file("dangling.jpg"), NotAFile},
        {badName, Loads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = ZqPathToQString(c.file);
        QElapsedTimer clock;
        // Started before GoToFile, so that a call which itself blocks counts as well as the wait
        // after it.
        clock.start();
        form->GoToFile(path, true, false);
        ASSERT_TRUE(form->WaitForViewerPicture());
        EXPECT_LT(clock.elapsed(), 10000);
        switch (c.outcome) {
        case Loads:
            EXPECT_TRUE(status().startsWith("Loaded image " + path)) << status().toStdString();
            EXPECT_FALSE(form->ImageEnView_File->Picture().Display().isNull());
            // Compared as raw bytes: for the name that is not UTF-8 this shows that the way
            // through QString and back lost nothing.
            EXPECT_EQ(form->CurrentFile, c.file);
            break;
        case CannotDecode:
            EXPECT_TRUE(status().startsWith("ERROR: could not load image " + path)) << status().toStdString();
            EXPECT_TRUE(form->ImageEnView_File->Picture().Display().isNull());
            break;
        case NotAFile:
            EXPECT_EQ(status(), "ERROR: could not open " + path + ": not a regular file.");
            break;
        }
    }
    EXPECT_LT(PeakMemoryKiB() - before, 1024L * 1024) << "the viewer took more than a gigabyte";
}

TEST_F(HostileMediaFolderTest, CompanionsPlantedAsLinksAreNeitherShownNorWrittenThrough)
{
    // A second folder outside the media folder, holding what the planted links point to.
    const TempDir home;
    const std::string secret = home.write("diary.txt", "private words");
    const std::string picture = media.write("x.jpg", Encoded(Noise(64, 48), "JPG").toStdString());
    // Notes lie beside their file under its full name plus .txt, here x.jpg.txt; the thumbnail of
    // a clip likewise adds .jpg, as in y.avi.jpg below.
    ASSERT_EQ(::symlink(secret.c_str(), (picture + ".txt").c_str()), 0);
    // A clip whose thumbnail is a link to a private picture: the strip shows
    // the placeholder instead.
    const std::string photo = home.write("photo.jpg", Encoded(Noise(64, 48), "JPG").toStdString());
    const std::string clip = media.write("y.avi", "");
    ASSERT_EQ(::symlink(photo.c_str(), (clip + ".jpg").c_str()), 0);
    form->RefreshFilePanelNow();
    ASSERT_TRUE(form->WaitForFolderListing());
    const int clipIndex = form->GetFileStrip()->FindIndexOfPath(nullptr, clip);
    ASSERT_GE(clipIndex, 0);
    EXPECT_NE(form->ImageEnMView->GetImageFileName(clipIndex), ZqPathToQString(clip + ".jpg"));
    form->GoToFile(ZqPathToQString(picture), true, false);
    EXPECT_EQ(form->CurrentFile, picture);
    EXPECT_FALSE(form->RichEditMediaFileNotes->toPlainText().contains("private"));
    // Read-only, so that no words can be typed that a later save would send through the link.
    EXPECT_TRUE(form->RichEditMediaFileNotes->isReadOnly());
    EXPECT_EQ(status(),
              "ERROR: the notes file is a link, which is not followed: " + ZqPathToQString(picture) + ".txt");
    // Leaving a file is when its notes are saved, so the diary is read only after this step. The
    // next file has to get an editable field again.
    form->GoToFile(ZqPathToQString(media.file("good.jpg")), true, false);
    EXPECT_FALSE(form->RichEditMediaFileNotes->isReadOnly());
    EXPECT_EQ(TempDir::read(secret), "private words");
}

TEST_F(HostileMediaFolderTest, EmptyClipIsRefusedWithAMessage)
{
    const QString clip = ZqPathToQString(media.file("empty.avi"));
    form->GoToFile(clip, true, true);
    // The refusal may come some time after the call, so the status line is polled. The reason
    // after the colon is left open.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status().startsWith("ERROR: could not play video " + clip + ": "); }, 10000))
        << status().toStdString();
}

TEST_F(HostileMediaFolderTest, ClipWithANameThatIsNotUtf8PlaysAndGetsItsThumbnail)
{
    const QString recorded = orvanta::test::ViewerTestClip();
    if (recorded.isEmpty())
        GTEST_SKIP() << "no test clip (GStreamer elements missing)";
    // The path is built from bytes and handed to the file system unchanged, so the copy really has
    // the lone E9 in its name.
    const std::string clip = media.file("clip\xE9.avi");
    ASSERT_TRUE(std::filesystem::copy_file(recorded.toStdString(), clip));
    form->SetOptionChecked("CheckBoxSelectVideoNoThumbnailPlayImmediately", true);
    form->RefreshFilePanelNow();
    ASSERT_TRUE(form->WaitForFolderListing());
    form->GoToFile(ZqPathToQString(clip), true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PlayerIsOpen; }, 10000)) << status().toStdString();
    EXPECT_GE(form->PlayerFrameCount, 30);
    // Looked up under the clip's own bytes plus .jpg; a thumbnail written under a converted name
    // would not be found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TempDir::read(clip + ".jpg").empty(); }, 10000))
        << "the thumbnail is not beside the clip";
    EXPECT_EQ(form->CurrentFile, clip);
    form->StopPlayback();
}

TEST_F(HostileMediaFolderTest, NameThatIsNotUtf8IsMovedWithItsCompanionsUnderItsOwnName)
{
    media.write("caf\xE9.jpg.txt", "notes");
    // The name a lossy conversion would give it: never touched.
    media.write("caf\xEF\xBF\xBD.jpg", "someone else's");
    form->RefreshFilePanelNow();
    ASSERT_TRUE(form->WaitForFolderListing());
    const int index = form->GetFileStrip()->FindIndexOfPath(nullptr, badName);
    ASSERT_GE(index, 0);
    // Cleared first, so that exactly one item is selected and the count returned by the move can
    // be checked.
    form->ImageEnMView->DeSelect();
    form->ImageEnMView->selectionModel()->select(form->ImageEnMView->Model()->index(index),
                                                 QItemSelectionModel::Select);
    const std::string target = media.file("Moved");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    // The result counts the selected picture only: its notes move along but do not make it 2.
    EXPECT_EQ(form->GetFileStrip()->MoveOrDeleteSelectedFiles(target, false), 1);
    EXPECT_EQ(TempDir::read(target + "/caf\xE9.jpg.txt"), "notes");
    EXPECT_FALSE(TempDir::read(target + "/caf\xE9.jpg").empty());
    // EF BF BD is the UTF-8 replacement character, so a move that went through a lossy name would
    // have taken this file instead.
    EXPECT_EQ(TempDir::read(media.file("caf\xEF\xBF\xBD.jpg")), "someone else's");
    EXPECT_EQ(::access(badName.c_str(), F_OK), -1);
}

} // namespace
