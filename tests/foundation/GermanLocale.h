#pragma once

#include "tests/support/TempDir.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace orvanta::test {

// Makes a German locale the process locale (compiling one into the temporary
// folder when none is installed), so that tests see what a non-English user's
// C library does. False when neither works; the caller then skips.
inline bool switchToGermanLocale(const TempDir& dir)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    const std::string out = dir.file("de_DE.UTF-8");
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + out + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return false;
    setenv("LOCPATH", dir.str().c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// Puts the "C" locale back when a test ends.
struct LocaleRestorer {
    ~LocaleRestorer()
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

} // namespace orvanta::test
