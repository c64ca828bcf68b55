// The start-up recovery of takes that a crash interrupted: what each kind of
// note left behind turns into, and what the operator reads about it.
#include "app/capture/InterruptedTakes.h"
#include "foundation/TFieldFile.h"
#include "foundation/ZqTemplates.h"
#include "platform/capture/TakeJournal.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using orvanta::capture::FileIdentity;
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
    auto note = [&](const std::string& take, bool identified = true) {
        TakeJournal::Entry e;
        e.take = take;
        if (identified)
            e.file = FileIdentity::ofPath(take);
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
    // A note of an older version names no file: what holds nothing stays.
    const std::string oldEmptyTake = dir.file("old-empty.avi");
    writeBytes(oldEmptyTake, crashed.left(crashed.indexOf("movi") + 4));
    note(oldEmptyTake, false);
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
    for (const std::string& take : {crashedTake, savedTake})
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const QString& t) { return RecoveredAbout(t, q(take), 2.0); }),
                  1)
            << take << " is not said recovered with its length in:\n" << texts.join('\n').toStdString();
    const QStringList want{
        QStringLiteral("Removed interrupted recording %1: nothing usable was recorded").arg(q(emptyTake)),
        QStringLiteral("Could not recover interrupted recording %1: not an AVI file recorded by this program")
            .arg(q(foreign)),
        QStringLiteral("Interrupted recording %1 no longer exists").arg(q(dir.file("gone.avi"))),
        QStringLiteral("Interrupted recording %1 holds nothing usable; it was left as it is").arg(q(oldEmptyTake)),
    };
    for (const QString& w : want)
        EXPECT_TRUE(texts.contains(w)) << w.toStdString() << "\nin:\n" << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("A recording note that cannot be read was removed")).size() == 1)
        << texts.join('\n').toStdString();
    EXPECT_EQ(reports.size(), 7u);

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
    EXPECT_TRUE(QFileInfo::exists(q(oldEmptyTake)));
    EXPECT_TRUE(QFileInfo::exists(q(foreign)));
    EXPECT_TRUE(journal.leftBehind().empty()) << "notes were left behind";
    EXPECT_TRUE(std::filesystem::exists(dir.file("journal/unrelated.txt")));
    EXPECT_TRUE(InterruptedTakes::Recover(journal).empty());
}

// The headers and the first frames of a crashed take (30 fps).
QByteArray firstFrames(const QByteArray& crashed, int count)
{
    qsizetype end = crashed.indexOf("movi") + 4;
    for (int frames = 0; frames < count && end + 8 <= crashed.size();) {
        frames += crashed.mid(end, 3) == "00d";
        end += 8 + le32(crashed, end + 4) + (le32(crashed, end + 4) & 1);
    }
    return crashed.left(end);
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
    ASSERT_EQ(first.size(), 1) << first.join('\n').toStdString();
    EXPECT_TRUE(RecoveredAbout(first[0], q(loose), 1.0)) << first[0].toStdString();
    EXPECT_TRUE(std::filesystem::exists(liveNote));
    // The live takes were not touched.
    EXPECT_EQ(QFileInfo(q(live)).size(), crashed.size());
    EXPECT_EQ(QFileInfo(q(ownLive)).size(), crashed.size());

    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    const QStringList then = texts();
    ASSERT_EQ(then.size(), 1) << then.join('\n').toStdString();
    EXPECT_TRUE(RecoveredAbout(then[0], q(live), 1.0)) << then[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(liveNote));
    EXPECT_TRUE(texts().isEmpty());
    // This process's own take ends as a take does: its note goes.
    journal.end(ownLive);
    EXPECT_TRUE(journal.leftBehind().empty());
    EXPECT_EQ(QFileInfo(q(ownLive)).size(), crashed.size());
}

// The operator trashes an interrupted take while the start-up repair holds
// its note, then records: the new take never gets the freed name, and a file
// that has that name anyway is not the one the note names, so the repair
// leaves it as it is.
TEST_F(InterruptedTakesTest, ARepairNeverTouchesANewTakeUnderTheFreedName)
{
    const std::string take = dir.file("Take.avi");
    writeBytes(take, crashed);
    TakeJournal::Entry e;
    e.take = take;
    e.file = FileIdentity::ofPath(take);
    ASSERT_TRUE(e.file.known());
    ASSERT_TRUE(journal.begin(e));
    journal.release(take);
    const std::string other = dir.file("Other.avi");
    writeBytes(other, crashed);
    e.take = other;
    e.file = FileIdentity::ofPath(other);
    ASSERT_TRUE(journal.begin(e));
    journal.release(other);

    // A new take as it starts: only its headers are written so far.
    const QByteArray headers = crashed.left(crashed.indexOf("movi") + 4);
    std::string named;
    const auto newTake = [&] {
        return ZQ_BuildFileNameFromTemplate(std::string(), std::string(), std::string(), dir.str(), "avi", "Take",
                                            std::string(), -1, true, false, false, /*reserve=*/true,
                                            [&](const std::string& path) { return journal.hasNote(path); });
    };
    const auto reports = InterruptedTakes::Recover(journal, [&](const QString& file, int, int) {
        if (file != QString::fromStdString(take))
            return;
        std::filesystem::create_directory(dir.file("trash"));
        std::filesystem::rename(take, dir.file("trash/Take.avi"));
        named = newTake();
        // Whatever puts a file at the name anyway (here: before the old
        // take's inode is free, so it is surely another).
        writeBytes(take, headers);
    });
    EXPECT_EQ(named, dir.file("Take001.avi"));
    QStringList texts;
    for (const auto& r : reports)
        texts << r.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Interrupted recording %1 was not repaired: another file has its name "
                                              "now and was left as it is")
                                   .arg(QString::fromStdString(take))))
        << texts.join('\n').toStdString();
    EXPECT_EQ(orvanta::test::TempDir::read(take), headers.toStdString());
    EXPECT_FALSE(std::filesystem::exists(take + ".dat"));
    EXPECT_TRUE(journal.leftBehind().empty());
    // Once the repair is done with it, the name is free again.
    std::filesystem::remove(take);
    EXPECT_EQ(newTake(), take);
}

// A kill during an earlier repair left a temporary of the take's data file:
// the next start removes it, and only such temporaries of that take (never
// through a link). A take of half a second is said to be one.
TEST_F(InterruptedTakesTest, LeftoversOfACutRepairGoAndTenthsOfASecondAreSaid)
{
    const std::string take = dir.file("Take.avi");
    writeBytes(take, firstFrames(crashed, 15));
    TakeJournal::Entry e;
    e.take = take;
    e.file = FileIdentity::ofPath(take);
    ASSERT_TRUE(journal.begin(e));
    journal.release(take);
    const std::string leftover = dir.write(".Take.avi.dat.orvanta-tmp-Ab12Cd", "half written");
    const std::string thumbnail = dir.write(".Take.avi.jpg.orvanta-tmp-9zY8xW", "half written");
    const std::string precious = dir.write("precious.txt", "precious");
    const std::string link = dir.file(".Take.avi.dat.orvanta-tmp-Lk00Lk");
    std::filesystem::create_symlink(precious, link);
    const std::string anothers = dir.write(".Other.avi.dat.orvanta-tmp-Qq11Ww", "someone else's");

    const auto reports = InterruptedTakes::Recover(journal);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text,
              QStringLiteral("Recovered interrupted recording %1 (0.5 s)").arg(QString::fromStdString(take)));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_FALSE(std::filesystem::exists(thumbnail));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(orvanta::test::TempDir::read(precious), "precious");
    EXPECT_TRUE(std::filesystem::exists(anothers));
    EXPECT_TRUE(std::filesystem::exists(take + ".dat"));
}

// A take whose drive still hung when the program ended: its note says how
// long it was, and the next start says how much of its end did not reach the
// file; what the note does not know is not made up.
TEST_F(InterruptedTakesTest, TheEndThatNeverReachedTheFileIsSaid)
{
    struct Case {
        const char* name;
        std::int64_t takenMs, heldMs;
        const char* said;
    } const cases[] = {
        {"the take ran on past the file", 2000, 1400, "; its last 1.5 s never reached the drive and are lost"},
        {"all of it reached the file", 500, 0, ""},
        {"only what was held is known", -1, 800, "; its last 0.8 s never reached the drive and are lost"},
        {"the note says nothing", -1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string take = dir.file(std::string(c.name) + ".avi");
        writeBytes(take, firstFrames(crashed, 15));
        TakeJournal::Entry e;
        e.take = take;
        e.file = FileIdentity::ofPath(take);
        e.creator = "Orvanta 1.03.01";
        ASSERT_TRUE(journal.begin(e));
        if (c.takenMs >= 0 || c.heldMs >= 0) {
            ASSERT_TRUE(journal.noteUnwritten(take, c.takenMs, c.heldMs));
        }
        // The rewritten note is still held: no start-up takes the take for a crashed one.
        EXPECT_TRUE(journal.leftBehind().empty());
        journal.release(take);

        const auto reports = InterruptedTakes::Recover(journal);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text.toStdString(),
                  "Recovered interrupted recording " + take + " (0.5 s)" + c.said);
        TFieldFile data;
        ASSERT_TRUE(data.LoadFromFile(take + ".dat"));
        EXPECT_EQ(data.GetValue("comment.creator"), "Orvanta 1.03.01");
    }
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
