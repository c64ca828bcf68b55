/*
 * Exercises the configuration entry scanner, the folder listing beneath it and the wildcard
 * matcher against real file trees built in a TempDir. Most scanner tests take the same path: write
 * files, set directories and patterns, call Rescan, then read the entries back. Setters alone list
 * nothing; their effect shows at the next Rescan. The expected lists are compared element by
 * element, so they fix the order of the entries as well as their number.
 */
#include "foundation/ZqConfigManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <tuple>
#include <vector>

using orvanta::test::TempDir;

namespace {

// Cuts the temporary folder and one separator off the front, so expectations do not depend on
// where the folder lies: with "/tmp/t" the cut is at 7 and "/tmp/t/a.jpg" becomes "a.jpg". The
// entry paths must lie under dir, because a path shorter than the cut makes substr throw.
std::vector<std::string> relativePaths(const ZqConfigEntryManager& lister, const TempDir& dir)
{
    std::vector<std::string> paths;
    for (const ConfigEntry* entry : lister.GetEntries())
        paths.push_back(entry->GetPath().substr(dir.str().size() + 1));
    return paths;
}

std::vector<std::string> names(const ZqConfigEntryManager& lister)
{
    std::vector<std::string> result;
    for (const ConfigEntry* entry : lister.GetEntries())
        result.push_back(entry->GetName());
    return result;
}

using Texts = std::vector<std::string>;

} // namespace

TEST(ConfigManager, DirectoriesAreNormalisedWithoutRepeats)
{
    ZqConfigEntryManager lister;
    // After blanks, backslashes and the trailing slash are evened out, "\media" equals "/media"
    // and drops out as a repeat. The empty item vanishes, while "/Media" stays because folders
    // compare with case.
    lister.SetDirectories("/media/|\\media| /media/Sub/ ||/Media");
    EXPECT_EQ(lister.GetDirectories(), "/media|/media/Sub|/Media");
    // New folders are checked against those already held, so "/media/Sub" is dropped and just
    // "/other" is appended.
    lister.AddDirectories("/media/Sub|/other");
    EXPECT_EQ(lister.GetDirectories(), "/media|/media/Sub|/Media|/other");
    lister.SetDirectories("/x");
    EXPECT_EQ(lister.GetDirectories(), "/x");
}

TEST(ConfigManager, PatternMajorOrderCaseInsensitiveAndSortable)
{
    TempDir dir;
    for (const char* name : {"b.jpg", "A.JPG", "c.avi", "a.avi", "note.txt", "sub/d.jpg"})
        dir.write(name, "x");
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.str());
    // The blank and the empty pattern count for nothing. Entries come grouped by pattern, so both
    // jpg files precede the avi files. "A.JPG" matches "*.jpg" regardless of case, and sub/d.jpg
    // is absent because the last flag, recursion, is off.
    lister.SetPatterns("*.jpg| |*.avi|", false, false);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"A.JPG", "b.jpg", "a.avi", "c.avi"}));
    EXPECT_NE(lister.GetEntry(0)->lastWriteTime, 0);

    // Sorting by path dissolves the pattern groups. It compares with case: "A.JPG" comes before
    // "a.avi" because capitals have the lower byte values, whereas a case-blind order would put
    // "a.avi" first.
    lister.SortEntriesByPath();
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"A.JPG", "a.avi", "b.jpg", "c.avi"}));

    // A rescan without clearing adds behind; with clearing it starts over.
    lister.Rescan(false);
    // The four entries found again are added to the four already held, without a check for
    // repeats.
    EXPECT_EQ(lister.GetEntryCount(), 8);
    lister.SetPatterns("*.*", false, false);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"A.JPG", "a.avi", "b.jpg", "c.avi", "note.txt"}));
}

TEST(ConfigManager, RecursionSkipsParkingFoldersAndNamesRelativeToTheTop)
{
    TempDir dir;
    // "Old", "junk" and "Disabled" are passed over during recursion, but "disabled" is entered, so
    // the spelling of that name matters down to its case.
    for (const char* name :
         {"a.tool", "Old/x.tool", "junk/x.tool", "Disabled/x.tool", "disabled/y.tool", "Archive/z.tool",
          "Archive/Deep/w.tool", "Archive/a.tool", "a.cfg", "Archive/b.cfg"})
        dir.write(name, "x");
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.str() + "/");
    lister.SetPatterns("*.tool|*.cfg", false, true);
    lister.Rescan(true);
    // The whole tree is walked for one pattern before the next begins, which puts a.cfg behind the
    // deepest tool file. Within a folder its own files come before its subfolders: Archive/z.tool
    // precedes Archive/Deep/w.tool.
    EXPECT_EQ(relativePaths(lister, dir),
              (Texts{"a.tool", "Archive/a.tool", "Archive/z.tool", "Archive/Deep/w.tool", "disabled/y.tool",
                     "a.cfg", "Archive/b.cfg"}));
    // A name is the path below the scanned folder without its extension. The subfolder keeps "a"
    // and "Archive/a" apart, but a.tool and a.cfg both become "a", which the checks below rely on.
    EXPECT_EQ(names(lister),
              (Texts{"a", "Archive/a", "Archive/z", "Archive/Deep/w", "disabled/y", "a", "Archive/b"}));

    // The later of two equal names carries the flag, the earlier does not.
    EXPECT_FALSE(lister.GetEntry(0)->duplicateName);
    EXPECT_TRUE(lister.GetEntry(5)->duplicateName);
    // The lookup compares against the rest of the list instead of reading the flag, so it also
    // reports the earlier entry, whose flag is false.
    EXPECT_TRUE(lister.HasDuplicateName(lister.GetEntry(0)));
    EXPECT_FALSE(lister.HasDuplicateName(lister.GetEntry(1)));
}

TEST(ConfigManager, FoldersOnlyListsParkingFoldersButNeverDotEntries)
{
    TempDir dir;
    for (const char* name : {"Old/x", "Sub/Inner/y", "file"})
        dir.write(name, "x");
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.str());
    // With the first flag set, folders are listed in place of files. "Old" appears although
    // recursion would not enter it, and Sub/Inner is missing because recursion is off.
    lister.SetPatterns("*", true, false);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"Old", "Sub"}));
}

TEST(ConfigManager, SymlinkedFoldersAreNotEnteredSoLoopsEnd)
{
    TempDir dir;
    dir.write("top/a.jpg", "x");
    dir.write("elsewhere/b.jpg", "x");
    // The link target ".." is resolved from top, so the link leads to the parent that holds top
    // again. Following it would yield top/loop/top/loop and so on.
    std::filesystem::create_directory_symlink("..", dir.file("top/loop"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("top/link"));
    // Links to files are still listed. If folder links were entered too, the same picture would
    // also turn up as top/link/b.jpg.
    std::filesystem::create_symlink(dir.file("elsewhere/b.jpg"), dir.file("top/c.jpg"));
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.file("top"));
    lister.SetPatterns("*.jpg", false, true);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"top/a.jpg", "top/c.jpg"}));
}

// Plain entries are taken from the folder's own type information, links and
// the rest are examined: a link lists with its target's kind and time, while
// links to pipes, dangling links and pipes never appear.
TEST(ListFolder, EntryKindsTimesAndTheFileFilter)
{
    TempDir dir;
    const std::string file = dir.write("a.jpg", "x");
    dir.write("sub/b.jpg", "x");
    // Sets access and modification time to second 1000 of Unix time, giving a.jpg a known value to
    // compare with below.
    struct timeval times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    std::filesystem::create_symlink(file, dir.file("link.jpg"));
    std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("linkdir"));
    // This name and the two pipe names match "*.jpg", so their absence from the result comes from
    // what they are and not from the filter.
    std::filesystem::create_symlink(dir.file("gone.jpg"), dir.file("dangling.jpg"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("pipe.jpg"), dir.file("topipe.jpg"));
    dir.write("notes.txt", "x");

    struct Row {
        std::string name;
        bool folder, linkedFolder;
        ZqFileTime time;
    };
    const auto rows = [](const std::vector<ZqFolderItem>& items) {
        std::vector<Row> out;
        for (const ZqFolderItem& i : items)
            out.push_back({i.name, i.isFolder, i.isLinkedFolder, i.lastWriteTime});
        return out;
    };
    // The filter is applied to files alone: "sub" and "linkdir" do not match it and are returned
    // all the same, while notes.txt is dropped.
    const auto jpgOnly = [](const std::string& name) { return ZqWildcardMatch("*.jpg", name); };
    const std::vector<Row> timed = rows(ZqListFolder(dir.str(), true, jpgOnly));
    // Stops the test here on a wrong count, since the loop and the checks below index into the
    // rows.
    ASSERT_EQ(timed.size(), 4u);
    const ZqFileTime t1000 = ZqFileTimeFromTimespec(1000, 0);
    const std::vector<std::tuple<std::string, bool, bool>> expected = {
        {"a.jpg", false, false}, {"link.jpg", false, false}, {"linkdir", true, true}, {"sub", true, false}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(timed[k].name, std::get<0>(expected[k]));
        EXPECT_EQ(timed[k].folder, std::get<1>(expected[k])) << timed[k].name;
        EXPECT_EQ(timed[k].linkedFolder, std::get<2>(expected[k])) << timed[k].name;
    }
    EXPECT_EQ(timed[0].time, t1000);
    EXPECT_EQ(timed[1].time, t1000); // the target's time, so a rewrite through the link is seen
    EXPECT_NE(timed[3].time, 0);

    // Without times and filter: the same kinds, no times, every file.
    const std::vector<Row> plain = rows(ZqListFolder(dir.str(), false));
    std::vector<std::string> names;
    for (const Row& r : plain) {
        names.push_back(r.name);
        EXPECT_EQ(r.time, 0) << r.name;
    }
    EXPECT_EQ(names, (Texts{"a.jpg", "link.jpg", "linkdir", "notes.txt", "sub"}));
}

TEST(ConfigManager, FileItemsMissingFoldersAndLookups)
{
    TempDir dir;
    const std::string file = dir.write("single.cfg", "x");
    dir.write("other/o.cfg", "x");
    ZqConfigEntryManager lister;
    // The three items are a folder that does not exist, a file and a folder. The first adds
    // nothing and does not stop the scan; the second is taken as an entry itself.
    lister.SetDirectories(dir.file("missing") + "|" + file + "|" + dir.file("other"));
    lister.SetPatterns("*.cfg", false, false);
    lister.Rescan(true);
    ASSERT_EQ(lister.GetEntryCount(), 2);
    EXPECT_EQ(lister.GetEntry(0)->GetPath(), file);
    // A file named directly in the directory list gets no write time, even though times are being
    // kept at this point.
    EXPECT_EQ(lister.GetEntry(0)->lastWriteTime, 0);
    EXPECT_EQ(lister.GetEntry(1)->GetName(), "o");

    const ConfigEntry* first = lister.GetEntry(0);
    EXPECT_EQ(lister.FindEntryByPath(file), first);
    // Changes the last letter to give "single.cfG", which shows that lookup by path respects case.
    std::string upper = file;
    upper.back() = 'G';
    EXPECT_EQ(lister.FindEntryByPath(upper), nullptr);
    EXPECT_EQ(lister.FindEntry(first), first);
    // Has the same path as a listed entry but is another object, so FindEntry must go by identity
    // and not by content.
    ConfigEntry stranger(file, "", 0);
    EXPECT_EQ(lister.FindEntry(&stranger), nullptr);
    // The index just past the end yields null and not an error.
    EXPECT_EQ(lister.GetEntry(2), nullptr);

    // Times are kept by default, as the pattern test relies on. Once this is switched off, even a
    // file found by scanning has time 0.
    lister.SetKeepFileTimes(false);
    lister.SetDirectories(dir.file("other"));
    lister.Rescan(true);
    ASSERT_EQ(lister.GetEntryCount(), 1);
    EXPECT_EQ(lister.GetEntry(0)->lastWriteTime, 0);
}

TEST(ConfigManager, ExtensionPointsAreCalled)
{
    // Logs the three hooks into one list, so their relative order can be checked along with their
    // arguments.
    struct Recording : ZqConfigEntryManager {
        std::vector<std::string> events;
        void BeforeAddFile(const std::string& path) override { events.push_back("add " + path); }
        void OnScanDirectory(const std::string& folder) override { events.push_back("scan " + folder); }
        bool ShouldScanSubdirectory(const std::string& folder) override
        {
            events.push_back("ask " + folder);
            // Answering false keeps the folder closed: "skip" is asked about, but neither a scan
            // nor an add event follows for it.
            return folder.find("skip") == std::string::npos;
        }
    };
    TempDir dir;
    for (const char* name : {"keep/a.x", "skip/b.x"})
        dir.write(name, "");
    Recording lister;
    lister.SetDirectories(dir.str());
    lister.SetPatterns("*.x", false, true);
    lister.Rescan(true);
    const std::string top = dir.str();
    // The question about a subfolder comes before its scan event, and keep is finished before skip
    // is asked about.
    EXPECT_EQ(lister.events, (Texts{"scan " + top, "ask " + top + "/keep", "scan " + top + "/keep",
                                    "add " + top + "/keep/a.x", "ask " + top + "/skip"}));
}

TEST(WildcardMatch, Patterns)
{
    // The pattern has to cover the whole name, so "*.jpg" rejects "a.jpg.txt". A "?" takes exactly
    // one character, which is why "clip1.avi" fails against two of them. "*.*" also accepts a name
    // without a dot. For "aXbYbZc" the second star has to stretch over "YbZ" to reach the final c.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.jpg", "a.JPG", true},
        {"*.jpg", "a.jpeg", false},
        {"*.*", "README", true},
        {"*", ".hidden", true},
        {"clip??.avi", "clip01.AVI", true},
        {"clip??.avi", "clip1.avi", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "", true},
        {"*.tar.gz", "x.tar.gz", true},
        {"*.jpg", "jpg", false},
        {"*.jpg", ".JPG", true},
        {"*.jpg", "a.jpg.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZqWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
