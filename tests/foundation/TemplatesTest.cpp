/*
 * Tests how folder and name templates become real file paths: resolving the folder, filling in
 * identifier, number and date tokens, creating missing folders and finding a name that isn't
 * taken. The Templates fixture fixes the clock and collects error reports in a list, so that dates
 * in names are predictable and failures can be checked. Most tests go through its build helper,
 * which leaves the configuration, current and top folders empty. Files are created between calls
 * to make names count as taken.
 */
#include "foundation/ZqTemplates.h"

#include "foundation/ZqClock.h"
#include "foundation/ZqErrorReport.h"
#include "tests/foundation/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
using orvanta::test::utcTime;

namespace {

class Templates : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("TZ", "UTC");
        // With TZ set to UTC, date fields give 2015, 03 and 05 in every test of this fixture.
        ZQ_SetCurrentTimeSource([] { return utcTime(2015, 3, 5, 14, 7, 9); });
        ZQ_SetErrorReporter([this](const std::string& text, const std::string& caption) {
            reports.push_back(caption + ": " + text);
        });
    }
    // The reporter holds a pointer to this fixture and must be removed before the fixture is
    // destroyed, or a later report would write into a dead object.
    void TearDown() override
    {
        ZQ_SetCurrentTimeSource({});
        ZQ_SetErrorReporter({});
    }
    std::string build(const std::string& folder, const std::string& name, const std::string& id, int num,
                      bool findUnused = false, bool prefix = true, const std::string& ext = "")
    {
        return ZQ_BuildFileNameFromTemplate("", "", "", folder, ext, name, id, num, findUnused, prefix, true);
    }

    TempDir tmp;
    ScopedEnv env;
    std::vector<std::string> reports;
};

TEST_F(Templates, ResolveFolderPathTable)
{
    // An empty path takes the default name, and a relative one is joined to the base folder. With
    // no top folder given, %TOPDIR% stays as text and is therefore treated as relative.
    // Backslashes count as slashes, and ".." can't climb above the root, so "../../../x" from
    // "/A/B" gives "/x".
    const struct {
        std::string path, def, base, top, out;
    } cases[] = {
        {"", "MediaFiles", "/cfg/", "", "/cfg/MediaFiles"},
        {"%TOPDIR%/Rec", "", "/b", "/top", "/top/Rec"},
        {"%TOPDIR%/Rec", "", "/b", "", "/b/%TOPDIR%/Rec"},
        {"%CONFIGDIR%Sub", "", "/b", "", "/cfg/Sub"},
        {"%CURDIR%/x", "", "/b", "", "/cur/x"},
        {"../Videos", "", "/A/B", "", "/A/Videos"},
        {"..\\Videos", "", "/A/B", "", "/A/Videos"},
        {"./X", "", "/A/B", "", "/A/B/X"},
        {"../../../x", "", "/A/B", "", "/x"},
        {"..", "", "/A", "", "/"},
        {"x/", "", "C/A/B", "", "C/A/B/x"},
        {"/abs/path/", "", "/b", "", "/abs/path/"},
        {"\\abs", "", "/b", "", "/abs"},
        {"rel", "", "", "", "rel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ZQ_ResolveFolderPath(c.path, c.def, c.base, "/cfg/", "/cur", c.top, false), c.out);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(Templates, ResolveCreatesTodaysFolderAndReportsFailure)
{
    // The last argument asks for the folder to be created. The date fields are expanded for the
    // folder on disk, while the returned text still holds them.
    const std::string out = ZQ_ResolveFolderPath("%Y/%m %B", "", tmp.str(), "", "", "", true);
    EXPECT_EQ(out, tmp.str() + "/%Y/%m %B");
    EXPECT_TRUE(fs::is_directory(tmp.str() + "/2015/03 March"));
    EXPECT_TRUE(reports.empty());

    // A plain file in the place of a parent folder makes the creation fail. The path is returned
    // all the same, and the failure shows only in the report.
    const std::string file = tmp.write("plain", "x");
    EXPECT_EQ(ZQ_ResolveFolderPath(file + "/sub", "", "", "", "", "", true), file + "/sub");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Error: Error creating non-existing directory: '" + file + "/sub'.");
}

TEST_F(Templates, WorkedExampleWithFixedClock)
{
    const std::string rec = tmp.str() + "/Recordings";
    // Backslashes split this into the folders 2015, "03 March" and 05, and the name becomes "Bob_"
    // plus "2 07 09 PM". The number 12 doesn't appear because there is no %num%. Once that file
    // exists, the next call adds 001 before the extension.
    const std::string name = "%Y\\%m %B\\%d\\%IDENTIFIER_%%l %M %S %p";
    const std::string dir = rec + "/2015/03 March/05/";
    const std::string first =
        ZQ_BuildFileNameFromTemplate("/cfg", "/cur", "/top", rec, "avi", name, "Bob", 12, true, true, true);
    EXPECT_EQ(first, dir + "Bob_2 07 09 PM.avi");
    EXPECT_TRUE(fs::is_directory(dir));
    tmp.write("Recordings/2015/03 March/05/Bob_2 07 09 PM.avi", "");
    EXPECT_EQ(
        ZQ_BuildFileNameFromTemplate("/cfg", "/cur", "/top", rec, "avi", name, "Bob", 12, true, true, true),
        dir + "Bob_2 07 09 PM001.avi");
}

TEST_F(Templates, IdentifierAndNumberTokens)
{
    const std::string d = tmp.str() + "/";
    // Numbers are padded to four digits and longer ones are kept whole. The underscores inside an
    // identifier token appear only when there is an identifier. With prefix set, a template that
    // doesn't mention the identifier gets it in front, so "%num%" gives "Bob_0007". Date fields
    // inside an identifier stay as text.
    const struct {
        std::string name, id;
        int num;
        bool prefix;
        std::string out;
    } cases[] = {
        {"%IDENTIFIER_%%num%", "", 7, true, "0007"},
        {"%IDENTIFIER_%%num%", "Bob", 7, true, "Bob_0007"},
        {"%num%", "Bob", 7, true, "Bob_0007"},
        {"%num%", "Bob", 7, false, "0007"},
        {"", "Bob", 7, true, "Bob"},
        {"%_IDENTIFIER_%x%_IDENTIFIER%", "Bob", 7, true, "_Bob_x_Bob"},
        {"%IDENTIFIER%", "a?b|c", 7, true, "a_b_c"},
        {"%IDENTIFIER%_img%num%", "", 12345, true, "_img12345"},
        {"sub\\\\deeper\\n%num%", "", 3, true, "sub/deeper/n0003"},
        // The identifier is always one name inside the folder, never a path.
        {"%IDENTIFIER_%%num%", "../../../escaped/Bob", 7, true, ".._.._.._escaped_Bob_0007"},
        {"%IDENTIFIER%", "/etc/cron.d/x", 7, true, "_etc_cron.d_x"},
        {"%num%", "..\\up", 7, true, ".._up_0007"},
        {"%IDENTIFIER%/n", "..", 7, true, "__/n"},
        {"%IDENTIFIER%", "%Y%%m", 7, true, "%Y%%m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.id);
        EXPECT_EQ(build(tmp.str(), c.name, c.id, c.num, false, c.prefix), d + c.out);
    }
    EXPECT_TRUE(fs::is_directory(d + "sub/deeper"));
    EXPECT_FALSE(fs::exists(tmp.path().parent_path().parent_path() / "escaped"));
}

// Characters such as "[", "=" and "%" are kept in folders that already exist but not in the new
// name, where "x=1" becomes "x_1". "100%Done" is the hard case: read as a template, its %D would
// turn into a date with slashes and create stray folders.
TEST_F(Templates, RealFoldersKeepTheirNames)
{
    const std::string d = tmp.str() + "/";
    fs::create_directories(d + "Media [2024]/Recordings");
    fs::create_directories(d + "take=2");
    fs::create_directories(d + "100%Done");
    EXPECT_EQ(build(d + "Media [2024]/Recordings", "%IDENTIFIER_%%num%", "Bob", 7),
              d + "Media [2024]/Recordings/Bob_0007");
    EXPECT_EQ(build(d + "take=2", "x=1", "", 1), d + "take=2/x_1");
    EXPECT_EQ(build(d + "100%Done", "%Y/x", "", 1), d + "100%Done/2015/x");
    EXPECT_EQ(build(d + "Media [2024]/%Y", "n", "", 1), d + "Media [2024]/2015/n");
    // A real folder put in for a token is taken as it is too.
    EXPECT_EQ(ZQ_BuildFileNameFromTemplate("", d + "100%Done", "", "%CURDIR%/%m", "jpg", "n[1]", "", -1,
                                           false, false, true),
              d + "100%Done/03/n_1_.jpg");
    EXPECT_EQ(std::distance(fs::directory_iterator(d + "100%Done"), {}), 2); // 2015 and 03, nothing stray
    // The three folders created above, and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(d), {}), 3);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Templates, UnusedNumberSearchAndAbsoluteNameTemplate)
{
    const std::string d = tmp.str() + "/";
    // With -1 there is no number to fill in, so the plain name is tried first, without the
    // trailing underscore. Only when it is taken does the search go on to _001 and _002.
    EXPECT_EQ(build(tmp.str(), "%IDENTIFIER_%%num%", "Bob", -1, true, true, "avi"), d + "Bob.avi");
    tmp.write("Bob.avi", "");
    EXPECT_EQ(build(tmp.str(), "%IDENTIFIER_%%num%", "Bob", -1, true, true, "avi"), d + "Bob_001.avi");
    tmp.write("Bob_001.avi", "");
    EXPECT_EQ(build(tmp.str(), "%IDENTIFIER_%%num%", "Bob", -1, true, true, "avi"), d + "Bob_002.avi");

    // A name template holding an absolute folder replaces the folder template.
    EXPECT_EQ(build(d + "ignored", d + "abs/%Y/n", "", -1, false, false, "jpg"), d + "abs/2015/n.jpg");
    EXPECT_TRUE(fs::is_directory(d + "abs/2015"));
    // The folder template that was replaced isn't created either.
    EXPECT_FALSE(fs::exists(d + "ignored"));
}

// The plain name and the numbers 001 to 998 are taken, and no further number is tried. Callers
// must therefore expect empty text and not use it as a path.
TEST_F(Templates, AllNumberedNamesTakenGivesEmptyText)
{
    tmp.write("n.jpg", "");
    for (int i = 1; i <= 998; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "n_%03d.jpg", i);
        tmp.write(name, "");
    }
    EXPECT_EQ(ZQ_ReplaceNumToken(tmp.str() + "/n__NUM_", ".jpg"), "");
    EXPECT_EQ(build(tmp.str(), "n_%num%", "", -1, true, false, "jpg"), "");
}

TEST_F(Templates, ReservedNameIsCreatedExclusively)
{
    // The last argument makes the call create the empty file itself, so a second call with the
    // same arguments finds the name taken and moves on to snap001.jpg.
    const std::string a =
        ZQ_BuildFileNameFromTemplate("", "", "", tmp.str(), "jpg", "snap", "", -1, true, false, false, true);
    EXPECT_EQ(a, tmp.str() + "/snap.jpg");
    EXPECT_TRUE(fs::exists(a));
    const std::string b =
        ZQ_BuildFileNameFromTemplate("", "", "", tmp.str(), "jpg", "snap", "", -1, true, false, false, true);
    EXPECT_EQ(b, tmp.str() + "/snap001.jpg");
    // A dangling link counts as taken: writing through it would land elsewhere.
    fs::create_symlink(tmp.str() + "/elsewhere", tmp.str() + "/snap002.jpg");
    // Following the link would report that nothing exists there, so the link itself has to be what
    // counts.
    EXPECT_EQ(ZQ_ReplaceNumToken(tmp.str() + "/snap", ".jpg", true), tmp.str() + "/snap003.jpg");
}

// A free name comes back unchanged. Otherwise three digits go before the extension, or at the end
// when there is none.
TEST_F(Templates, FindUnusedNumberedFileName)
{
    tmp.write("a.txt", "");
    tmp.write("plain", "");
    EXPECT_EQ(ZQ_FindUnusedNumberedFileName(tmp.str() + "/a.txt"), tmp.str() + "/a001.txt");
    EXPECT_EQ(ZQ_FindUnusedNumberedFileName(tmp.str() + "/b.txt"), tmp.str() + "/b.txt");
    EXPECT_EQ(ZQ_FindUnusedNumberedFileName(tmp.str() + "/plain"), tmp.str() + "/plain001");
}

} // namespace
