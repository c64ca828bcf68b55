#pragma once

#include <string>

// The folders the main window settles at start-up, and the seeding of the
// configuration folder from the files shipped in the program folder.
struct ZqStartupFolders {
    std::string ProgramFolder; // trailing '/'
    std::string ConfigFolder;  // trailing '/'
    bool PortableMode = false;
    std::string SavedConfigurationsFolder;
    std::string InitialDefaultConfigFile;
    std::string SettingsFile;
    std::string ToolsFolder;
    std::string ButtonImagesFolder;
    std::string BackgroundsFolder;
    std::string VideoPlaceholderImage;

    // Fills the members from the two folders and seeds the configuration
    // folder: the shipped settings file and saved configurations where missing,
    // the initial default configuration, and a first settings file made from
    // it when there is none. Copies never overwrite and their failures are
    // not reported.
    static ZqStartupFolders Settle(std::string programFolder, std::string configFolder, bool portable,
                                   const std::string& appName);

    // The configuration folder and whether it is the portable one; without
    // create nothing is made (a start that only hands its arguments over).
    static std::string ChooseConfigFolder(const std::string& programFolder, const std::string& appName,
                                          bool& portable, bool create = true);
    // The folder of the running executable, with a trailing '/'.
    static std::string ExecutableFolder();
};
