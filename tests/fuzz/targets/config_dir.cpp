// ConfigDir.ini beside the program (PORTABLE, CONFIGDIR), read through the
// configuration-folder choice. The write probe is a stub, so no folder named
// by the file is made or written to.

#include "foundation/ZqConfigDir.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>

using orvanta::fuzz::Quoted;

ORVANTA_FUZZ_TARGET(config_dir)
{
    static const std::string program = [] {
        const std::string folder = orvanta::fuzz::ScratchFolder() + "/program";
        std::filesystem::create_directories(folder);
        ZQ_SetFolderWritableProbe([](const std::string& path) { return path.size() % 2 == 0; });
        return folder;
    }();
    const std::string file = orvanta::fuzz::ScratchFile("program/ConfigDir.ini", input);

    for (const char* key : {"PORTABLE", "CONFIGDIR", ""}) {
        std::string value = "stale";
        const bool found = ZQ_ReadKeyValueFile(file, key, value);
        FUZZ_CHECK(found || value.empty(), std::string(key) + " missing but read as " + Quoted(value));
    }

    std::string configFolder;
    bool portable = true;
    ZQ_GetConfigDirectory(program, configFolder, false, "Kelvane/Orvanta", portable);
    FUZZ_CHECK(!configFolder.empty() && configFolder.back() == '/',
               "configuration folder without its '/': " + Quoted(configFolder));
}
