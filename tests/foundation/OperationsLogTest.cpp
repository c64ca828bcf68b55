/*
 * Tests the operations log: how TZQtlog opens and scans a file, writes its lines, trims itself at
 * a size limit and moves old content to an archive beside it. The fixture fixes the clock and time
 * zone, so file contents can be compared byte for byte. RecordingLog overrides the view hooks,
 * which lets a test compare what is shown with what is on disk. Session starts are byte offsets
 * into the file, found by scanning for "::: [ Starting" lines, and trimming relies on them.
 * Failures are provoked with injected write errors, folders that block a file name, and files of
 * the wrong kind.
 */
#include "foundation/TZQtlog.h"

#include "foundation/ZqClock.h"
#include "foundation/ZqWriteFaults.h"
#include "tests/foundation/GermanLocale.h"
#include "tests/foundation/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
using orvanta::test::utcTime;

namespace {

// The text for the clock time set in the fixture, 14:07:09 UTC. It is 38 characters long, which
// the byte counts below depend on.
const std::string kDate = "Thursday March 05, 2015 at 02:07:09 PM";

// Joins lines as the log stores them, each one ended by CR LF.
std::string lines(const std::vector<std::string>& ls)
{
    std::string out;
    for (const auto& l : ls)
        out += l + "\r\n";
    return out;
}

// Records what the view hooks receive.
class RecordingLog : public TZQtlog {
public:
    // Mirrors the view as it stands now, not all it ever received, since clearing the view empties
    // it.
    std::vector<std::string> shown;
    int clears = 0;
    int fills = 0;

protected:
    void OnBeginFill() override { ++fills; }
    void OnLine(const std::string& line) override { shown.push_back(line); }
    void OnClearView() override
    {
        ++clears;
        shown.clear();
    }
};

class OperationsLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("TZ", "UTC");
        // The time zone is set first because the log prints local time; with UTC the fixed instant
        // prints the same on each machine.
        ZQ_SetCurrentTimeSource([] { return utcTime(2015, 3, 5, 14, 7, 9); });
        path = tmp.file("OperationsLog.txt");
    }
    // Takes the fixed clock away again so that it does not carry over into other tests.
    void TearDown() override { ZQ_SetCurrentTimeSource({}); }

    TempDir tmp;
    ScopedEnv env;
    std::string path;
};

TEST_F(OperationsLog, OpeningMissingFileCreatesEmptyLog)
{
    TZQtlog log;
    ASSERT_TRUE(log.Open(path, true));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(log.ByteCount(), 0);
    // -1 means that no session start was found; 0 would be a valid offset.
    EXPECT_EQ(log.FirstSessionStart(), -1);
    EXPECT_EQ(log.LastSessionStart(), -1);
    EXPECT_EQ(log.GetLastLine(), "");
    EXPECT_FALSE(fs::exists(path + ".old"));
    // Opening creates the file but not the folders above it.
    EXPECT_FALSE(log.Open(tmp.str() + "/no/such/folder/log.txt", true));
}

TEST_F(OperationsLog, ScanFindsSessionsAndCleansLines)
{
    const std::string content = lines({"::: [ Starting A ] :::", "one\t", "::: [ Starting B ] :::", "two",
                                       "::: [ Starting C ] :::", "caf\xc3\xa9"}) +
                                "cut short";
    tmp.write("OperationsLog.txt", content);
    RecordingLog log;
    ASSERT_TRUE(log.Open(path, true));
    EXPECT_EQ(log.FirstSessionStart(), 0);
    // Each start line is 22 bytes plus 2 for its line end. "one", its tab and the line end take 6,
    // so B starts at 24 + 6 = 30, and C at 30 + 24 + 5 = 59.
    EXPECT_EQ(log.SecondSessionStart(), 30);
    EXPECT_EQ(log.LastSessionStart(), 59);
    EXPECT_EQ(log.PreviousSessionStart(), 30);
    // The tab at the end is dropped from the shown line, though the offsets still count it.
    EXPECT_EQ(log.shown[1], "one");
    // A line cut short by a crash is ended, so the next session start begins
    // a line of its own and is found again.
    EXPECT_EQ(log.GetLastLine(), "cut short");
    EXPECT_EQ(log.shown.size(), 7u);
    // The two extra bytes are the line end added to the unfinished line on opening.
    EXPECT_EQ(log.ByteCount(), static_cast<std::int64_t>(content.size()) + 2);
    log.LogProgramStart("D");
    log.Close();
    // 18 bytes are the added line end plus the 16 characters of "::: [ Starting D".
    EXPECT_EQ(TempDir::read(path).substr(content.size(), 18), "\r\n::: [ Starting D");
    RecordingLog again;
    ASSERT_TRUE(again.Open(path, true));
    EXPECT_EQ(again.LastSessionStart(), static_cast<std::int64_t>(content.size()) + 2);
}

TEST_F(OperationsLog, LineFormsAndEndMarker)
{
    orvanta::test::LocaleRestorer restore;
    // Day and month names have to stay English under a German locale, or the log would not match
    // kDate.
    orvanta::test::switchToGermanLocale(tmp);
    {
        TZQtlog log;
        ASSERT_TRUE(log.Open(path, true));
        log.LogProgramStart("Orvanta");
        log.WriteLine("x", true, true);
        EXPECT_EQ(log.ByteCount(),
                  static_cast<std::int64_t>((26 + kDate.size() + 6 + 2) + (1 + kDate.size() + 3 + 2)));
        log.WriteStampLine("");
        log.WriteStampLine("note");
        log.WriteLine("plain", false, false);
        log.Shutdown();
        // The second shutdown adds no further end marker, and lines written afterwards are
        // dropped.
        log.Shutdown();
        log.WriteLine("after shutdown");
    }
    EXPECT_EQ(TempDir::read(path),
              lines({"::: [ Starting Orvanta on " + kDate + " ] :::", "[" + kDate + "] x",
                     "*** [ " + kDate + " ] ***", "*** [ " + kDate + " : note ] ***", "plain",
                     "::: [ Program ends on " + kDate + " ] :::", ""}));

    // A log destroyed without a shut-down still gets its end marker.
    fs::remove(path);
    {
        // The inner block ends the log's life before the file is read, since here the destructor
        // writes the marker.
        TZQtlog log;
        log.Open(path, true);
    }
    EXPECT_EQ(TempDir::read(path), lines({"::: [ Program ends on " + kDate + " ] :::", ""}));
}

// A full disk: the line is shown but not kept, the file holds no part of it,
// and the user hears of it once per run of failures.
TEST_F(OperationsLog, ALineTheDiskCannotTakeIsReportedOnceAndLeavesNoPart)
{
    RecordingLog log;
    std::vector<std::string> reports;
    log.OnWriteFailed = [&](const std::string& why) { reports.push_back(why); };
    ASSERT_TRUE(log.Open(path, true));
    log.WriteLine("kept");
    const std::string before = TempDir::read(path);
    for (int i = 0; i < 2; ++i) {
        // Armed anew in each round so that both lines fail; Fired confirms that the failure really
        // reached the write.
        ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC);
        log.WriteLine("lost " + std::to_string(i) + std::string(100, 'x'));
        EXPECT_TRUE(ZqWriteFaults::Fired());
        ZqWriteFaults::Disarm();
    }
    EXPECT_EQ(TempDir::read(path), before);
    // Two failures in a row give one report. A line written successfully in between, as "back" is
    // below, lets the next failure be reported again.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::strerror(ENOSPC));
    EXPECT_EQ(log.shown.back().substr(0, 6), "lost 1");
    // A line that was shown but could not be stored does not count towards the size.
    EXPECT_EQ(log.ByteCount(), std::int64_t(before.size()));

    // Room again: lines are kept, and a later failure is told again.
    log.WriteLine("back");
    EXPECT_EQ(TempDir::read(path), before + "back\r\n");
    ZqWriteFaults::Arm(ZqWriteStep::Write, 1, EIO);
    log.WriteLine("lost again");
    ZqWriteFaults::Disarm();
    EXPECT_EQ(reports.size(), 2u);
}

// One trim: the lines before it, what the file keeps afterwards, and what the view shows where a
// re-read line arrives in pieces.
struct TrimCase {
    const char* name;
    int mode;
    std::vector<std::string> before;
    std::vector<std::string> kept;
    std::vector<std::string> view = {}; // when it differs from kept
};

TEST_F(OperationsLog, TrimAtExactlyTheLimitInEachModeFamily)
{
    const std::string s1 = "::: [ Starting A ] :::", s2 = "::: [ Starting B ] :::",
                      s3 = "::: [ Starting C ] :::";
    const std::string a(100, 'a'), b(100, 'b'), c(300, 'c'), m(40, 'm');
    const std::string longLine(2100, 'L');
    // In the first case the old log has 280 bytes and its middle lies near 141; B starts at 126
    // and C at 252, so C is kept. In the second the newest session starts at 24, before the
    // middle, so the cut falls inside the 300-byte line and the next whole line starts the kept
    // part. Mode 1 keeps from the second session on, mode 5 from the one before the newest.
    const TrimCase cases[] = {
        // Newest session starts after the middle: keep from the first start after it.
        {"session after middle", 3, {s1, a, s2, b, s3, "c1"}, {s3, "c1", "t"}},
        // Newest session longer than half the file: cut in the middle, next whole line on.
        {"long newest session", 3, {s1, s2, c, m, "x1", "x2"}, {m, "x1", "x2", "t"}},
        {"second session", 1, {s1, a, s2, b, s3, "c1"}, {s2, b, s3, "c1", "t"}},
        {"previous session", 5, {s1, c, s2, b, s3, "c1"}, {s2, b, s3, "c1", "t"}},
        // A line longer than the line buffer comes back in pieces.
        {"middle with long line",
         2,
         {std::string(2400, 'x'), longLine},
         {std::string(2022, 'L'), std::string(78, 'L'), "t"},
         // Read back, the 2022-byte piece's own line end arrives as a piece of its own.
         {std::string(2022, 'L'), "", std::string(78, 'L'), "t"}},
    };
    for (const TrimCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::remove(path);
        fs::remove(path + ".old");
        const std::string old = lines(tc.before);
        tmp.write("OperationsLog.txt", old);
        RecordingLog log;
        log.SetTrimMode(tc.mode);
        // "t" with its line end is 3 bytes, so the log reaches exactly the limit when it is
        // written. Opening stays below the limit and leaves the file alone, as the next check
        // shows.
        log.SetMaxSize(static_cast<int>(old.size() + 3));
        ASSERT_TRUE(log.Open(path, true));
        EXPECT_EQ(TempDir::read(path), old);
        log.WriteLine("t");
        EXPECT_EQ(TempDir::read(path), lines(tc.kept));
        // The archive gets the whole log, the kept part and the new line included, not just what
        // was cut off.
        EXPECT_EQ(TempDir::read(path + ".old"), old + "t\r\n");
        EXPECT_FALSE(fs::exists(path + ".tmpbak"));
        EXPECT_EQ(log.ByteCount(), static_cast<std::int64_t>(lines(tc.kept).size()));
        EXPECT_EQ(log.shown, tc.view.empty() ? tc.kept : tc.view);
        // Shows that the log is open for appending again after the trim.
        log.WriteLine("more");
        EXPECT_EQ(TempDir::read(path), lines(tc.kept) + "more\r\n");
    }
}

TEST_F(OperationsLog, ClearLogArchivesEverythingAndArchiveOnlyGrows)
{
    tmp.write("OperationsLog.txt.old", "earlier\r\n");
    tmp.write("OperationsLog.txt", lines({"a", "b"}));
    RecordingLog log;
    ASSERT_TRUE(log.Open(path, true));
    EXPECT_TRUE(log.ClearLog());
    EXPECT_EQ(TempDir::read(path), "");
    EXPECT_TRUE(log.shown.empty());
    EXPECT_EQ(log.ByteCount(), 0);
    // New content goes after what the archive already held.
    EXPECT_EQ(TempDir::read(path + ".old"), "earlier\r\n" + lines({"a", "b"}));
    log.WriteLine("c");
    EXPECT_EQ(TempDir::read(path), "c\r\n");
}

TEST_F(OperationsLog, FailedCopyOrArchiveLeavesLogWholeAndOpen)
{
    // A folder under the name of the working copy or of the archive makes that step of the trim
    // fail.
    for (const char* blocked : {".tmpbak", ".old"}) {
        SCOPED_TRACE(blocked);
        TempDir dir;
        const std::string p = dir.file("log.txt");
        fs::create_directory(p + blocked);
        dir.write("log.txt", lines({"a", "b"}));
        TZQtlog log;
        // The two lines take 6 bytes and "c" brings them to 9, so "d" is the line that crosses the
        // limit and sets off the trim that cannot finish.
        log.SetMaxSize(10);
        ASSERT_TRUE(log.Open(p, true));
        EXPECT_TRUE(log.IsOpen());
        log.WriteLine("c");
        log.WriteLine("d");
        EXPECT_TRUE(log.IsOpen());
        EXPECT_EQ(TempDir::read(p), lines({"a", "b", "c", "d"}));
        // Clearing needs the same steps, so it has to fail as well and leave all four lines in
        // place.
        EXPECT_FALSE(log.ClearLog());
        EXPECT_EQ(TempDir::read(p), lines({"a", "b", "c", "d"}));
    }
}

TEST_F(OperationsLog, OnlyARegularFileIsALog)
{
    // Reading /dev/zero would not end, and opening a pipe can block until the other side opens.
    // The link also shows that the kind of the target counts, not that of the link.
    fs::create_symlink("/dev/zero", tmp.file("zero.txt"));
    ASSERT_EQ(::mkfifo(tmp.file("pipe.txt").c_str(), 0600), 0);
    fs::create_directory(tmp.file("folder.txt"));
    for (const char* name : {"zero.txt", "pipe.txt", "folder.txt"}) {
        SCOPED_TRACE(name);
        // Both ways of opening must refuse, the one that appends and the one that starts the file
        // anew.
        for (const bool append : {true, false}) {
            TZQtlog log;
            EXPECT_FALSE(log.Open(tmp.file(name), append));
            EXPECT_FALSE(log.IsOpen());
        }
    }
}

TEST_F(OperationsLog, ALogFarBeyondItsLimitIsReadFromItsTailAndShownOnceTrimmed)
{
    // 300 sessions of about 1 KB each, with a limit of 4 KB.
    std::string big;
    for (int i = 0; i < 300; ++i) {
        big += "::: [ Starting S" + std::to_string(i) + " ] :::\r\n";
        for (int j = 0; j < 10; ++j)
            big += "line " + std::to_string(i) + "." + std::to_string(j) + std::string(80, '.') + "\r\n";
    }
    tmp.write("OperationsLog.txt", big);
    tmp.write("OperationsLog.txt.old", std::string(1000, 'o') + "\r\n");
    RecordingLog log;
    log.SetMaxSize(4000);
    ASSERT_TRUE(log.Open(path, true));

    // Kept: the newest sessions, from a session start on, within the limit.
    const std::string kept = TempDir::read(path);
    EXPECT_LT(kept.size(), 4000u);
    EXPECT_EQ(kept.rfind("::: [ Starting S", 0), 0u);
    // The kept part must be the exact end of the old log, with no line changed or left out.
    EXPECT_EQ(big.substr(big.size() - kept.size()), kept);
    EXPECT_EQ(log.ByteCount(), static_cast<std::int64_t>(kept.size()));
    // The view was filled once, with the kept lines only.
    EXPECT_EQ(log.fills, 1);
    EXPECT_EQ(lines(log.shown), kept);

    // The archive keeps its newest ten times the limit, from a whole line on:
    // the end of the old log.
    const std::string archive = TempDir::read(path + ".old");
    EXPECT_LE(archive.size(), 40000u);
    // Ten times the limit is 40000 bytes. Starting at a whole line costs less than one line of
    // some 90 bytes, so more than 39000 must remain. The earlier archive content no longer fits.
    EXPECT_GT(archive.size(), 39000u);
    EXPECT_EQ(big.substr(big.size() - archive.size()), archive);
    EXPECT_FALSE(fs::exists(path + ".tmpbak"));
}

TEST_F(OperationsLog, ReopenEmptiesAndKeepsAppendModeForTrims)
{
    tmp.write("OperationsLog.txt", lines({"old"}));
    TZQtlog log;
    ASSERT_TRUE(log.Open(path, true));
    // Unlike opening with append, this starts the file empty.
    log.Reopen();
    EXPECT_EQ(TempDir::read(path), "");
    EXPECT_EQ(log.ByteCount(), 0);
    log.SetTrimMode(1);
    log.LogProgramStart("A");
    log.LogProgramStart("B");
    // The two start lines take 66 bytes each, so the limit is 135 and "t" reaches it. Mode 1 then
    // keeps from the second session, B.
    log.SetMaxSize(static_cast<int>(log.ByteCount() + 3));
    log.WriteLine("t");
    // The trim reopens in append mode, so the kept session survives.
    EXPECT_EQ(TempDir::read(path), lines({"::: [ Starting B on " + kDate + " ] :::", "t"}));
}

} // namespace
