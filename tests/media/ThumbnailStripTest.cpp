/*
 * Checks what ThumbnailFileStrip shows, selects, drags and moves, using real files in temporary
 * folders and an attached ThumbnailView. Files reach the view by one of two paths:
 * RebuildFromFolder or RefreshFromFolder read the folder at once, while PrepareFolderScan,
 * RunFolderScan, AdoptFolderScan and FillMore, in that order, split the work so that the reading
 * can happen on another thread. The strip keeps a listing of the files that match its patterns,
 * and the view holds an item for only some of them. File times are set by hand wherever a test
 * depends on age or on a change being noticed.
 */
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailModel.h"
#include "media/ThumbnailView.h"

#include "tests/foundation/ScopedEnv.h"
#include "tests/support/HangingDrive.h"
#include "tests/support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>

namespace fs = std::filesystem;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;

namespace {

// Wider than what the strip shows: tif, mp3 and wav files match and enter the listing, yet get no
// item. A txt file matches nothing here and can only travel as a companion.
const char* const kPatterns =
    "*.jpg|*.png|*.bmp|*.gif|*.tif|*.tiff|*.avi|*.mpg|*.mpeg|*.wmv|*.asf|*.mp3|*.wav";

// Sets a file's last-write time to a fixed second, so a "touch" is a real change.
void setTime(const std::string& path, long seconds)
{
    // The first entry is the access time, the second the modification time. Zero microseconds keep
    // two files given the same second exactly equal in age.
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test runs on, marked as failed.
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Gives each test a strip already tied to a view, a source folder and the patterns, but not yet
// filled: a test writes its files first and then lists them. Files to be moved go to target, and
// data stands in for the user's data directory.
class StripTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before a test can trash anything, so the desktop trash lands under data and not in
        // the real home of whoever runs the tests.
        env.set("XDG_DATA_HOME", data.str());
        view = std::make_unique<ThumbnailView>(nullptr, 1);
        strip.SetView(view.get());
        strip.SetDirectories(media.str());
        strip.SetPatterns(kPatterns);
        strip.SetVideoPlaceholderImage("/program/Etc/videothumbnail.jpg");
    }

    // The captions of the items in view order.
    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < view->GetImageCount(); ++i)
            out.push_back(view->GetCaption(i).toStdString());
        return out;
    }
    // Gives a negative index when the strip has no item for the file.
    int indexOf(const std::string& name) const { return strip.FindIndexOfPath(nullptr, media.file(name)); }
    void select(std::initializer_list<const char*> names)
    {
        // The Select flag below adds to the selection without clearing it, so the old one must go
        // first. Items are picked in the order the names are given.
        view->DeSelect();
        for (const char* name : names)
            view->selectionModel()->select(view->Model()->index(indexOf(name)), QItemSelectionModel::Select);
    }

    TempDir media, data, target;
    ScopedEnv env;
    std::unique_ptr<ThumbnailView> view;
    // Declared after the view and so destroyed before it: the raw pointer passed to SetView stays
    // valid for the strip's whole life.
    ThumbnailFileStrip strip;
};

// A thumbnail of a video is named after the whole video file plus .jpg, so what counts is the
// extension left once .jpg is taken off: CLIP.AVI.JPG leaves CLIP.AVI, a video, while
// photo.jpeg.jpg leaves photo.jpeg, which is not. Case is ignored, and a dot in a directory name,
// as in dir.avi/file, is no extension.
TEST(MediaKinds, KindAndHidingTable)
{
    struct Case {
        const char* name;
        MediaKind kind;
        bool videoThumbnail;
    } cases[] = {
        {"CLIP.AVI.JPG", MediaKindImage, true},   {"clip.dv.jpg", MediaKindImage, true},
        {"clip.mp4.jpg", MediaKindImage, true},   {"photo.jpeg.jpg", MediaKindImage, false},
        {"notes.txt.jpg", MediaKindImage, false}, {"picture.JPG", MediaKindImage, false},
        {"scan.tiff", MediaKindOther, false},     {"photo.jpeg", MediaKindOther, false},
        {"sound.wav", MediaKindOther, false},     {"clip.MKV", MediaKindVideo, false},
        {"noext", MediaKindOther, false},         {"dir.avi/file", MediaKindOther, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/m/") + c.name;
        EXPECT_EQ(ThumbnailFileStrip::GetMediaKind(path), c.kind);
        EXPECT_EQ(!ThumbnailFileStrip::GetVideoOfThumbnail(path).empty(), c.videoThumbnail);
    }
    // The video's name comes back in the case it was written in.
    EXPECT_EQ(ThumbnailFileStrip::GetVideoOfThumbnail("/m/CLIP.AVI.JPG"), "/m/CLIP.AVI");
}

// A video and its thumbnail share one item, which is captioned with the video's name and shows the
// thumbnail's picture. A thumbnail whose video is absent gets no item at all.
TEST_F(StripTest, ItemsForImagesAndVideosWithTheirPictures)
{
    media.write("a.jpg", "x");
    media.write("clip.avi", "v");
    media.write("clip.avi.jpg", "t");
    media.write("other.mp4.jpg", "t"); // a video's thumbnail without its video
    media.write("scan.tiff", "x");
    media.write("sound.wav", "x");
    media.write("notes.txt", "x");
    strip.RebuildFromFolder();
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "clip.avi"}));
    EXPECT_TRUE(view->HasYellowCaption(indexOf("a.jpg")));
    EXPECT_FALSE(view->HasYellowCaption(indexOf("clip.avi")));
    EXPECT_EQ(view->GetImageFileName(indexOf("clip.avi")).toStdString(), media.file("clip.avi.jpg"));
    // Seven files were written and only notes.txt matches no pattern, which leaves six entries
    // behind two items.
    EXPECT_EQ(strip.GetListing().GetEntryCount(), 6); // the listing keeps every match

    // The thumbnail goes: the placeholder; it comes back: the picture, same item.
    fs::remove(media.file("clip.avi.jpg"));
    // Only the picture of an existing item changed, yet that counts as a change and gives true.
    EXPECT_TRUE(strip.RefreshFromFolder());
    EXPECT_EQ(view->GetImageCount(), 2);
    EXPECT_EQ(view->GetImageFileName(indexOf("clip.avi")).toStdString(), "/program/Etc/videothumbnail.jpg");
    media.write("clip.avi.jpg", "t2");
    EXPECT_TRUE(strip.RefreshFromFolder());
    EXPECT_EQ(view->GetImageCount(), 2);
    EXPECT_EQ(view->GetImageFileName(indexOf("clip.avi")).toStdString(), media.file("clip.avi.jpg"));
}

// RefreshFromFolder compares the folder with the present listing and returns whether anything
// differed. The current file is followed separately: SetCurrentFile takes note of its state, and
// GetCurrentFileChanged tells whether the file has since changed or gone.
TEST_F(StripTest, MergeTouchesOnlyWhatChanged)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        setTime(media.write(name, "x"), 1000);
    strip.RebuildFromFolder();
    view->SetSelectedItem(indexOf("b.jpg"));
    strip.SetCurrentFile(media.file("b.jpg"));

    // Nothing was touched since the rebuild, so order, selection and current file must all be as
    // before.
    EXPECT_FALSE(strip.RefreshFromFolder());
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(view->SelectedImage(), 1);
    EXPECT_FALSE(strip.GetCurrentFileChanged());

    // Another file touched: reloaded in place, the current file is untouched.
    setTime(media.file("c.jpg"), 2000);
    EXPECT_TRUE(strip.RefreshFromFolder());
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(view->SelectedImage(), 1);
    EXPECT_FALSE(strip.GetCurrentFileChanged());

    // The current file rewritten on disk.
    setTime(media.file("b.jpg"), 3000);
    EXPECT_TRUE(strip.RefreshFromFolder());
    EXPECT_TRUE(strip.GetCurrentFileChanged());
    // Setting the same file again accepts its new state as the one to compare with, which clears
    // the flag.
    strip.SetCurrentFile(media.file("b.jpg"));
    EXPECT_FALSE(strip.GetCurrentFileChanged());

    // Renamed outside: the old item goes, the new one comes at the end.
    fs::rename(media.file("b.jpg"), media.file("0.jpg"));
    EXPECT_TRUE(strip.RefreshFromFolder());
    // A merge appends and does not sort: by name 0.jpg would come first.
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "c.jpg", "0.jpg"}));
    EXPECT_TRUE(strip.GetCurrentFileChanged());
    // Every item names an entry of the present listing.
    for (int i = 0; i < view->GetImageCount(); ++i)
        EXPECT_NE(strip.EntryOfIndex(i), nullptr);
}

// A folder of thousands must reach the view in one step, not a row at a time.
TEST_F(StripTest, FillAndMergeReachTheViewAsOneInsertion)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.avi", "d.png", "e.txt"})
        setTime(media.write(name, "x"), 1000);
    // Spied on from before the first fill, so each insertion the strip causes is counted.
    QSignalSpy inserted(view->Model(), &QAbstractItemModel::rowsInserted);
    strip.RebuildFromFolder();
    ASSERT_EQ(inserted.size(), 1);
    // The signal carries the parent, the first row and the last row. Rows 0 to 3 are the four
    // items; e.txt matches no pattern.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(view->Model()->rowCount(), 4);

    // Cleared so that the checks below see the merge alone.
    inserted.clear();
    media.write("f.jpg", "x");
    media.write("g.gif", "x");
    fs::remove(media.file("b.jpg"));
    EXPECT_TRUE(strip.RefreshFromFolder());
    ASSERT_EQ(inserted.size(), 1);
    // Last minus first is 1, so both new files came in a single insertion of two rows.
    EXPECT_EQ(inserted[0][2].toInt() - inserted[0][1].toInt(), 1);
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "c.avi", "d.png", "f.jpg", "g.gif"}));
    EXPECT_EQ(view->Model()->rowCount(), 5);
    for (int i = 0; i < view->GetImageCount(); ++i)
        EXPECT_EQ(view->Model()->index(i).data().toString(), view->GetCaption(i));
}

// A listing made on another thread fills the view like a rebuild, and is
// dropped when the strip was listed anew or pointed elsewhere meanwhile.
TEST_F(StripTest, FolderScanMadeElsewhereIsAdoptedOnlyWhileCurrent)
{
    media.write("b.jpg", "x");
    media.write("a.jpg", "x");
    media.write("clip.avi", "v");
    // Passing true asks for name order, which is why a.jpg comes first below although b.jpg was
    // written first.
    auto scan = strip.PrepareFolderScan(true);
    // RunFolderScan is static and is handed only the scan, so the worker never calls into the
    // strip or the view.
    std::thread worker([&] { ThumbnailFileStrip::RunFolderScan(scan); });
    worker.join();
    ASSERT_EQ(strip.AdoptFolderScan(scan), ThumbnailFileStrip::Adoption::Filling);
    // FillMore returns true while items are still to come, so the empty loop runs until the fill
    // is complete.
    while (strip.FillMore(1000)) {
    }
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "b.jpg", "clip.avi"}));
    EXPECT_EQ(strip.GetFileNameOfIndex(indexOf("b.jpg")), media.file("b.jpg"));
    EXPECT_EQ(strip.AdoptFolderScan(scan), ThumbnailFileStrip::Adoption::Stale); // once

    for (const char* meanwhile : {"rebuilt", "refreshed", "other folder", "listed again"}) {
        SCOPED_TRACE(meanwhile);
        // Points the strip back at the media folder, which matters if a round before this one left
        // it at another.
        strip.SetDirectories(media.str());
        auto stale = strip.PrepareFolderScan();
        ThumbnailFileStrip::RunFolderScan(stale);
        media.write("new.jpg", "x");
        // Compared as a std::string, since comparing two char pointers would compare addresses and
        // not text.
        if (meanwhile == std::string("rebuilt"))
            strip.RebuildFromFolder();
        else if (meanwhile == std::string("refreshed"))
            strip.RefreshFromFolder();
        else if (meanwhile == std::string("other folder"))
            strip.SetDirectories(target.str());
        else
            strip.PrepareFolderScan(); // a newer listing is on the way
        // Taken after the interfering step, so the check below shows that refusing the stale scan
        // left the view alone.
        const std::vector<std::string> before = captions();
        EXPECT_EQ(strip.AdoptFolderScan(stale), ThumbnailFileStrip::Adoption::Stale);
        EXPECT_EQ(captions(), before);
        fs::remove(media.file("new.jpg"));
    }
}

// A listing is filled in steps, in the order shown, and a newer listing
// taken meanwhile stops the old fill; a few changes are merged in place,
// where the selection stays, and many are filled anew.
TEST_F(StripTest, AdoptedListingsFillInStepsOrMergeAFewChanges)
{
    // Written in falling name order with rising times, so that oldest first and name order are
    // exact opposites and a mix-up of the two cannot pass.
    const char* names[] = {"e.jpg", "d.jpg", "c.avi", "b.jpg", "a.jpg"};
    long t = 1000;
    for (const char* name : names)
        setTime(media.write(name, "x"), t++);
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName);
        auto scan = strip.PrepareFolderScan(byName);
        ThumbnailFileStrip::RunFolderScan(scan);
        ASSERT_EQ(strip.AdoptFolderScan(scan), ThumbnailFileStrip::Adoption::Filling);
        // With five files and steps of two, FillMore returns true at 2 and at 4 items, then false
        // on the call that adds the fifth; that last count is therefore taken after the loop. In
        // the second round the counts start at 2 again, so a fill replaces what the view held.
        std::vector<int> counts;
        while (strip.FillMore(2))
            counts.push_back(view->GetImageCount());
        counts.push_back(view->GetImageCount());
        EXPECT_EQ(counts, (std::vector<int>{2, 4, 5}));
        const std::vector<std::string> byAge = {"e.jpg", "d.jpg", "c.avi", "b.jpg", "a.jpg"};
        EXPECT_EQ(captions(), byName ? std::vector<std::string>(byAge.rbegin(), byAge.rend()) : byAge);
        EXPECT_FALSE(strip.IsFilling());
    }

    // A newer listing overtakes a fill under way.
    auto first = strip.PrepareFolderScan();
    ThumbnailFileStrip::RunFolderScan(first);
    ASSERT_EQ(strip.AdoptFolderScan(first), ThumbnailFileStrip::Adoption::Filling);
    ASSERT_TRUE(strip.FillMore(2));
    // Preparing the newer scan is enough to end the old fill, even before it has run: the next
    // FillMore adds nothing and the view stays at 2 items.
    auto second = strip.PrepareFolderScan();
    EXPECT_FALSE(strip.FillMore(2));
    EXPECT_EQ(view->GetImageCount(), 2);
    ThumbnailFileStrip::RunFolderScan(second);
    ASSERT_EQ(strip.AdoptFolderScan(second), ThumbnailFileStrip::Adoption::Filling);
    while (strip.FillMore(2)) {
    }
    EXPECT_EQ(view->GetImageCount(), 5);

    // One new file: merged, the selected item stays selected.
    view->SetSelectedItem(indexOf("b.jpg"));
    setTime(media.write("f.jpg", "x"), 900);
    auto merge = strip.PrepareFolderScan();
    ThumbnailFileStrip::RunFolderScan(merge);
    // The second argument allows a merge. A merge is complete when this returns, so no FillMore
    // follows.
    ASSERT_EQ(strip.AdoptFolderScan(merge, true), ThumbnailFileStrip::Adoption::Merged);
    EXPECT_TRUE(strip.LastMergeChanged());
    EXPECT_EQ(view->GetImageCount(), 6);
    EXPECT_EQ(strip.GetCurrentFileName(), media.file("b.jpg"));

    // More changes than a merge takes: filled anew.
    for (int i = 0; i <= ThumbnailFileStrip::MergeLimit; ++i)
        media.write("many" + std::to_string(i) + ".jpg", "x");
    // The loop above includes its bound and so wrote MergeLimit + 1 files, one more than a merge
    // accepts even when it is allowed.
    auto many = strip.PrepareFolderScan();
    ThumbnailFileStrip::RunFolderScan(many);
    EXPECT_EQ(strip.AdoptFolderScan(many, true), ThumbnailFileStrip::Adoption::Filling);
}

// With no files there is nothing to compare, and the refresh reports true each time, unlike an
// unchanged folder with files in it, which gives false.
TEST_F(StripTest, EmptyFolderAlwaysRebuilds)
{
    EXPECT_TRUE(strip.RefreshFromFolder());
    EXPECT_TRUE(strip.RefreshFromFolder());
    EXPECT_EQ(view->GetImageCount(), 0);
}

// Names compare with case, capitals first, so B.jpg precedes a.jpg. By age, a.jpg and b.jpg tie at
// second 500 and the name decides, which gives two different files a fixed order.
TEST_F(StripTest, SortKeysAreStrict)
{
    setTime(media.write("b.jpg", "x"), 500);
    setTime(media.write("a.jpg", "x"), 500);
    setTime(media.write("B.jpg", "x"), 100);
    setTime(media.write("c.jpg", "x"), 900);
    strip.RebuildFromFolder();
    view->Sort([this](int a, int b) { return strip.CompareByName(a, b); });
    EXPECT_EQ(captions(), (std::vector<std::string>{"B.jpg", "a.jpg", "b.jpg", "c.jpg"}));
    view->Sort([this](int a, int b) { return strip.CompareByAge(a, b); });
    EXPECT_EQ(captions(), (std::vector<std::string>{"B.jpg", "a.jpg", "b.jpg", "c.jpg"}));
    setTime(media.file("B.jpg"), 1000);
    // The touch happened on disk after the strip was filled, so the strip is refreshed before
    // sorting by age.
    strip.RefreshFromFolder();
    view->Sort([this](int a, int b) { return strip.CompareByAge(a, b); });
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "B.jpg"}));
}

// Each selected file is followed directly by its own companions, before the next selected file.
// The thumbnail comes ahead of the .dat file, so the companions are not in plain alphabetical
// order. Passing false leaves them out.
TEST_F(StripTest, DragCarriesCompanionsInOrder)
{
    media.write("a.avi", "v");
    media.write("a.avi.dat", "d");
    media.write("a.avi.jpg", "j");
    media.write("b.jpg", "x");
    media.write("b.jpg.txt", "n");
    strip.RebuildFromFolder();
    select({"a.avi", "b.jpg"});
    EXPECT_EQ(strip.GetDragFileList(true),
              (std::vector<std::string>{media.file("a.avi"), media.file("a.avi.jpg"), media.file("a.avi.dat"),
                                        media.file("b.jpg"), media.file("b.jpg.txt")}));
    EXPECT_EQ(strip.GetDragFileList(false),
              (std::vector<std::string>{media.file("a.avi"), media.file("b.jpg")}));
}

// Callers (drags, moves, tools) get a multi-selection in the order the view
// shows, whatever order the items were picked in.
TEST_F(StripTest, SelectionComesInViewOrder)
{
    // Ages run against the names, so the two sorts below must give opposite results for the same
    // selection.
    setTime(media.write("a.jpg", "x"), 900);
    setTime(media.write("b.jpg", "x"), 500);
    setTime(media.write("c.jpg", "x"), 100);
    strip.RebuildFromFolder();
    view->Sort([this](int a, int b) { return strip.CompareByName(a, b); });
    select({"c.jpg", "a.jpg"});
    std::vector<std::string> files;
    strip.GetSelectedFileNames(files);
    EXPECT_EQ(files, (std::vector<std::string>{media.file("a.jpg"), media.file("c.jpg")}));
    view->Sort([this](int a, int b) { return strip.CompareByAge(a, b); });
    // The selection survives the sort, and the vector still holding the earlier result is
    // replaced, not added to.
    strip.GetSelectedFileNames(files);
    EXPECT_EQ(files, (std::vector<std::string>{media.file("c.jpg"), media.file("a.jpg")}));
}

// A taken name gets a number before its extension: a.avi becomes a001.avi. Companions are named
// after that result, as a001.avi.jpg and a001.avi.txt, because under their old names they would no
// longer belong to the moved file. The returned count is of selected files, so it is 1 although
// three files moved.
TEST_F(StripTest, MovesNeverReplaceAndCompanionsFollowTheNewName)
{
    media.write("a.avi", "new");
    media.write("a.avi.jpg", "newthumb");
    media.write("a.avi.txt", "newnotes");
    target.write("a.avi", "old");
    target.write("a.avi.jpg", "oldthumb");
    strip.RebuildFromFolder();
    select({"a.avi"});
    EXPECT_EQ(strip.MoveOrDeleteSelectedFiles(target.str(), true), 1);
    EXPECT_EQ(TempDir::read(target.file("a.avi")), "old");
    EXPECT_EQ(TempDir::read(target.file("a.avi.jpg")), "oldthumb");
    EXPECT_EQ(TempDir::read(target.file("a001.avi")), "new");
    EXPECT_EQ(TempDir::read(target.file("a001.avi.jpg")), "newthumb");
    EXPECT_EQ(TempDir::read(target.file("a001.avi.txt")), "newnotes");
    EXPECT_TRUE(fs::is_empty(media.path()));
}

TEST_F(StripTest, AFailedMoveKeepsTheCompanionsBesideTheFile)
{
    media.write("a.avi", "v");
    media.write("a.avi.dat", "d");
    const std::string blocker = target.write("notafolder", "x"); // a file where the folder should be
    strip.RebuildFromFolder();
    select({"a.avi"});
    EXPECT_EQ(strip.MoveOrDeleteSelectedFiles(blocker, true), 0);
    EXPECT_TRUE(fs::exists(media.file("a.avi")));
    EXPECT_TRUE(fs::exists(media.file("a.avi.dat")));

    // A file already gone still lets its companions follow.
    fs::remove(media.file("a.avi"));
    // False because the file itself was not moved, although its companion was. The Storage folder
    // did not exist before and is made on the way.
    EXPECT_FALSE(strip.MoveOrDeleteFileWithCompanions(media.file("a.avi"), target.file("Storage")));
    EXPECT_EQ(TempDir::read(target.file("Storage/a.avi.dat")), "d");
}

TEST_F(StripTest, OwnFolderAsTargetMeansTheDesktopTrashOnlyWithTheFlag)
{
    media.write("a.jpg", "x");
    media.write("a.jpg.txt", "n");
    strip.RebuildFromFolder();
    select({"a.jpg"});
    // The trailing slash does not hide that this is the files' own folder. Without the flag
    // nothing is moved and the count is 0.
    EXPECT_EQ(strip.MoveOrDeleteSelectedFiles(media.str() + "/", false), 0);
    EXPECT_TRUE(fs::exists(media.file("a.jpg")));
    EXPECT_TRUE(fs::exists(media.file("a.jpg.txt")));
    // The same folder through another path still counts as the same.
    EXPECT_EQ(strip.MoveOrDeleteSelectedFiles(media.str() + "/./", true), 1);
    EXPECT_FALSE(fs::exists(media.file("a.jpg")));
    EXPECT_FALSE(fs::exists(media.file("a.jpg.txt")));
    // The desktop trash keeps its files in Trash/files below XDG_DATA_HOME, which the fixture
    // pointed at data.
    EXPECT_EQ(TempDir::read(data.file("Trash/files/a.jpg")), "x");
    EXPECT_EQ(TempDir::read(data.file("Trash/files/a.jpg.txt")), "n");
}

// Here Trash is an ordinary target folder given by path, so the numbering of taken names applies:
// the second x.jpg becomes x001.jpg.
TEST_F(StripTest, TwoSameNamedFilesTrashedAreBothKept)
{
    TempDir other;
    media.write("x.jpg", "first");
    other.write("x.jpg", "second");
    const std::string trash = target.file("Trash");
    EXPECT_TRUE(strip.MoveOrDeleteFileWithCompanions(media.file("x.jpg"), trash));
    EXPECT_TRUE(strip.MoveOrDeleteFileWithCompanions(other.file("x.jpg"), trash));
    EXPECT_EQ(TempDir::read(trash + "/x.jpg"), "first");
    EXPECT_EQ(TempDir::read(trash + "/x001.jpg"), "second");
}

// Opening a named pipe for reading waits until something opens it for writing, so a listing that
// opened its files would never return here. One pipe is named like a picture, the other like a
// companion of a.jpg.
TEST_F(StripTest, ANamedPipeDoesNotBlockTheListing)
{
    media.write("a.jpg", "x");
    ASSERT_EQ(::mkfifo(media.file("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(media.file("a.jpg.txt").c_str(), 0600), 0);
    strip.RebuildFromFolder(); // returns: nothing is opened
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.jpg"}));
    // The pipe is not a companion to carry along.
    select({"a.jpg"});
    EXPECT_EQ(strip.GetDragFileList(true), (std::vector<std::string>{media.file("a.jpg")}));
}

// A listing made while the drive answered and taken after it stopped: what
// the scan found goes into the strip, with no call on the drive, which would
// hold the window until the drive answers again.
TEST(StripOnAHangingDrive, AListingTakenAfterTheDriveStoppedAsksItNothing)
{
    orvanta::test::HangingDrive drive;
    ORVANTA_REQUIRE_HANGING_DRIVE(drive);
    // Files are written through the backing folder, while the strip is given only the path on the
    // drive.
    const std::string backing = drive.BackingPath() + "/";
    const std::string media = drive.Path() + "/";
    const auto write = [&](const char* name, const char* text, long seconds) {
        // The unnamed stream closes at the end of this statement, so the text is on file before
        // the time is set; a later write would stamp the file anew.
        std::ofstream(backing + name) << text;
        setTime(backing + name, seconds);
    };
    write("a.jpg", "x", 1000);
    write("kept.avi", "v", 1001);
    write("kept.avi.jpg", "t", 1002);
    ThumbnailView view(nullptr, 1);
    ThumbnailFileStrip strip;
    strip.SetView(&view);
    strip.SetDirectories(drive.Path());
    strip.SetPatterns(kPatterns);
    strip.SetVideoPlaceholderImage("/program/Etc/videothumbnail.jpg");
    auto first = strip.PrepareFolderScan();
    ThumbnailFileStrip::RunFolderScan(first);
    ASSERT_EQ(strip.AdoptFolderScan(first), ThumbnailFileStrip::Adoption::Filling);
    while (strip.FillMore(100)) {
    }

    // New videos, with and without a thumbnail, and a thumbnail made anew.
    write("clip.avi", "v", 1003);
    write("clip.avi.jpg", "t", 1004);
    write("bare.avi", "v", 1005);
    // The time moves from 1002 to 1006, so the thumbnail of an item already shown counts as
    // changed.
    write("kept.avi.jpg", "t2", 1006);
    auto second = strip.PrepareFolderScan();
    // The scan must finish before the hang begins, as it is the step that reads the drive.
    ThumbnailFileStrip::RunFolderScan(second);
    drive.Hang(5000);
    ASSERT_EQ(strip.AdoptFolderScan(second, true), ThumbnailFileStrip::Adoption::Merged);
    // Held until the hang's bound, the merge would see it end.
    EXPECT_TRUE(drive.Hung()) << "the merge waited for the drive";
    // Released before the lookups below, so they cannot be held up by the drive.
    drive.Release();

    const auto picture = [&](const char* name) {
        const int index = strip.FindIndexOfPath(nullptr, media + name);
        return index < 0 ? std::string("(none)") : view.GetImageFileName(index).toStdString();
    };
    // The items are a.jpg, kept.avi, clip.avi and bare.avi; the two thumbnails are part of their
    // videos' items.
    EXPECT_EQ(view.GetImageCount(), 4);
    EXPECT_EQ(picture("clip.avi"), media + "clip.avi.jpg");
    EXPECT_EQ(picture("bare.avi"), "/program/Etc/videothumbnail.jpg");
    EXPECT_EQ(picture("kept.avi"), media + "kept.avi.jpg");
}

} // namespace
