#include "app/mainform/ZqStartupFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool isFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Copies a file unless the target exists; the outcome is not reported.
void copyIfMissing(const std::string& from, const std::string& to)
{
    std::error_code ec;
    if (!isFile(from) || fs::exists(fs::symlink_status(to, ec)))
        return;
    fs::copy_file(from, to, fs::copy_options::skip_existing, ec);
}

// Gives the configuration folder the sub-folder and, when it had none, fills
// it from the program folder's sub-folder of the same name.
void copyFolderIfMissing(const std::string& name, const std::string& configFolder, const std::string& programFolder)
{
    std::error_code ec;
    const fs::path target = fs::path(configFolder) / name;
    if (fs::exists(fs::symlink_status(target, ec)))
        return;
    fs::create_directories(target, ec);
    if (ec)
        return;
    const fs::path source = fs::path(programFolder) / name;
    if (fs::is_directory(source, ec))
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
}

} // namespace

std::string ZqStartupFolders::ExecutableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return withSlash(fs::current_path(ec).string());
    return withSlash(exe.parent_path().string());
}

std::string ZqStartupFolders::ChooseConfigFolder(const std::string& programFolder, const std::string& appName,
                                                 bool& portable)
{
    // Stand-in until the configuration-folder rule of the foundation arrives:
    // the per-user folder under the documents folder.
    (void)programFolder;
    portable = false;
    const char* home = std::getenv("HOME");
    std::string documents = withSlash(home && *home ? home : "/tmp") + "Documents/";
    std::string folder = documents + "Kelvane/" + appName + "/";
    std::error_code ec;
    fs::create_directories(folder, ec);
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

    {
        std::error_code ec;
        fs::create_directories(f.ConfigFolder, ec);
    }
    copyIfMissing(f.ProgramFolder + appName + ".ini", f.SettingsFile);
    copyFolderIfMissing("SavedConfigurations", f.ConfigFolder, f.ProgramFolder);

    f.SavedConfigurationsFolder = f.ConfigFolder + "SavedConfigurations";
    f.InitialDefaultConfigFile = f.SavedConfigurationsFolder + "/InitialDefaultConfig.cfg";
    if (f.ProgramFolder != f.ConfigFolder)
        copyIfMissing(f.ProgramFolder + "SavedConfigurations/InitialDefaultConfig.cfg", f.InitialDefaultConfigFile);
    if (!isFile(f.SettingsFile))
        copyIfMissing(f.InitialDefaultConfigFile, f.SettingsFile);

    f.ToolsFolder = f.ProgramFolder + "Tools";
    f.ButtonImagesFolder = f.ProgramFolder + "Etc/buttons";
    f.BackgroundsFolder = f.ProgramFolder + "Etc/backgrounds";
    return f;
}
