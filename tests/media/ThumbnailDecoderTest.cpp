#include "media/ThumbnailDecoder.h"
#include "media/ThumbnailLoader.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using orvanta::test::TempDir;

namespace {

std::string writeJpeg(const TempDir& dir, const std::string& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string path = dir.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG"));
    return path;
}

TEST(ThumbnailDecoder, CameraPictureFitsTheBoxKeepingItsShape)
{
    TempDir tmp;
    const std::string jpg = writeJpeg(tmp, "big.jpg", 4000, 3000);
    ThumbnailDecoder::Stamp stamp;
    const QImage thumb = ThumbnailDecoder::Decode(jpg, QSize(190, 118), &stamp);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(157, 118));
    EXPECT_GT(qRed(thumb.pixel(50, 50)), 200);
    EXPECT_GT(stamp.size, 0);
    EXPECT_NE(stamp.time, 0);

    QImage png(300, 100, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(QString::fromStdString(tmp.file("p.png"))));
    EXPECT_EQ(ThumbnailDecoder::Decode(tmp.file("p.png"), QSize(60, 60)).size(), QSize(60, 20));
}

TEST(ThumbnailDecoder, HostileAndOddFilesGiveNothing)
{
    TempDir tmp;
    // A JPEG header claiming 65000 x 65000 pixels, then nothing.
    std::string huge = "\xFF\xD8\xFF\xC0";
    huge += std::string("\x00\x11\x08\xFD\xE8\xFD\xE8\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 17);
    huge += "\xFF\xD9";
    tmp.write("huge.jpg", huge);
    EXPECT_TRUE(ThumbnailDecoder::Decode(tmp.file("huge.jpg"), QSize(100, 100)).isNull());
    tmp.write("garbage.jpg", "not a picture at all");
    EXPECT_TRUE(ThumbnailDecoder::Decode(tmp.file("garbage.jpg"), QSize(100, 100)).isNull());
    tmp.write("empty.png", "");
    ThumbnailDecoder::Stamp stamp;
    EXPECT_TRUE(ThumbnailDecoder::Decode(tmp.file("empty.png"), QSize(100, 100), &stamp).isNull());
    // Refused, but stamped: the view knows which version of the file failed.
    EXPECT_EQ(stamp.size, 0);
    EXPECT_NE(stamp.time, 0);
    EXPECT_TRUE(ThumbnailDecoder::Decode(tmp.file("missing.jpg"), QSize(100, 100)).isNull());
    // A named pipe is never waited on.
    ASSERT_EQ(::mkfifo(tmp.file("pipe.jpg").c_str(), 0600), 0);
    EXPECT_TRUE(ThumbnailDecoder::Decode(tmp.file("pipe.jpg"), QSize(100, 100)).isNull());
    EXPECT_TRUE(ThumbnailDecoder::Decode(tmp.str(), QSize(100, 100)).isNull());
}

// Bytes this process has read through read calls so far.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// A file that only starts like a JPEG is refused without being read through:
// libjpeg looks for its next marker through any amount of garbage, and the
// generic reader would look again.
TEST(ThumbnailDecoder, AFileThatOnlyStartsLikeAJpegIsNotReadThrough)
{
    TempDir tmp;
    for (const char* head : {"\xFF\xD8\xFF\xE0", "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"}) {
        const std::string path = tmp.write("fake.jpg", head);
        ASSERT_EQ(::truncate(path.c_str(), 128LL * 1024 * 1024), 0);
        const long long before = bytesRead();
        ASSERT_GE(before, 0);
        EXPECT_TRUE(ThumbnailDecoder::Decode(path, QSize(80, 80)).isNull());
        EXPECT_LT(bytesRead() - before, 32LL * 1024 * 1024) << "bytes read for a picture of none";
    }
}

TEST(ThumbnailLoader, BigFilesDecodedAtOnceDoNotTakeTheirSizeInMemory)
{
    // Files far beyond any picture that still pass the size cap: a JPEG start,
    // then hundreds of megabytes (sparse, so nothing is written to disk).
    TempDir tmp;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const std::string path = tmp.write("big" + std::to_string(i) + ".jpg", "\xFF\xD8\xFF\xE0");
        ASSERT_EQ(::truncate(path.c_str(), 128LL * 1024 * 1024), 0);
        paths.append(QString::fromStdString(path));
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    ThumbnailLoader loader(4);
    QSignalSpy loaded(&loader, &ThumbnailLoader::Loaded);
    loader.Request(paths, QSize(80, 80));
    while (loaded.count() < paths.size())
        ASSERT_TRUE(loaded.wait(20000));
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "kilobytes more at the peak";
    for (const QString& p : paths)
        EXPECT_TRUE(loader.Find(p)->image.isNull());
}

TEST(ThumbnailLoader, DecodesOffTheGuiThreadAndCachesByTime)
{
    TempDir tmp;
    const QString a = QString::fromStdString(writeJpeg(tmp, "a.jpg", 800, 600));
    const QString b = QString::fromStdString(writeJpeg(tmp, "b.jpg", 800, 600));
    ThumbnailLoader loader(2);
    QSignalSpy loaded(&loader, &ThumbnailLoader::Loaded);
    loader.Request({a, b}, QSize(80, 80));
    while (loaded.count() < 2)
        ASSERT_TRUE(loaded.wait(5000));
    const ThumbnailLoader::Cached* cached = loader.Find(a);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->image.size(), QSize(80, 60));
    EXPECT_EQ(cached->box, QSize(80, 80));
    EXPECT_NE(cached->time, 0);
    loader.Forget(a);
    EXPECT_EQ(loader.Find(a), nullptr);
    EXPECT_NE(loader.Find(b), nullptr);

    // A budget of one picture keeps only the most recent.
    loader.SetCacheBudget(1);
    loader.Request({a}, QSize(80, 80));
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_NE(loader.Find(a), nullptr);
    EXPECT_EQ(loader.Find(b), nullptr);
}

// Busy until what it made is in the cache, not only until it is decoded: a
// view that finds the loader idle must find every picture it asked for.
TEST(ThumbnailLoader, IdleOnlyOnceWhatItMadeHasArrived)
{
    TempDir tmp;
    ThumbnailLoader loader(1);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const QString path = QString::fromStdString(writeJpeg(tmp, "p" + std::to_string(i) + ".jpg", 64, 48));
        loader.Request({path}, QSize(80, 80));
        // The GUI thread looks between the turns of its loop, as a view does.
        QElapsedTimer clock;
        clock.start();
        while (loader.Busy() > 0) {
            ASSERT_LT(clock.elapsed(), 20000) << "never idle";
            QCoreApplication::processEvents();
        }
        EXPECT_NE(loader.Find(path), nullptr) << "idle before the picture arrived";
    }
}

} // namespace
