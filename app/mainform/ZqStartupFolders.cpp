/*
 * Works out the start-up paths and seeds the configuration folder. ExecutableFolder and
 * ChooseConfigFolder find the two folders that Settle is given in its arguments. Settle then tries
 * the shipped settings, the saved configurations and the initial configuration in that order,
 * which matters because the last step falls back on what the earlier ones left behind.
 */
#include "app/mainform/ZqStartupFolders.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqConfigDir.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils_win.h"

#include <filesystem>
#include <system_error>

namespace {

std::string withSlash(std::string folder)
{
    ZQ_AddTrailingBackslash(folder);
    return folder;
}

bool isFile(const std::string& path)
{
    // A path that cannot be examined counts as no file; without ec the call would throw.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A copy that may not overwrite; its outcome is not reported.
void copyIfMissing(const std::string& from, const std::string& to)
{
    if (isFile(from))
        ZQ_CopyFileContents(from, to, true);
}

} // namespace

std::string ZqStartupFolders::ExecutableFolder()
{
    return ZQ_GetProgramFolder();
}

std::string ZqStartupFolders::ChooseConfigFolder(const std::string& programFolder, const std::string& appName,
                                                 bool& portable, bool create)
{
    std::string folder;
    ZQ_GetConfigDirectory(programFolder, folder, create, "Kelvane/" + appName, portable);
    return folder;
}

ZqStartupFolders ZqStartupFolders::Settle(std::string programFolder, std::string configFolder, bool portable,
                                          const std::string& appName)
{
    ZqStartupFolders f;
    f.ProgramFolder = withSlash(std::move(programFolder));
    f.ConfigFolder = withSlash(std::move(configFolder));
    f.PortableMode = portable;
    f.VideoPlaceholderImage = f.ProgramFolder + "Etc/videothumbnail.jpg";
    f.SettingsFile = f.ConfigFolder + appName + ".ini";
    ZQ_RemoveStaleSaveFiles(f.SettingsFile);

    ZQ_CopyDefaultFileToConfigDir(f.ProgramFolder, appName + ".ini", f.ConfigFolder, true);
    ZQ_CopyDefaultFolderToConfigDir("SavedConfigurations", f.ConfigFolder, f.ProgramFolder);

    f.SavedConfigurationsFolder = f.ConfigFolder + "SavedConfigurations";
    ZqRemoveStaleTemporaryFiles(f.SavedConfigurationsFolder);
    f.InitialDefaultConfigFile = f.SavedConfigurationsFolder + "/InitialDefaultConfig.cfg";
    // When one folder serves as both, source and target would be the same file, so there is
    // nothing to copy.
    if (f.ProgramFolder != f.ConfigFolder)
        copyIfMissing(f.ProgramFolder + "SavedConfigurations/InitialDefaultConfig.cfg",
                      f.InitialDefaultConfigFile);
    // Comes last, so the shipped settings file has had its chance. If the initial configuration is
    // missing as well, nothing is copied and SettingsFile names a file that does not exist yet.
    if (!isFile(f.SettingsFile))
        copyIfMissing(f.InitialDefaultConfigFile, f.SettingsFile);

    f.ToolsFolder = f.ProgramFolder + "Tools";
    f.ButtonImagesFolder = f.ProgramFolder + "Etc/buttons";
    f.BackgroundsFolder = f.ProgramFolder + "Etc/backgrounds";
    return f;
}
