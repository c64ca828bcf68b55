// The start-up recovery of takes that a crash interrupted: what each kind of
// note left behind turns into, and what the operator reads about it.
#include "app/capture/InterruptedTakes.h"
#include "foundation/TFieldFile.h"
#include "platform/capture/TakeJournal.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>

using orvanta::capture::TakeJournal;
using namespace orvanta::capture::test;

namespace {

void writeBytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(InterruptedTakes, EachNoteIsRepairedOrReportedAndRemoved)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QByteArray whole = recordTestTake(QString::fromStdString(dir.file("source.avi")), 2.0);
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray crashed = asCrashedTake(whole);
    const TakeJournal journal(dir.file("journal"));
    auto note = [&](const std::string& take) {
        TakeJournal::Entry e;
        e.take = take;
        e.creator = "Orvanta 1.03.01";
        e.deinterlace = true;
        ASSERT_TRUE(journal.begin(e));
    };

    const std::string crashedTake = dir.file("crashed.avi");
    writeBytes(crashedTake, crashed);
    note(crashedTake);
    // A take that was saved, with its markers, just before the crash.
    const std::string savedTake = dir.file("saved.avi");
    writeBytes(savedTake, whole);
    const std::string savedData = dir.write("saved.avi.dat", "@mark.start=100\n");
    note(savedTake);
    const std::string emptyTake = dir.file("empty.avi");
    writeBytes(emptyTake, crashed.left(crashed.indexOf("movi") + 4));
    note(emptyTake);
    const std::string foreign = dir.write("foreign.avi", "not a recording at all");
    note(foreign);
    note(dir.file("gone.avi"));
    dir.write("journal/take-garbage.take", std::string("\0\xff\x01", 3));
    // A completed take's note is gone, and only ours are read.
    note(dir.file("done.avi"));
    journal.end(dir.file("done.avi"));
    dir.write("journal/unrelated.txt", "x");

    const auto reports = InterruptedTakes::Recover(journal);
    QStringList texts;
    for (const auto& r : reports)
        texts << r.text;
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    const QStringList want{
        QStringLiteral("Recovered interrupted recording %1 (2 s)").arg(q(crashedTake)),
        QStringLiteral("Removed interrupted recording %1: nothing usable was recorded").arg(q(emptyTake)),
        QStringLiteral("Could not recover interrupted recording %1: not an AVI file recorded by this program")
            .arg(q(foreign)),
        QStringLiteral("Interrupted recording %1 no longer exists").arg(q(dir.file("gone.avi"))),
        QStringLiteral("Recovered interrupted recording %1 (2 s)").arg(q(savedTake)),
    };
    for (const QString& w : want)
        EXPECT_TRUE(texts.contains(w)) << w.toStdString() << "\nin:\n" << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("A recording note that cannot be read was removed")).size() == 1)
        << texts.join('\n').toStdString();
    EXPECT_EQ(reports.size(), 6u);

    const MediaInfo played = inspectMedia(q(crashedTake));
    EXPECT_TRUE(played.ok);
    EXPECT_NEAR(played.seconds, 2.0, 1.0);
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile(crashedTake + ".dat"));
    EXPECT_EQ(data.GetValue("comment.creator"), "Orvanta 1.03.01");
    EXPECT_EQ(data.GetValue("playback.deinterlace"), "1");
    EXPECT_FALSE(data.HasField("mark.start"));
    // The data file of a saved take keeps its markers.
    EXPECT_EQ(orvanta::test::TempDir::read(savedData), "@mark.start=100\n");
    EXPECT_FALSE(QFileInfo::exists(q(emptyTake)));
    EXPECT_TRUE(QFileInfo::exists(q(foreign)));
    EXPECT_TRUE(journal.leftBehind().empty()) << "notes were left behind";
    EXPECT_TRUE(std::filesystem::exists(dir.file("journal/unrelated.txt")));
    EXPECT_TRUE(InterruptedTakes::Recover(journal).empty());
}

} // namespace
