// The remote version file: its tagged entries, each read from one line piece.

#include "tests/fuzz/FuzzSupport.h"
#include "update/Zqutils_kvuwebcheck.h"

using orvanta::fuzz::Quoted;

ORVANTA_FUZZ_TARGET(version_file)
{
    const std::string path = orvanta::fuzz::ScratchFile("orvanta_version.txt", input);
    using Reader = bool (*)(std::string, std::string&);
    // Casting to Reader pins the shared signature, so one loop holds the four functions to the
    // same rules.
    for (Reader read : {Reader(&ZQ_ReadProgramVersionTag), Reader(&ZQ_ReadWhatsNewFileTag),
                        Reader(&ZQ_ReadOverrideVersionFileRemoteTag), Reader(&ZQ_ReadOverrideWebPageTag)}) {
        // The old text shows whether a reader that finds nothing clears its output or leaves it as
        // it was.
        std::string value = "stale";
        const bool found = read(path, value);
        FUZZ_CHECK(found || value.empty(), "a missing entry left " + Quoted(value));
        FUZZ_CHECK(value.size() < 1023 && value.find('\n') == std::string::npos,
                   "an entry longer than its line: " + Quoted(value));
        // A found entry may be empty; otherwise it must be an unbroken run of the input's bytes.
        FUZZ_CHECK(value.empty() || input.find(value) != std::string_view::npos,
                   "an entry that is not in the file: " + Quoted(value));
    }
}
