/*
 * Exercises how the program settles on its configuration folder and fills it with shipped files.
 * ZQ_GetConfigDirectory reads ConfigDir.ini, or ConfigDir_Default.ini when the first is missing,
 * and falls back to a per-user folder under the documents folder. The fixture moves HOME and the
 * XDG settings into a temporary tree, so the expected paths are known. Later tests cover the steps
 * this builds on: the write probe, folder creation, the key reader, and copying that neither
 * overwrites the user's files nor goes through links.
 */
#include "foundation/ZqConfigDir.h"

#include "foundation/ZqFileCopy.h"
#include "tests/foundation/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;

namespace {

// Sets up a home with its own user-dirs.dirs, so that the documents folder is home/Docs, and a
// separate program folder. prog and perUser end in a slash because the returned folders do too.
class ConfigDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = tmp.str() + "/home";
        prog = tmp.str() + "/prog/";
        fs::create_directories(prog);
        tmp.write("home/.cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", home + "/.cfg");
        perUser = home + "/Docs/Kelvane/Orvanta/";
    }
    // An empty probe undoes the replacement made by a test, whose lambda refers to locals that are
    // gone by now.
    void TearDown() override { ZQ_SetFolderWritableProbe({}); }

    TempDir tmp;
    ScopedEnv env;
    std::string home, prog, perUser;
};

TEST_F(ConfigDir, DecisionTable)
{
    struct Case {
        const char* name;
        // An empty optional means that the file is not written at all, which differs from a file
        // without the wanted key.
        std::optional<std::string> configDir, configDirDefault;
        std::string expectedFolder;
        bool expectedPortable;
    };
    const std::string t = tmp.str();
    // PORTABLE counts as set for each value here except "false" in any case, even for 0 or
    // nothing. "CONFIGDIR=.\Settings" becomes prog + "Settings/": the dot stands for the program
    // folder, backslashes turn into slashes and a closing slash is added. CONFIGDIR=. gives the
    // program folder too, but without the portable flag. An existing ConfigDir.ini hides the
    // default file even when it holds no known key.
    const Case cases[] = {
        {"no file", {}, {}, perUser, false},
        {"portable empty value", "PORTABLE=\r\n", {}, prog, true},
        {"portable 0", "PORTABLE=0\n", {}, prog, true},
        {"portable False", "PORTABLE = False\n", {}, prog, true},
        {"portable word alone", "PORTABLE\n", {}, prog, true},
        {"portable false", "PORTABLE=false\n", {}, perUser, false},
        {"portable FALSE", "PORTABLE=FALSE\n", {}, perUser, false},
        {"last line without line end", "// c\nPORTABLE=true", {}, prog, true},
        {"dot", "CONFIGDIR=.\n", {}, prog, false},
        {"dot backslash", "CONFIGDIR=.\\Settings\n", {}, prog + "Settings/", false},
        {"exedir", "CONFIGDIR=%EXEDIR%Settings\n", {}, prog + "Settings/", false},
        {"appdata", "CONFIGDIR=%APPDATA%\\Sub\n", {}, home + "/.cfg/Sub/", false},
        {"empty value", "CONFIGDIR=\n", {}, perUser, false},
        {"comment", "//CONFIGDIR=" + t + "/c\n", {}, perUser, false},
        {"indented comment is a key", "  //CONFIGDIR=" + t + "/c\n", {}, perUser, false},
        {"first line wins", "CONFIGDIR=" + t + "/one\nCONFIGDIR=" + t + "/two\n", {}, t + "/one/", false},
        {"accented letter", "CONFIGDIR=" + t + "/Ordner\xe9\n", {}, t + "/Ordner\xc3\xa9/", false},
        {"portable wins over configdir", "PORTABLE=1\nCONFIGDIR=" + t + "/x\n", {}, t + "/x/", true},
        {"default file when ini missing", {}, "PORTABLE=1\n", prog, true},
        {"ini without keys hides default", "OTHER=1\n", "PORTABLE=1\n", perUser, false},
        {"folder below a regular file", "CONFIGDIR=" + t + "/prog/ConfigDir.ini/sub\n", {}, perUser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go before each row, or one written for an earlier row would still decide the
        // result.
        fs::remove(prog + "ConfigDir.ini");
        fs::remove(prog + "ConfigDir_Default.ini");
        if (c.configDir)
            tmp.write("prog/ConfigDir.ini", *c.configDir);
        if (c.configDirDefault)
            tmp.write("prog/ConfigDir_Default.ini", *c.configDirDefault);
        std::string folder;
        // Starts as the opposite of what is expected, so the row passes only if the call sets it.
        bool portable = !c.expectedPortable;
        // The subfolder is given with a backslash here and with a slash in the next test; both
        // lead to the same per-user folder.
        EXPECT_TRUE(ZQ_GetConfigDirectory(prog, folder, true, "Kelvane\\Orvanta", portable));
        EXPECT_EQ(folder, c.expectedFolder);
        EXPECT_EQ(portable, c.expectedPortable);
        EXPECT_TRUE(fs::is_directory(folder));
    }
}

TEST_F(ConfigDir, UnwritableFolderFallsBackToPerUserFolderUncreated)
{
    tmp.write("prog/ConfigDir.ini", "PORTABLE=yes\n");
    std::vector<std::string> probed;
    // The replaced probe refuses each folder and notes the order in which they are tried.
    ZQ_SetFolderWritableProbe([&](const std::string& f) {
        probed.push_back(f);
        return false;
    });
    std::string folder;
    bool portable = false;
    // With no writable folder the call returns false but still names the per-user folder. The
    // portable flag keeps what the file said, and the folder is not created.
    EXPECT_FALSE(ZQ_GetConfigDirectory(prog, folder, true, "Kelvane/Orvanta", portable));
    EXPECT_EQ(folder, perUser);
    EXPECT_TRUE(portable);
    EXPECT_EQ(probed, (std::vector<std::string>{prog, perUser}));
    EXPECT_FALSE(fs::exists(perUser));
}

TEST_F(ConfigDir, WriteProbeLeavesNothingAndFailsBelowAFile)
{
    const std::string folder = tmp.str() + "/w/";
    fs::create_directories(folder);
    // Probing must clean up after itself: the folder is empty again afterwards.
    EXPECT_TRUE(ZQ_IsFolderWritable(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    // A link planted under the old fixed probe name is never written through.
    fs::create_symlink(tmp.str() + "/victim", folder + "testing_configdir_writability.dat");
    EXPECT_TRUE(ZQ_IsFolderWritable(folder));
    EXPECT_FALSE(fs::exists(tmp.str() + "/victim"));
    const std::string file = tmp.write("plain", "x");
    // The path treats a regular file as a folder, so nothing can be created below it.
    EXPECT_FALSE(ZQ_IsFolderWritable(file + "/"));
}

TEST_F(ConfigDir, CreateDirectoryPath)
{
    EXPECT_TRUE(ZQ_CreateDirectoryPath(tmp.str() + "/a/b/c/"));
    EXPECT_TRUE(fs::is_directory(tmp.str() + "/a/b/c"));
    // Doubled slashes and parts that already exist are accepted.
    EXPECT_TRUE(ZQ_CreateDirectoryPath(tmp.str() + "//a//b"));
    // The blank at the end of a folder name belongs to the name and must not be trimmed.
    EXPECT_TRUE(ZQ_CreateDirectoryPath(tmp.str() + "/blank /x"));
    EXPECT_TRUE(fs::is_directory(tmp.str() + "/blank /x"));
    const std::string file = tmp.write("f", "x");
    EXPECT_FALSE(ZQ_CreateDirectoryPath(file + "/sub"));
}

TEST_F(ConfigDir, ReadKeyValueFileEdges)
{
    std::string value = "old";
    // A missing file also clears the value, so the caller does not go on with the old one.
    EXPECT_FALSE(ZQ_ReadKeyValueFile(tmp.str() + "/missing.ini", "K", value));
    EXPECT_EQ(value, "");
    // Covers several rules at once: the line splits at its first equals sign, blanks around key
    // and value go but quotes stay, the first K wins over the second, and keys differ by case. The
    // last line has no line end and is still read.
    const std::string f = tmp.write("kv.ini", "a=1\r\nK = \"x=y\" \t\r\nK=2\nk=3");
    EXPECT_TRUE(ZQ_ReadKeyValueFile(f, "K", value));
    EXPECT_EQ(value, "\"x=y\"");
    EXPECT_TRUE(ZQ_ReadKeyValueFile(f, "k", value));
    EXPECT_EQ(value, "3");
    EXPECT_FALSE(ZQ_ReadKeyValueFile(f, "b", value));
}

TEST_F(ConfigDir, ShippedSettingsFileIsCopiedOnlyWhenMissing)
{
    tmp.write("prog/Orvanta.ini", "shipped");
    const std::string cf = tmp.str() + "/cfg/new/";
    // The target folder does not exist yet, so the copy has to create it with its parent.
    ZQ_CopyDefaultFileToConfigDir(prog, "Orvanta.ini", cf, true);
    EXPECT_EQ(TempDir::read(cf + "Orvanta.ini"), "shipped");

    tmp.write("cfg/new/Orvanta.ini", "mine");
    ZQ_CopyDefaultFileToConfigDir(prog, "Orvanta.ini", cf, true);
    EXPECT_EQ(TempDir::read(cf + "Orvanta.ini"), "mine");

    // A dangling link at the target is not followed.
    const std::string other = tmp.str() + "/cfg/other/";
    fs::create_directories(other);
    fs::create_symlink(tmp.str() + "/elsewhere.ini", other + "Orvanta.ini");
    // The link counts as something already there, even though its target is missing; following it
    // would create elsewhere.ini.
    ZQ_CopyDefaultFileToConfigDir(prog, "Orvanta.ini", other, true);
    EXPECT_FALSE(fs::exists(tmp.str() + "/elsewhere.ini"));

    // Portable use: the configuration folder is the program folder.
    fs::remove(prog + "Orvanta.ini");
    tmp.write("prog/Orvanta.ini", "shipped");
    // The same folder as prog but without the closing slash, so source and target are one file;
    // its content has to survive.
    ZQ_CopyDefaultFileToConfigDir(prog, "Orvanta.ini", tmp.str() + "/prog", true);
    EXPECT_EQ(TempDir::read(prog + "Orvanta.ini"), "shipped");
}

TEST_F(ConfigDir, ShippedFolderTreeCopiedIntoNewFolderOnlyWithoutFollowingLinks)
{
    tmp.write("prog/SavedConfigurations/a.cfg", "A");
    tmp.write("prog/SavedConfigurations/Sub/b.cfg", "B");
    tmp.write("secret/s.txt", "S");
    // One link to a file and one to a folder inside the shipped tree; neither the links nor what
    // they point to may reach the copy.
    fs::create_symlink(tmp.str() + "/secret/s.txt", prog + "SavedConfigurations/link.cfg");
    fs::create_directory_symlink(tmp.str() + "/secret", prog + "SavedConfigurations/LinkedDir");

    const std::string cf = tmp.str() + "/cfg/";
    ZQ_CopyDefaultFolderToConfigDir("SavedConfigurations", cf, prog);
    EXPECT_EQ(TempDir::read(cf + "SavedConfigurations/a.cfg"), "A");
    EXPECT_EQ(TempDir::read(cf + "SavedConfigurations/Sub/b.cfg"), "B");
    EXPECT_FALSE(fs::exists(cf + "SavedConfigurations/link.cfg"));
    EXPECT_FALSE(fs::exists(cf + "SavedConfigurations/LinkedDir"));

    // An existing folder, even an empty one, gets nothing.
    const std::string cf2 = tmp.str() + "/cfg2/";
    fs::create_directories(cf2 + "SavedConfigurations");
    ZQ_CopyDefaultFolderToConfigDir("SavedConfigurations", cf2, prog);
    // The existing folder alone decides, so shipped files a user has deleted do not come back.
    EXPECT_TRUE(fs::is_empty(cf2 + "SavedConfigurations"));
}

TEST(FileCopy, ReplacesOrRefusesWithoutFollowingTargetLinks)
{
    TempDir tmp;
    const std::string src = tmp.write("src", "new");
    const std::string victim = tmp.write("victim", "keep");
    const std::string link = tmp.str() + "/link";
    fs::create_symlink(victim, link);
    // Called this way, ZQ_CopyFileContents refuses a target that exists, while ZQ_CopyFile puts a
    // new file in place of the link. Neither writes into the file the link points to.
    EXPECT_FALSE(ZQ_CopyFileContents(src, link, true));
    EXPECT_TRUE(ZQ_CopyFile(src, link));
    EXPECT_EQ(TempDir::read(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(TempDir::read(link), "new");
    EXPECT_FALSE(ZQ_CopyFile(tmp.str() + "/missing", tmp.str() + "/t"));
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(tmp.str() + "/t"));
}

} // namespace
