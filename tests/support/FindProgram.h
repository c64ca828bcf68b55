/*
 * Looks a program up by walking the PATH folders in order and returning the first entry that this
 * process may execute.
 */
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvanta::test {

// The full path of an executable on PATH, or the empty text.
inline std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/a::/b" the pieces are "/a", "" and "/b"; the empty one is skipped, not taken as the
    // current folder.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

} // namespace orvanta::test
