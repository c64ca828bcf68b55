#include "media/viewer/ZqNotesSaver.h"

#include "tests/support/Eventually.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A disk whose steps under /stick block until released (a drive that does
// not answer); under any other folder they answer at once. A step never
// waits longer than a few seconds, so a failing test cannot hang.
class Disk {
public:
    int look(const std::string& path, bool)
    {
        enter(path);
        leave();
        return 0;
    }
    bool save(const std::string& file, const std::string& text, std::string& why)
    {
        enter(file);
        std::lock_guard lock(m_mutex);
        if (!m_writable) {
            why = "No space left on device";
        } else {
            written[file] = text;
            ++writes;
        }
        const bool ok = m_writable;
        ++m_returned;
        m_changed.notify_all();
        return ok;
    }
    void release(bool writable = true)
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_writable = writable;
        m_changed.notify_all();
    }
    bool awaitHanging(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_hanging >= n; });
    }
    // Every step that entered has returned: nothing touches this disk after.
    bool awaitReturned(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_returned >= n; });
    }
    int hanging()
    {
        std::lock_guard lock(m_mutex);
        return m_hanging;
    }
    std::map<std::string, std::string> written;
    int writes = 0;

private:
    void enter(const std::string& path)
    {
        std::unique_lock lock(m_mutex);
        if (path.rfind("/stick/", 0) != 0)
            return;
        ++m_hanging;
        m_changed.notify_all();
        m_changed.wait_for(lock, 5s, [&] { return m_open; });
        --m_hanging;
    }
    void leave()
    {
        std::lock_guard lock(m_mutex);
        ++m_returned;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_writable = true;
    int m_hanging = 0;
    int m_returned = 0;
};

struct Fixture {
    Disk disk;
    QObject window;
    ZqUnsavedNotes notes;
    std::vector<ZqUnsavedNotes::Retried> applied;
    ZqNotesSaver saver{
        notes, &window, [this](const ZqUnsavedNotes::Retried& r) { applied.push_back(r); },
        [this](const std::string& f, const std::string& t, std::string& why) { return disk.save(f, t, why); },
        [this](const std::string& p, bool folder) { return disk.look(p, folder); }};
    bool awaitApplied(std::size_t n)
    {
        return QTest::qWaitFor([&] { return applied.size() >= n; }, 5000);
    }
};

// The retry's look at a hung drive leaves the window's thread free: the
// retry returns at once, is not started again while out, and a save on
// another disk goes through meanwhile. Once the drive answers, the outcome
// is applied on the window's thread.
TEST(NotesSaver, ARetryHungOnItsDriveLeavesTheWindowFreeAndIsAppliedWhenItAnswers)
{
    Fixture f;
    f.notes.keep("/stick/a.jpg.txt", "typed", "No space left on device");
    EXPECT_TRUE(f.saver.retry());
    ASSERT_TRUE(f.disk.awaitHanging(1));
    EXPECT_TRUE(f.saver.retrying());
    EXPECT_FALSE(f.saver.retry());

    std::string why;
    EXPECT_EQ(f.saver.save("/disk/b.jpg.txt", "b", 2000, why), ZqNotesSaver::Result::Saved);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.applied.empty());
    ASSERT_NE(f.notes.find("/stick/a.jpg.txt"), nullptr);
    EXPECT_EQ(f.disk.hanging(), 1);

    f.disk.release();
    ASSERT_TRUE(f.awaitApplied(1));
    EXPECT_EQ(f.applied[0].saved, std::vector<std::string>{"/stick/a.jpg.txt"});
    EXPECT_EQ(f.disk.written["/stick/a.jpg.txt"], "typed");
    EXPECT_TRUE(f.notes.empty());
    EXPECT_FALSE(f.saver.retrying());
    // Look and save of a.jpg, and the save of b.jpg.
    EXPECT_TRUE(f.disk.awaitReturned(3));
}

// A save that is not over within its bound keeps the text and says why; how
// it ends is applied later: written, it is forgotten and reported saved;
// failed, the text stays kept with the new reason, never called saved.
TEST(NotesSaver, ASaveOverItsBoundIsKeptAndItsLateOutcomeApplied)
{
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "written late" : "failed late");
        Fixture f;
        std::string why;
        EXPECT_EQ(f.saver.save("/stick/a.jpg.txt", "typed", 50, why), ZqNotesSaver::Result::Waiting);
        EXPECT_EQ(why, ZqUnsavedNotes::BeingSaved);
        ASSERT_NE(f.notes.find("/stick/a.jpg.txt"), nullptr);
        EXPECT_EQ(f.notes.find("/stick/a.jpg.txt")->text, "typed");
        // The file being written is not tried again meanwhile.
        EXPECT_FALSE(f.saver.retry());

        f.disk.release(writable);
        ASSERT_TRUE(f.awaitApplied(1));
        EXPECT_EQ(f.applied[0].saved.size(), writable ? 1u : 0u);
        const ZqUnsavedNotes::Kept* kept = f.notes.find("/stick/a.jpg.txt");
        ASSERT_EQ(kept != nullptr, !writable);
        if (kept) {
            EXPECT_EQ(kept->why, "No space left on device");
        }
        EXPECT_TRUE(f.disk.awaitReturned(1));
    }
}

// Typing on while the drive hangs: the newer text is kept without a second
// write of the same file and without waiting again; the older text written
// late does not let the newer one go, which the next retry writes.
TEST(NotesSaver, NewerTextKeptWhileTheOlderHangsIsWrittenAfter)
{
    Fixture f;
    std::string why;
    EXPECT_EQ(f.saver.save("/stick/a.jpg.txt", "first", 50, why), ZqNotesSaver::Result::Waiting);
    ASSERT_TRUE(f.disk.awaitHanging(1));
    EXPECT_EQ(f.saver.save("/stick/a.jpg.txt", "second", 50, why), ZqNotesSaver::Result::Waiting);
    EXPECT_EQ(f.disk.hanging(), 1);
    EXPECT_EQ(f.notes.find("/stick/a.jpg.txt")->text, "second");

    f.disk.release();
    ASSERT_TRUE(f.awaitApplied(1));
    EXPECT_TRUE(f.applied[0].saved.empty());
    EXPECT_EQ(f.disk.written["/stick/a.jpg.txt"], "first");
    ASSERT_NE(f.notes.find("/stick/a.jpg.txt"), nullptr);

    EXPECT_TRUE(f.saver.retry());
    ASSERT_TRUE(f.awaitApplied(2));
    EXPECT_EQ(f.applied[1].saved, std::vector<std::string>{"/stick/a.jpg.txt"});
    EXPECT_EQ(f.disk.written["/stick/a.jpg.txt"], "second");
    EXPECT_EQ(f.disk.writes, 2);
    EXPECT_TRUE(f.disk.awaitReturned(3));
}

// Kept notes of a file on a hung stick and of files on a healthy disk: the
// healthy ones are retried and saved while the stick hangs, a save of them
// goes through at once, and only the stick's own file is said not to answer.
TEST(NotesSaver, ARetryHungOnOneDriveHoldsOnlyItsOwnFiles)
{
    Fixture f;
    f.notes.keep("/stick/a.jpg.txt", "typed", "No space left on device");
    f.notes.keep("/work/b.jpg.txt", "b", "No space left on device");
    EXPECT_TRUE(f.saver.retry());
    ASSERT_TRUE(f.disk.awaitHanging(1));
    ASSERT_EVENTUALLY(f.notes.find("/work/b.jpg.txt") == nullptr, 5000);
    EXPECT_EQ(f.disk.written["/work/b.jpg.txt"], "b");

    std::string why;
    EXPECT_EQ(f.saver.save("/work/b.jpg.txt", "b2", 2000, why), ZqNotesSaver::Result::Saved);
    EXPECT_EQ(f.disk.written["/work/b.jpg.txt"], "b2");
    EXPECT_EQ(f.saver.save("/stick/a.jpg.txt", "typed on", 50, why), ZqNotesSaver::Result::Waiting);
    EXPECT_EQ(why, ZqUnsavedNotes::BeingSaved);
    EXPECT_EQ(f.saver.writing(), std::vector<std::string>{"/stick/a.jpg.txt"});
    // Once found silent, its drive stays so for the next save that waits on it.
    f.notes.keep("/stick/a.jpg.txt", "typed on", ZqUnsavedNotes::DriveDoesNotAnswer);
    EXPECT_EQ(f.saver.save("/stick/a.jpg.txt", "typed on", 50, why), ZqNotesSaver::Result::Waiting);
    EXPECT_EQ(why, ZqUnsavedNotes::DriveDoesNotAnswer);

    // A note kept meanwhile on the healthy disk is retried while the stick
    // still hangs; the stick's file, still out, is not tried a second time.
    f.notes.keep("/work/c.jpg.txt", "c", "No space left on device");
    EXPECT_TRUE(f.saver.retry());
    ASSERT_EVENTUALLY(f.notes.find("/work/c.jpg.txt") == nullptr, 5000);
    EXPECT_FALSE(f.saver.retry());
    EXPECT_EQ(f.disk.hanging(), 1);
    EXPECT_TRUE(f.saver.retrying());

    f.disk.release();
    ASSERT_EVENTUALLY(!f.saver.retrying(), 5000);
    // The late write of the older text does not let the newer one go.
    EXPECT_EQ(f.disk.written["/stick/a.jpg.txt"], "typed");
    ASSERT_NE(f.notes.find("/stick/a.jpg.txt"), nullptr);
    EXPECT_EQ(f.notes.find("/stick/a.jpg.txt")->text, "typed on");
    EXPECT_TRUE(f.disk.awaitReturned(7));
}

// At exit a hung save is waited for only up to the bound; its text stays
// kept for the log, and its late end is applied nowhere.
TEST(NotesSaver, FinishLetsGoOfAHungSave)
{
    Fixture f;
    f.notes.keep("/stick/a.jpg.txt", "typed", "No space left on device");
    f.notes.keep("/disk/b.jpg.txt", "b", "No space left on device");
    EXPECT_TRUE(f.saver.retry());
    ASSERT_TRUE(f.disk.awaitHanging(1));
    f.saver.finish(100);
    EXPECT_EQ(f.disk.hanging(), 1);
    // b.jpg, written before the retry hung on a.jpg, is no longer kept.
    ASSERT_EQ(f.applied.size(), 1u);
    EXPECT_EQ(f.applied[0].saved, std::vector<std::string>{"/disk/b.jpg.txt"});
    ASSERT_NE(f.notes.find("/stick/a.jpg.txt"), nullptr);
    EXPECT_EQ(f.notes.find("/stick/a.jpg.txt")->why, "its drive does not answer");
    EXPECT_FALSE(f.saver.retry());

    f.disk.release();
    ASSERT_TRUE(f.disk.awaitReturned(3));
    // Nothing is posted once let go; a wrong delivery would come within this.
    QTest::qWait(50);
    EXPECT_EQ(f.applied.size(), 1u);
    EXPECT_EQ(f.notes.find("/stick/a.jpg.txt")->text, "typed");
}

} // namespace
