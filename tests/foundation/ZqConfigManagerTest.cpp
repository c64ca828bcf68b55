#include "foundation/ZqConfigManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using orvanta::test::TempDir;

namespace {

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
    lister.SetDirectories("/media/|\\media| /media/Sub/ ||/Media");
    EXPECT_EQ(lister.GetDirectories(), "/media|/media/Sub|/Media");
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
    lister.SetPatterns("*.jpg| |*.avi|", false, false);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"A.JPG", "b.jpg", "a.avi", "c.avi"}));
    EXPECT_NE(lister.GetEntry(0)->lastWriteTime, 0);

    lister.SortEntriesByPath();
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"A.JPG", "a.avi", "b.jpg", "c.avi"}));

    // A rescan without clearing adds behind; with clearing it starts over.
    lister.Rescan(false);
    EXPECT_EQ(lister.GetEntryCount(), 8);
    lister.SetPatterns("*.*", false, false);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"A.JPG", "a.avi", "b.jpg", "c.avi", "note.txt"}));
}

TEST(ConfigManager, RecursionSkipsParkingFoldersAndNamesRelativeToTheTop)
{
    TempDir dir;
    for (const char* name :
         {"a.tool", "Old/x.tool", "junk/x.tool", "Disabled/x.tool", "disabled/y.tool", "Archive/z.tool",
          "Archive/Deep/w.tool", "Archive/a.tool", "a.cfg", "Archive/b.cfg"})
        dir.write(name, "x");
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.str() + "/");
    lister.SetPatterns("*.tool|*.cfg", false, true);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir),
              (Texts{"a.tool", "Archive/a.tool", "Archive/z.tool", "Archive/Deep/w.tool", "disabled/y.tool",
                     "a.cfg", "Archive/b.cfg"}));
    EXPECT_EQ(names(lister),
              (Texts{"a", "Archive/a", "Archive/z", "Archive/Deep/w", "disabled/y", "a", "Archive/b"}));

    // The later of two equal names carries the flag, the earlier does not.
    EXPECT_FALSE(lister.GetEntry(0)->duplicateName);
    EXPECT_TRUE(lister.GetEntry(5)->duplicateName);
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
    lister.SetPatterns("*", true, false);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"Old", "Sub"}));
}

TEST(ConfigManager, SymlinkedFoldersAreNotEnteredSoLoopsEnd)
{
    TempDir dir;
    dir.write("top/a.jpg", "x");
    dir.write("elsewhere/b.jpg", "x");
    std::filesystem::create_directory_symlink("..", dir.file("top/loop"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("top/link"));
    std::filesystem::create_symlink(dir.file("elsewhere/b.jpg"), dir.file("top/c.jpg"));
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.file("top"));
    lister.SetPatterns("*.jpg", false, true);
    lister.Rescan(true);
    EXPECT_EQ(relativePaths(lister, dir), (Texts{"top/a.jpg", "top/c.jpg"}));
}

TEST(ConfigManager, FileItemsMissingFoldersAndLookups)
{
    TempDir dir;
    const std::string file = dir.write("single.cfg", "x");
    dir.write("other/o.cfg", "x");
    ZqConfigEntryManager lister;
    lister.SetDirectories(dir.file("missing") + "|" + file + "|" + dir.file("other"));
    lister.SetPatterns("*.cfg", false, false);
    lister.Rescan(true);
    ASSERT_EQ(lister.GetEntryCount(), 2);
    EXPECT_EQ(lister.GetEntry(0)->GetPath(), file);
    EXPECT_EQ(lister.GetEntry(0)->lastWriteTime, 0);
    EXPECT_EQ(lister.GetEntry(1)->GetName(), "o");

    const ConfigEntry* first = lister.GetEntry(0);
    EXPECT_EQ(lister.FindEntryByPath(file), first);
    std::string upper = file;
    upper.back() = 'G';
    EXPECT_EQ(lister.FindEntryByPath(upper), nullptr);
    EXPECT_EQ(lister.FindEntry(first), first);
    ConfigEntry stranger(file, "", 0);
    EXPECT_EQ(lister.FindEntry(&stranger), nullptr);
    EXPECT_EQ(lister.GetEntry(2), nullptr);

    lister.SetKeepFileTimes(false);
    lister.SetDirectories(dir.file("other"));
    lister.Rescan(true);
    ASSERT_EQ(lister.GetEntryCount(), 1);
    EXPECT_EQ(lister.GetEntry(0)->lastWriteTime, 0);
}

TEST(ConfigManager, ExtensionPointsAreCalled)
{
    struct Recording : ZqConfigEntryManager {
        std::vector<std::string> events;
        void BeforeAddFile(const std::string& path) override { events.push_back("add " + path); }
        void OnScanDirectory(const std::string& folder) override { events.push_back("scan " + folder); }
        bool ShouldScanSubdirectory(const std::string& folder) override
        {
            events.push_back("ask " + folder);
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
    EXPECT_EQ(lister.events, (Texts{"scan " + top, "ask " + top + "/keep", "scan " + top + "/keep",
                                    "add " + top + "/keep/a.x", "ask " + top + "/skip"}));
}

TEST(WildcardMatch, Patterns)
{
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZqWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
