// Saves versions first, first + 1, ... of a settings file until it is killed;
// writes one byte to the standard output after the first save.
#include "app/settings/TrsIniData.h"
#include "tests/writefaults/SettingsVersions.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string file = argv[1];
    for (int k = std::atoi(argv[2]);; ++k) {
        TrsStorage store = orvanta::test::SettingsVersion(k);
        TrsIniData ini(store);
        ini.SetFileName(file);
        if (!ini.Save()) {
            std::fprintf(stderr, "%s\n", ini.LastError().c_str());
            return 1;
        }
        if (k == std::atoi(argv[2])) {
            [[maybe_unused]] const ssize_t n = ::write(1, "s", 1);
        }
    }
}
