/*
 * Checks how %NAME% tokens, environment variables and date fields in text are expanded, along with
 * two path queries. The PathTokens fixture points HOME and the XDG variables into a temporary
 * folder, so the expected folders are known beforehand, while the program folder and its mount
 * point are worked out here with plain system calls. Tables of input and expected output are run
 * in loops, with SCOPED_TRACE naming the row that failed. Changes to the environment go through
 * ScopedEnv, which puts the old values back when the test ends.
 */
#include "foundation/ZqPathTokens.h"

#include "tests/foundation/GermanLocale.h"
#include "tests/foundation/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
using orvanta::test::utcTime;

namespace {

// readlink writes no terminating zero, so the string is built from the returned length. If the
// link can't be read, both the path and the result are empty. For a program at /opt/t/run the
// result is "/opt/t".
std::string programFolderNoSlash()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

// Climbs from the path towards the root for as long as the parent lies on the same device. With a
// disk mounted at /mnt/d, "/mnt/d/app" moves up to "/mnt/d", stops there because /mnt has another
// st_dev, and gives "/mnt/d/". The root already ends in a slash, so none is added to it.
std::string mountPointOf(std::string path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    while (path != "/") {
        // For a folder directly below the root, the text before the slash is empty, so the parent
        // has to be named "/" explicitly.
        const std::string parent = path.rfind('/') == 0 ? "/" : path.substr(0, path.rfind('/'));
        struct stat pst {};
        if (stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev)
            break;
        path = parent;
    }
    return path == "/" ? path : path + "/";
}

// HOME, XDG folders and the user-dirs file all inside a temporary folder.
class PathTokens : public ::testing::Test {
protected:
    // The user-dirs file is written below .cfg because XDG_CONFIG_HOME is pointed there. Its
    // pictures entry ends in a slash, which the expected results no longer have.
    void SetUp() override
    {
        home = tmp.str() + "/home";
        tmp.write("home/.cfg/user-dirs.dirs", "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                              "XDG_PICTURES_DIR=\"" +
                                                  tmp.str() + "/pics/\"\n");
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", home + "/.cfg");
        env.set("XDG_DATA_HOME", home + "/.data");
        // Values inherited from the shell that runs the tests could change the expected results,
        // so these names start out unset.
        env.unset("SystemRoot");
        env.unset("WinDir");
        env.unset("APPDATA");
        env.unset("FOO");
    }
    // Members are destroyed in reverse order, so env restores the variables before tmp goes away.
    TempDir tmp;
    ScopedEnv env;
    std::string home;
};

TEST_F(PathTokens, TableTokensBecomeLinuxFolders)
{
    const std::string app = programFolderNoSlash();
    // Only certain spellings of a token count: "%MYDOCUMENTS%" and "%MyDocuments%" are replaced,
    // "%mydocuments%" is not. Tokens without a Linux counterpart, such as %Favorites%, become
    // empty text. %APPDRIVE% brings its own trailing slash, so "Data" follows it directly. An
    // unknown token also shields what comes after it: in "%APPDIR%%FOO%%APPDIR%" the first token
    // alone is replaced.
    const struct {
        std::string in, out;
    } cases[] = {
        {"%MYDOCUMENTS%/Clips", home + "/Docs/Clips"},
        {"%MyDocuments%", home + "/Docs"},
        {"%mydocuments%/x", "%mydocuments%/x"},
        {"%MyPictures%/a%MYPICTURES%", tmp.str() + "/pics/a" + tmp.str() + "/pics"},
        {"%APPDATA%/Sub", home + "/.cfg/Sub"},
        {"%PROFILE%", home},
        {"%COMMONAPPDATA%/Kelvane", home + "/.data/Kelvane"},
        {"%StartMenu%", home + "/.data/applications"},
        {"%Drives%/name", "/name"},
        {"%ProgramFiles%/x%ProgramFilesX86%%SystemDirectory%%Favorites%", "/x"},
        {"%SystemRoot%/a%WinDir%", "/a"},
        {"%APPDIR%/Etc", app + "/Etc"},
        {"%APPDRIVE%Data", mountPointOf(app) + "Data"},
        {"%FOO%%APPDIR%", "%FOO%%APPDIR%"},
        {"%APPDIR%%FOO%%APPDIR%", app + "%FOO%%APPDIR%"},
        {"no tokens", "no tokens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        ZQ_LaunchFileReplaceEnvVars(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST_F(PathTokens, FoldersFallBackWithoutUserDirsFileOrXdgVariables)
{
    // Without this variable the user-dirs file in .cfg is no longer found, so documents and
    // pictures fall back to fixed names below HOME.
    env.unset("XDG_CONFIG_HOME");
    env.unset("XDG_DATA_HOME");
    std::string text = "%MYDOCUMENTS%|%MyPictures%|%APPDATA%|%COMMONAPPDATA%";
    ZQ_LaunchFileReplaceEnvVars(text);
    EXPECT_EQ(text, home + "/Documents|" + home + "/Pictures|" + home + "/.config|" + home + "/.local/share");

    // A relative XDG value is ignored as the XDG rules say.
    env.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(ZQ_GetSpecialFolderPath(ZQ_CSIDL_COMMON_APPDATA), home + "/.local/share");
}

// Pins the limit on replacements: of 30 tokens the first 26 become the program folder and the last
// 4 stay as text.
TEST_F(PathTokens, SpecialsStopAfterTwentySixReplacements)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "%APPDIR%";
    ZQ_LaunchFileReplace_Specials(text);
    std::string expected;
    for (int i = 0; i < 26; ++i)
        expected += programFolderNoSlash();
    expected += "%APPDIR%%APPDIR%%APPDIR%%APPDIR%";
    EXPECT_EQ(text, expected);
}

TEST_F(PathTokens, EnvironmentExpansionFollowsWindowsRules)
{
    env.set("ORV_TEST_MIXED", "mixed");
    // Two names that differ only in case show that an exact match is preferred. ORV_TEST_MIXED has
    // no such twin, so "%orv_test_MIXED%" may find it regardless of case.
    env.set("ORV_EXACT", "upper");
    env.set("orv_exact", "lower");
    env.set("APPDATA", "/custom/appdata");
    env.set("TMPDIR", "/var/tmp");
    // TMPDIR stands in for these two only when they are missing, so they must not be inherited.
    env.unset("TEMP");
    env.unset("TMP");
    env.unset("NOPE");
    // Unlike the replacement tested above, an unknown name doesn't end the work:
    // "%NOPE%%ORV_EXACT%" still gives "%NOPE%upper". In "%%ORV_EXACT%" the first percent sign
    // encloses no name and stays, which gives "%upper".
    const struct {
        std::string in, out;
    } cases[] = {
        {"%orv_test_MIXED%/x", "mixed/x"},
        {"%orv_exact%", "lower"},
        {"%ORV_EXACT%", "upper"},
        {"%NOPE%/x", "%NOPE%/x"},
        {"%NOPE%%ORV_EXACT%", "%NOPE%upper"},
        {"%%ORV_EXACT%", "%upper"},
        {"50% off", "50% off"},
        // The environment wins over the token table where both know a name.
        {"%APPDATA%/a", "/custom/appdata/a"},
        // Windows variables that Linux lacks stand for their folders.
        {"%TEMP%/a", "/var/tmp/a"},
        {"%tmp%", "/var/tmp"},
        {"%USERPROFILE%", home},
        {"%LOCALAPPDATA%", home + "/.data"},
        {"%MYDOCUMENTS%", home + "/Docs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ZQ_ExpandEnvVars(c.in), c.out);
    }
    env.unset("TMPDIR");
    EXPECT_EQ(ZQ_ExpandEnvVars("%TEMP%"), "/tmp");
}

// A value of 5000 characters is too long to insert, so its token stays in the text, yet the folder
// token after it is still replaced.
TEST_F(PathTokens, OversizedEnvironmentExpansionKeepsTheText)
{
    env.set("ORV_HUGE", std::string(5000, 'h'));
    EXPECT_EQ(ZQ_ExpandEnvVars("%ORV_HUGE%/%MYDOCUMENTS%"), "%ORV_HUGE%/" + home + "/Docs");
}

TEST(DateTokens, TwelveHourFieldAndStrftimeFieldsInTheCLocale)
{
    TempDir tmp;
    ScopedEnv env;
    // With the local zone set to UTC, local fields show the same hour that was passed to utcTime.
    env.set("TZ", "UTC");
    orvanta::test::LocaleRestorer restore;
    // Without a German locale the test still pins the "C" forms.
    orvanta::test::switchToGermanLocale(tmp);

    // %l gives the hour on a twelve-hour clock without padding: hour 0 becomes 12 and hour 13
    // becomes 1.
    EXPECT_EQ(ZQ_ExpandDateTokensAt("%l", utcTime(2015, 3, 5, 0, 30, 0)), "12");
    EXPECT_EQ(ZQ_ExpandDateTokensAt("%l", utcTime(2015, 3, 5, 13, 5, 0)), "1");
    EXPECT_EQ(ZQ_ExpandDateTokensAt("%l:%M", utcTime(2015, 3, 5, 12, 5, 0)), "12:05");
    // English names and AM/PM whatever the user's locale.
    EXPECT_EQ(ZQ_ExpandDateTokensAt("%Y/%m/%B/%d %A %p", utcTime(2015, 3, 5, 14, 7, 9)),
              "2015/03/March/05 Thursday PM");
    EXPECT_EQ(ZQ_ExpandDateTokensAt("plain text", 0), "plain text");
}

TEST(DateTokens, ResultThatDoesNotFitGivesTheInputBack)
{
    ScopedEnv env;
    env.set("TZ", "UTC");
    const std::time_t t = utcTime(2015, 3, 5, 14, 7, 9);
    // The longest result that fits is 2047 characters: 2043 plus the four digits of the year. One
    // more "x" makes 2048, and the whole input comes back unexpanded.
    const std::string fits = std::string(2043, 'x') + "%Y";
    EXPECT_EQ(ZQ_ExpandDateTokensAt(fits, t), std::string(2043, 'x') + "2015");
    const std::string tooLong = std::string(2044, 'x') + "%Y";
    EXPECT_EQ(ZQ_ExpandDateTokensAt(tooLong, t), tooLong);
    // Here the input is only 1000 characters long, but each %c grows to 24 in the C locale, so it
    // is the length of the result that counts.
    std::string manyFields;
    for (int i = 0; i < 500; ++i)
        manyFields += "%c";
    EXPECT_EQ(ZQ_ExpandDateTokensAt(manyFields, t), manyFields);
    // A result that is empty is not mistaken for one that does not fit.
    EXPECT_EQ(ZQ_ExpandDateTokensAt("%%%", t).substr(0, 1), "%");
}

TEST(PathQueries, ShortPathAndDirectoryExists)
{
    TempDir tmp;
    const std::string file = tmp.write("Mixed/Case.TXT", "x");
    // The path comes back with its case kept, whether or not the file exists.
    EXPECT_EQ(ZQ_GetShortPathLower(file), file);
    EXPECT_EQ(ZQ_GetShortPathLower("/No/Such/File"), "/No/Such/File");
    EXPECT_TRUE(ZQ_DirectoryExists(tmp.str() + "/Mixed"));
    EXPECT_FALSE(ZQ_DirectoryExists(file));
    EXPECT_FALSE(ZQ_DirectoryExists(tmp.str() + "/missing"));
    EXPECT_FALSE(ZQ_DirectoryExists(""));
}

} // namespace
