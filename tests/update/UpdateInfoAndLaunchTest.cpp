#include "FakeUpdateUi.h"
#include "OrvantaVersion.h"
#include "ScopedEnv.h"
#include "foundation/Zqutils_win.h"
#include "tests/support/TempDir.h"
#include "update/Zqutils_kvu.h"

#include <gtest/gtest.h>

#include <filesystem>

using orvanta::test::FakeUpdateUi;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
namespace fs = std::filesystem;

namespace {

struct TagCase {
    const char* label;
    std::string content;
    bool result;
    std::string webPage, version, remote;
};

TEST(UpdateInfoFile, TagRules)
{
    const std::string longLine = std::string(1020, 'x') + "<Version>9</Version>\n";
    const TagCase cases[] = {
        {"three entries, CR LF",
         "<WebPage>https://w/</WebPage>\r\n<Version>1.2</Version>\r\n"
         "<VersionFileRemote>https://v/f.txt</VersionFileRemote>\r\n",
         true, "https://w/", "1.2", "https://v/f.txt"},
        {"later line wins", "<Version>1</Version>\n<Version>2</Version>\n", false, "", "2", ""},
        {"closing tag first", "</Version> <Version>3\n", false, "", "", ""},
        {"two entries on a line", "<WebPage>w</WebPage><Version>4</Version>\n", true, "w", "4", ""},
        {"text around, verbatim", "a <Version> 1.5 </Version> b\n", false, "", " 1.5 ", ""},
        {"empty web page counts", "<WebPage></WebPage>\n", true, "", "", ""},
        {"tags are case-sensitive", "<webpage>w</webpage>\n<VERSION>1</VERSION>\n", false, "", "", ""},
        {"last line without line end", "<Version>1</Version>\n<WebPage>w</WebPage>", true, "w", "1", ""},
        {"tag split by a 1023-byte piece", longLine, false, "", "", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("u.kvupdate", c.content);
        std::string web = "old", version = "old", remote = "old";
        EXPECT_EQ(ZQ_ParseUpdateInfoFile(path, web, version, remote), c.result);
        EXPECT_EQ(web, c.webPage);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(remote, c.remote);
    }
    std::string web = "old", version, remote;
    EXPECT_FALSE(ZQ_ParseUpdateInfoFile(dir.file("missing.kvupdate"), web, version, remote));
    EXPECT_EQ(web, "");
}

TEST(UpdateInfoFile, FirstFileBySortedNameSkippingFolders)
{
    TempDir dir;
    fs::create_directory(dir.path() / "0.kvupdate");
    dir.write("b.kvupdate", "<WebPage>b</WebPage>\n");
    dir.write("a.KVUPDATE", "<WebPage>a</WebPage>\n");
    dir.write("c.txt", "<WebPage>c</WebPage>\n");
    std::string web, version, remote;
    EXPECT_TRUE(ZQ_ReadUpdateInfoInFolder(dir.str(), web, version, remote));
    EXPECT_EQ(web, "a");

    TempDir empty;
    fs::create_directory(empty.path() / "only.kvupdate");
    web = "kept";
    EXPECT_EQ(ZQ_FindUpdateInfoFile(empty.str()), "");
    EXPECT_FALSE(ZQ_ReadUpdateInfoInFolder(empty.str(), web, version, remote));
    EXPECT_EQ(web, "kept");
}

class RedirectFile : public ::testing::Test {
protected:
    std::string redirectPath(const std::string& name) const
    {
        return data.str() + "/Kelvane/RaRozazoz/RedirectFiles/" + name + ".kvupdateredirect";
    }
    TempDir data;
    ScopedEnv dataEnv{"XDG_DATA_HOME", data.str()};
};

TEST_F(RedirectFile, WritesTheFolderWithoutSlashOrLineEnd)
{
    ASSERT_TRUE(ZQ_WriteUpdaterRedirectFile("Orvanta", "/opt/orvanta/"));
    EXPECT_EQ(TempDir::read(redirectPath("Orvanta")), "/opt/orvanta");
    ASSERT_TRUE(ZQ_WriteUpdaterRedirectFile("Orvanta", "/srv/other"));
    EXPECT_EQ(TempDir::read(redirectPath("Orvanta")), "/srv/other");
    ASSERT_TRUE(ZQ_WriteUpdaterRedirectFile("", "/x/"));
    EXPECT_EQ(TempDir::read(redirectPath("")), "/x");
}

TEST_F(RedirectFile, ReplacesAPlantedSymlinkWithoutFollowingIt)
{
    TempDir elsewhere;
    const std::string victim = elsewhere.write("victim.txt", "keep me");
    fs::create_directories(fs::path(redirectPath("Orvanta")).parent_path());
    fs::create_symlink(victim, redirectPath("Orvanta"));
    ASSERT_TRUE(ZQ_WriteUpdaterRedirectFile("Orvanta", "/opt/orvanta/"));
    EXPECT_FALSE(fs::is_symlink(redirectPath("Orvanta")));
    EXPECT_EQ(TempDir::read(redirectPath("Orvanta")), "/opt/orvanta");
    EXPECT_EQ(TempDir::read(victim), "keep me");
}

TEST_F(RedirectFile, FailsWhenTheFolderCannotBeMade)
{
    data.write("Kelvane", "a file where the folder should be");
    EXPECT_FALSE(ZQ_WriteUpdaterRedirectFile("Orvanta", "/opt/orvanta/"));
}

// Temporary folders stand for the hint, the install location and the program folder.
class UpdaterSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment.ui = &ui;
        environment.startProcess = [this](const std::string& exe, const std::vector<std::string>& arguments,
                                          const std::string& folder) {
            started.push_back({exe, arguments, folder});
            return startResult;
        };
    }
    void setInstallLocation(const std::string& folder)
    {
        registry.write("registry.ini",
                       "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RaRozazoz_is1]\n"
                       "InstallLocation=" +
                           folder + "\n");
    }
    static std::string tool(const TempDir& dir, const std::string& name, bool executable = true)
    {
        const std::string path = dir.write(name, "#!/bin/sh\n");
        fs::permissions(path,
                        executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }

    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::string folder;
    };
    TempDir registry, hint, install, program;
    ScopedEnv registryEnv{"ORVANTA_REGISTRY_FILE", registry.file("registry.ini")};
    FakeUpdateUi ui;
    ZqUpdateEnvironment environment;
    std::vector<Start> started;
    bool startResult = true;
};

TEST_F(UpdaterSearch, OrderOfPlacesAndNames)
{
    EXPECT_EQ(ZQ_FindUpdaterExe(program.str(), ""), "");

    const std::string inProgram = tool(program, "RuDezedize.exe");
    EXPECT_EQ(ZQ_FindUpdaterExe(program.str(), ""), program.str() + "/RuDezedize.exe");
    EXPECT_TRUE(fs::equivalent(ZQ_FindUpdaterExe(program.str() + "/", ""), inProgram));

    // The second name in the install location loses to the first name in the program folder.
    tool(install, "rarozazoz.exe");
    setInstallLocation(install.str() + "/");
    EXPECT_EQ(ZQ_FindUpdaterExe(program.str(), ""), program.str() + "/RuDezedize.exe");

    // The same name in both places: the install location wins.
    const std::string inInstall = tool(install, "RuDezedize.exe");
    EXPECT_EQ(ZQ_FindUpdaterExe(program.str(), ""), inInstall);

    // The hint comes first, as a folder or as the file itself.
    const std::string inHint = tool(hint, "RuDezedize.exe");
    EXPECT_EQ(ZQ_FindUpdaterExe(program.str(), hint.str()), hint.str() + "/RuDezedize.exe");
    EXPECT_EQ(ZQ_FindUpdaterExe(program.str(), inHint), inHint);
    const std::string otherInHint = tool(hint, "rarozazoz.exe");
    EXPECT_EQ(ZQ_LocateUpdaterFile(program.str(), otherInHint, "RuDezedize.exe"), otherInHint);
}

TEST_F(UpdaterSearch, StartsTheToolWithAnArgumentVector)
{
    const std::string exe = tool(program, "rarozazoz.exe");
    EXPECT_TRUE(ZQ_LaunchUpdateCheck("Orvanta", nullptr, program.str() + "/", "",
                                     "-show -dontofferkvupdaterpage", "a", false, environment));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(fs::equivalent(started[0].program, exe));
    const std::vector<std::string> expected{"-show", "-dontofferkvupdaterpage", "-check", "-closexits",
                                            "-scandir=" + program.str()};
    EXPECT_EQ(started[0].arguments, expected);
    EXPECT_EQ(started[0].folder, program.str());
    EXPECT_TRUE(ui.nothingShown());

    started.clear();
    EXPECT_TRUE(ZQ_LaunchUpdateCheck("Orvanta", nullptr, program.str(), "", "", "a", false, environment));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments,
              (std::vector<std::string>{"-check", "-closexits", "-scandir=" + program.str()}));
}

TEST_F(UpdaterSearch, ScanFolderShortcuts)
{
    const std::string exe = tool(hint, "RuDezedize.exe");
    const std::string programFolder = ZQ_GetProgramFolder(nullptr);
    const struct {
        std::string given, expected;
    } cases[] = {{"", programFolder},
                 {".", programFolder},
                 {"./", programFolder},
                 {"..", ZQ_GetParentFolder(programFolder)},
                 {"/", "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        started.clear();
        ZQ_LaunchUpdateCheck("Orvanta", nullptr, c.given, exe, "", "a", false, environment);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].folder, c.expected);
        EXPECT_EQ(started[0].arguments.back(), "-scandir=" + c.expected);
    }
}

TEST_F(UpdaterSearch, BuiltInCheckRunsInsteadOfTheTool)
{
    // Force flag; a tool file that is not executable; a tool that does not start.
    tool(program, "RuDezedize.exe");
    EXPECT_FALSE(ZQ_LaunchUpdateCheck("Orvanta", nullptr, program.str(), "", "", "a", true, environment));
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].title, "Update Check for: Orvanta");
    EXPECT_EQ(ui.dialogs[0].message, "Could not determine web page to check.");

    tool(hint, "RuDezedize.exe", false);
    EXPECT_FALSE(ZQ_LaunchUpdateCheck("Orvanta", nullptr, program.str(), hint.str(), "", "My Title", false,
                                      environment));
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[1].title, "My Title");

    startResult = false;
    EXPECT_FALSE(ZQ_LaunchUpdateCheck("", nullptr, program.str(), "", "", "a", false, environment));
    EXPECT_EQ(started.size(), 1u);
    ASSERT_EQ(ui.dialogs.size(), 3u);
    EXPECT_EQ(ui.dialogs[2].title, "Update Check");
}

} // namespace

namespace {

TEST(UpdateInfoFile, ShippedFileCarriesTheProgramVersion)
{
    std::string web, version, remote;
    ASSERT_TRUE(ZQ_ReadUpdateInfoInFolder(ORVANTA_TEST_PROGRAM_DIR, web, version, remote));
    EXPECT_EQ(version, ORVANTA_VERSION_TEXT);
    EXPECT_EQ(web, ORVANTA_WEB_PAGE);
    EXPECT_EQ(remote.rfind("https://", 0), 0u);
}

} // namespace
