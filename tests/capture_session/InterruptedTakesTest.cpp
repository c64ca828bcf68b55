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

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // As a crash leaves it: the note stays, nobody holds it.
        journal.release(take);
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
    {
        TakeJournal::Entry e;
        e.take = dir.file("done.avi");
        ASSERT_TRUE(journal.begin(e));
        journal.end(e.take);
    }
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

// A crashed take of a second to repair, and a journal for its notes.
class InterruptedTakesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
        crashed = asCrashedTake(recordTestTake(QString::fromStdString(dir.file("source.avi")), 1.0));
        ASSERT_FALSE(crashed.isEmpty());
    }
    orvanta::test::TempDir dir;
    const TakeJournal journal{dir.file("journal")};
    QByteArray crashed;
};

// A note belongs to the process that records: while it holds the note (here
// a child process, or this process's own recording), the take is live and a
// start-up leaves it alone; once the holder is gone it is repaired.
TEST_F(InterruptedTakesTest, HeldNoteIsLeftAloneAndAFreeOneRepaired)
{
    const std::string live = dir.file("live.avi");
    const std::string ownLive = dir.file("own-live.avi");
    const std::string loose = dir.file("loose.avi");
    for (const std::string& take : {live, ownLive, loose}) {
        writeBytes(take, crashed);
        TakeJournal::Entry e;
        e.take = take;
        ASSERT_TRUE(journal.begin(e));
    }
    journal.release(loose);
    journal.release(live);
    // Another process takes the lock on live's note, as its recorder does.
    std::string liveNote;
    for (const auto& f : std::filesystem::directory_iterator(dir.file("journal"))) {
        TFieldFile n;
        if (n.LoadFromFile(f.path().string()) && n.GetValue("take") == live)
            liveNote = f.path().string();
    }
    ASSERT_FALSE(liveNote.empty());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(liveNote.c_str(), O_RDWR);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(ok, '1');

    const auto texts = [&] {
        QStringList t;
        for (const auto& r : InterruptedTakes::Recover(journal))
            t << r.text;
        return t;
    };
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    const QStringList first = texts();
    EXPECT_EQ(first, QStringList{QStringLiteral("Recovered interrupted recording %1 (1 s)").arg(q(loose))});
    EXPECT_TRUE(std::filesystem::exists(liveNote));
    // The live takes were not touched.
    EXPECT_EQ(QFileInfo(q(live)).size(), crashed.size());
    EXPECT_EQ(QFileInfo(q(ownLive)).size(), crashed.size());

    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Recovered interrupted recording %1 (1 s)").arg(q(live))});
    EXPECT_FALSE(std::filesystem::exists(liveNote));
    EXPECT_TRUE(texts().isEmpty());
    // This process's own take ends as a take does: its note goes.
    journal.end(ownLive);
    EXPECT_TRUE(journal.leftBehind().empty());
    EXPECT_EQ(QFileInfo(q(ownLive)).size(), crashed.size());
}

// A take on a drive that is away: the note stays, says why once per start,
// and the take is repaired at the first start that finds the drive back.
TEST_F(InterruptedTakesTest, NoteOutlivesAnAbsentFolderAndIsRepairedOnceItIsBack)
{
    const std::string take = dir.file("stick/Videos/take.avi");
    TakeJournal::Entry e;
    e.take = take;
    e.creator = "Orvanta 1.03.01";
    ASSERT_TRUE(journal.begin(e));
    journal.release(take);

    const QString away = QStringLiteral("Interrupted recording %1 could not be checked: its folder is not there; "
                                        "it will be repaired when it is back.")
                             .arg(QString::fromStdString(take));
    for (int start = 0; start < 2; ++start) {
        const auto reports = InterruptedTakes::Recover(journal);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text, away);
        EXPECT_FALSE(reports[0].recovered);
        EXPECT_EQ(journal.leftBehind().size(), 1u);
    }

    std::filesystem::create_directories(dir.file("stick/Videos"));
    writeBytes(take, crashed);
    const auto reports = InterruptedTakes::Recover(journal);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].recovered) << reports[0].text.toStdString();
    EXPECT_TRUE(journal.leftBehind().empty());
    TFieldFile data;
    ASSERT_TRUE(data.LoadFromFile(take + ".dat"));
    EXPECT_EQ(data.GetValue("comment.creator"), "Orvanta 1.03.01");
    EXPECT_TRUE(inspectMedia(QString::fromStdString(take)).ok);
}

} // namespace

namespace {

// Whatever that is no note of ours stands at a take's note name (a link
// planted there, dangling or to a file, a folder another tool left), the take
// still gets its note, nothing is followed or changed through it, and the
// next start repairs the take from that note.
TEST_F(InterruptedTakesTest, EveryTakeGetsItsNoteWhateverStandsAtItsName)
{
    const std::string take = dir.file("take.avi");
    // The note's own name, from a take that ended.
    std::string ownName;
    {
        TakeJournal::Entry e;
        e.take = take;
        ASSERT_TRUE(journal.begin(e));
        for (const auto& f : std::filesystem::directory_iterator(journal.folder()))
            ownName = f.path().string();
        journal.end(take);
    }
    ASSERT_FALSE(ownName.empty());
    const std::string target = dir.write("settings.ini", "precious");
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"dangling link", [&] { std::filesystem::create_symlink(dir.file("nowhere"), ownName); }},
        {"link to a file", [&] { std::filesystem::create_symlink(target, ownName); }},
        {"folder", [&] {
             std::filesystem::create_directory(ownName);
             dir.write(ownName.substr(dir.str().size() + 1) + "/inside", "x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(ownName);
        c.plant();
        writeBytes(take, crashed);
        TakeJournal::Entry e;
        e.take = take;
        std::string error;
        ASSERT_TRUE(journal.begin(e, &error)) << error;
        EXPECT_TRUE(journal.holds(take));
        EXPECT_EQ(orvanta::test::TempDir::read(target), "precious");
        // Killed while recording: the note stays, nobody holds it.
        journal.release(take);
        EXPECT_FALSE(journal.holds(take));
        QStringList texts;
        bool recovered = false;
        for (const auto& r : InterruptedTakes::Recover(journal)) {
            texts << r.text;
            recovered = recovered || (r.recovered && r.file == QString::fromStdString(take));
        }
        EXPECT_TRUE(recovered) << texts.join('\n').toStdString();
        EXPECT_EQ(orvanta::test::TempDir::read(target), "precious");
        EXPECT_TRUE(journal.leftBehind().empty());
    }
    // Nothing can be written at all: said, not hidden.
    std::filesystem::remove_all(journal.folder());
    dir.write("journal", "a file where the folder belongs");
    TakeJournal::Entry e;
    e.take = take;
    std::string error;
    EXPECT_FALSE(journal.begin(e, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(journal.holds(take));
}

} // namespace
