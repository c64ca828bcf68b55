/*
 * Checks how start-up derives its folder paths from a program folder and a configuration folder,
 * and how it seeds missing settings. Each test builds the folders in temporary directories, calls
 * Settle() once and then compares the returned paths and the files on disk. Settle() changes the
 * disk as well as returning paths, so any file that should influence it must be written before the
 * call.
 */
#include "app/mainform/ZqStartupFolders.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

using orvanta::test::TempDir;

TEST(StartupFolders, FoldersFollowTheProgramAndConfigurationFolders)
{
    TempDir program, config;
    // A save cut short by a crash left its temporary file; it goes at start-up.
    const std::string stale = config.write(".Orvanta.ini.orvanta-tmp-Ab12Cd", "half");
    // Entry 0 is the access time, left alone by UTIME_OMIT; entry 1 moves the modification time
    // back by 3600 seconds, so the file does not look like a save that is still under way.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    const ZqStartupFolders f = ZqStartupFolders::Settle(program.str(), config.str(), false, "Orvanta");
    EXPECT_FALSE(std::filesystem::exists(stale));
    // The two base folders end in a slash; the paths derived from them below do not.
    EXPECT_EQ(f.ProgramFolder, program.str() + "/");
    EXPECT_EQ(f.ConfigFolder, config.str() + "/");
    EXPECT_EQ(f.SettingsFile, config.str() + "/Orvanta.ini");
    EXPECT_EQ(f.SavedConfigurationsFolder, config.str() + "/SavedConfigurations");
    EXPECT_EQ(f.InitialDefaultConfigFile, config.str() + "/SavedConfigurations/InitialDefaultConfig.cfg");
    EXPECT_EQ(f.ToolsFolder, program.str() + "/Tools");
    EXPECT_EQ(f.ButtonImagesFolder, program.str() + "/Etc/buttons");
    EXPECT_EQ(f.BackgroundsFolder, program.str() + "/Etc/backgrounds");
    EXPECT_EQ(f.VideoPlaceholderImage, program.str() + "/Etc/videothumbnail.jpg");
    // The program folder is empty here, so the folder is created even when there is nothing to
    // copy into it.
    EXPECT_TRUE(std::filesystem::is_directory(f.SavedConfigurationsFolder));
}

TEST(StartupFolders, SeedingTable)
{
    struct Row {
        const char* name;
        bool shipsSettings;     // program folder has Orvanta.ini
        bool shipsDefault;      // program folder has SavedConfigurations/InitialDefaultConfig.cfg
        bool configHasSettings; // configuration folder already has Orvanta.ini
        bool
            configHasSavedFolder; // configuration folder already has SavedConfigurations/ (with another file)
        const char* settingsAfter; // content of the settings file afterwards ("" = none)
        bool defaultCopied;
    };
    // The settings come from the first source that exists: the user's own file, then the shipped
    // one, then the initial default. The default is copied to the configuration folder
    // independently of that, so row two ends with "shipped" as settings and still has the default
    // file.
    const Row rows[] = {
        {"first run seeds from the initial default", false, true, false, false, "default", true},
        {"shipped settings win over the default", true, true, false, false, "shipped", true},
        {"existing settings are never replaced", true, true, true, false, "mine", true},
        {"no shipped files: nothing to seed", false, false, false, false, "", false},
        {"default copied into an existing saved folder", false, true, false, true, "default", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir program, config;
        if (row.shipsSettings)
            program.write("Orvanta.ini", "shipped");
        if (row.shipsDefault)
            program.write("SavedConfigurations/InitialDefaultConfig.cfg", "default");
        if (row.configHasSettings)
            config.write("Orvanta.ini", "mine");
        if (row.configHasSavedFolder)
            config.write("SavedConfigurations/Other.cfg", "other");

        const ZqStartupFolders f = ZqStartupFolders::Settle(program.str(), config.str(), false, "Orvanta");
        EXPECT_EQ(TempDir::read(f.SettingsFile), row.settingsAfter);
        EXPECT_EQ(std::filesystem::exists(f.InitialDefaultConfigFile), row.defaultCopied);
        // Seeding adds to an existing folder and must leave the user's other saved files as they
        // were.
        if (row.configHasSavedFolder) {
            EXPECT_EQ(TempDir::read(config.file("SavedConfigurations/Other.cfg")), "other");
        }
    }
}

TEST(StartupFolders, PortableFolderEqualToProgramFolderSeedsFromItsOwnDefault)
{
    TempDir program;
    program.write("SavedConfigurations/InitialDefaultConfig.cfg", "default");
    // The same folder is passed with and without a trailing slash. The default is then source and
    // target at once and must keep its content, while the settings file is still created from it.
    const ZqStartupFolders f = ZqStartupFolders::Settle(program.str(), program.str() + "/", true, "Orvanta");
    EXPECT_TRUE(f.PortableMode);
    EXPECT_EQ(TempDir::read(f.InitialDefaultConfigFile), "default");
    EXPECT_EQ(TempDir::read(program.file("Orvanta.ini")), "default");
}

} // namespace
