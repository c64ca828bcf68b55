/*
 * Checks ZqUnsavedNotes, which holds note texts by file path until they can be written. A text
 * enters through keep with a reason, and leaves when retry or apply finds it saved, when its clip
 * proves to be gone, or through forget. The saving and the looking at files are passed in as
 * functions, so tests can play out full disks and pulled drives without having either. The two
 * summary texts are built from whatever is held at that moment.
 */
#include "media/viewer/ZqUnsavedNotes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

using orvanta::test::TempDir;

namespace {

// Answers 0, meaning no error, for any clip or folder, so that retry goes on to save and gives up
// no notes as gone.
int Present(const std::string&, bool)
{
    return 0;
}

// Kept texts are tried again, all but the viewed one, until each is saved;
// the operator's line names the one file or counts several.
TEST(UnsavedNotes, KeptUntilSavedAndSummedUpForTheOperator)
{
    ZqUnsavedNotes notes;
    EXPECT_EQ(notes.summary(), "");
    notes.keep("/m/a.jpg.txt", "first", "No space left on device");
    EXPECT_EQ(notes.summary(),
              "the notes could not be saved to /m/a.jpg.txt (No space left on device); they are "
              "kept until they can be saved");
    // Keeping the same path again replaces its text, so the summary below counts 2 files and not
    // 3.
    notes.keep("/m/a.jpg.txt", "first, longer", "No space left on device");
    notes.keep("/m/b.jpg.txt", "second", "No space left on device");
    EXPECT_EQ(notes.summary(),
              "the notes of 2 files could not be saved (No space left on device); they are kept "
              "until they can be saved");

    std::vector<std::string> tried;
    bool room = false;
    // Notes down each attempt and fails until room is set. The reason it gives takes the place of
    // the one kept before.
    const auto save = [&](const std::string& file, const std::string& text, std::string& why) {
        tried.push_back(file + "=" + text);
        why = "Input/output error";
        return room;
    };
    // The second argument names the viewed file, which is passed over: only a.jpg.txt is tried,
    // with its latest text.
    EXPECT_TRUE(notes.retry(save, "/m/b.jpg.txt", Present).saved.empty());
    EXPECT_EQ(tried, std::vector<std::string>{"/m/a.jpg.txt=first, longer"});
    ASSERT_NE(notes.find("/m/a.jpg.txt"), nullptr);
    EXPECT_EQ(notes.find("/m/a.jpg.txt")->why, "Input/output error");

    room = true;
    EXPECT_EQ(notes.retry(save, "/m/b.jpg.txt", Present).saved, std::vector<std::string>{"/m/a.jpg.txt"});
    EXPECT_EQ(notes.find("/m/a.jpg.txt"), nullptr);
    // The viewed file's notes were never tried, so they are still held until forget drops them.
    EXPECT_FALSE(notes.empty());
    notes.forget("/m/b.jpg.txt");
    EXPECT_TRUE(notes.empty());
}

// Notes still being saved are no failure: the operator reads that they are
// being saved, and hears of it when such a save then fails.
TEST(UnsavedNotes, NotesBeingSavedAreToldApartFromFailedOnes)
{
    ZqUnsavedNotes notes;
    // BeingSaved goes in where a failure reason would, and moves the entry from summary to
    // savingSummary.
    notes.keep("/m/a.jpg.txt", "a", ZqUnsavedNotes::BeingSaved);
    EXPECT_EQ(notes.summary(), "");
    EXPECT_EQ(notes.savingSummary(), "the notes are being saved to /m/a.jpg.txt");
    notes.keep("/m/b.jpg.txt", "b", "No space left on device");
    EXPECT_EQ(notes.summary(),
              "the notes could not be saved to /m/b.jpg.txt (No space left on device); they are "
              "kept until they can be saved");
    notes.keep("/m/c.jpg.txt", "c", ZqUnsavedNotes::BeingSaved);
    EXPECT_EQ(notes.savingSummary(), "the notes of 2 files are being saved");

    using Kind = ZqUnsavedNotes::Outcome::Kind;
    // Hands over the results of saves made elsewhere: the path, the text that was saved, the
    // outcome and the reason.
    const ZqUnsavedNotes::Retried r = notes.apply({{"/m/a.jpg.txt", "a", Kind::Failed, "Input/output error"},
                                                   {"/m/b.jpg.txt", "b", Kind::Failed, "Input/output error"},
                                                   {"/m/c.jpg.txt", "c", Kind::Saved, ""}});
    // Only a.jpg.txt went from being saved to failed. The failure of b.jpg.txt was known before,
    // so it is not reported as new, though its reason is updated.
    EXPECT_EQ(r.failedWhileSaving, std::vector<std::string>{"/m/a.jpg.txt"});
    EXPECT_EQ(r.saved, std::vector<std::string>{"/m/c.jpg.txt"});
    EXPECT_EQ(notes.savingSummary(), "");
    EXPECT_EQ(notes.summary(),
              "the notes of 2 files could not be saved (Input/output error); they are kept until "
              "they can be saved");
}

// A clip that cannot be looked at is not a clip that is gone: a pulled drive
// answers ENOENT (its mount point emptied or unreadable) or EIO. Only a clip
// missing from a folder that reads fine lets its notes go, to the log.
TEST(UnsavedNotes, NotesOfAClipThatCannotBeReachedAreKept)
{
    // Each case sets the errno that looking at the clip and at its folder gives. The folder's
    // answer matters only when the clip gives ENOENT.
    enum Expect { Saved, Gone, Kept };
    const struct {
        const char* what;
        int clipError, folderError;
        Expect expect;
        const char* why;
    } cases[] = {
        {"clip there", 0, 0, Saved, ""},
        {"clip removed", ENOENT, 0, Gone, ""},
        {"folder unreadable", ENOENT, EACCES, Kept, "its folder cannot be read: "},
        {"mount point gone", ENOENT, ENOENT, Kept, "its folder cannot be read: "},
        {"drive answers EIO", EIO, 0, Kept, "its file cannot be reached: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZqUnsavedNotes notes;
        notes.keep("/media/stick/clip.avi.txt", "typed", "No space left on device");
        std::vector<std::string> looked;
        // The flag tells whether the folder or the clip is asked about, and the paths are recorded
        // to check the order of the questions.
        const auto look = [&](const std::string& path, bool folder) {
            looked.push_back(path);
            return folder ? c.folderError : c.clipError;
        };
        int saves = 0;
        // Succeeds each time it is called, so the count alone shows whether a save was attempted.
        const auto save = [&](const std::string&, const std::string&, std::string&) { return ++saves > 0; };
        const ZqUnsavedNotes::Retried r = notes.retry(save, std::string(), look);
        // The clip's path is that of the notes without .txt, and it is looked at first.
        EXPECT_EQ(looked.front(), "/media/stick/clip.avi");
        EXPECT_EQ(saves, c.expect == Saved ? 1 : 0);
        EXPECT_EQ(r.saved.size(), c.expect == Saved ? 1u : 0u);
        EXPECT_EQ(r.gone.size(), c.expect == Gone ? 1u : 0u);
        if (c.expect == Gone) {
            EXPECT_EQ(looked.back(), "/media/stick");
            // The text is handed back with the path, so the caller can still write it to the log.
            EXPECT_EQ(r.gone.begin()->second.text, "typed");
        }
        const ZqUnsavedNotes::Kept* kept = notes.find("/media/stick/clip.avi.txt");
        ASSERT_EQ(kept != nullptr, c.expect == Kept);
        if (kept) {
            EXPECT_EQ(kept->text, "typed");
            // The reason names the error that decided the case: with ENOENT for the clip and
            // EACCES for the folder it is EACCES, while EIO for the clip stands by itself.
            const int err = c.clipError == ENOENT ? c.folderError : c.clipError;
            EXPECT_EQ(kept->why, c.why + std::string(std::strerror(err)));
        }
    }
}

// The same on a real disk, where the two answers come from the file system.
TEST(UnsavedNotes, OnDiskAClipRemovedFromItsFolderIsGone)
{
    TempDir dir;
    const std::string kept = dir.write("kept.avi", "x");
    const std::string removed = dir.write("removed.avi", "x");
    std::filesystem::remove(removed);
    ZqUnsavedNotes notes;
    notes.keep(kept + ".txt", "one", "full");
    notes.keep(removed + ".txt", "two", "full");
    // The away folder was never made, so clip and folder both give ENOENT. That looks like a
    // missing mount point, and the notes stay.
    notes.keep(dir.file("away/clip.avi.txt"), "three", "full");
    // Called with the save function alone: no file is passed over as viewed, and the default look
    // asks the file system. The save would accept anything, so what is not saved was held back by
    // that look.
    const ZqUnsavedNotes::Retried r =
        notes.retry([](const std::string&, const std::string&, std::string&) { return true; });
    EXPECT_EQ(r.saved, std::vector<std::string>{kept + ".txt"});
    ASSERT_EQ(r.gone.size(), 1u);
    EXPECT_EQ(r.gone.begin()->first, removed + ".txt");
    ASSERT_NE(notes.find(dir.file("away/clip.avi.txt")), nullptr);
    EXPECT_EQ(notes.find(dir.file("away/clip.avi.txt"))->why,
              "its folder cannot be read: " + std::string(std::strerror(ENOENT)));
}

} // namespace
