// Feeds every file of the given folders through one fuzz target, so that the
// seed corpus and every input that once broke a parser run in each test pass.

#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Exit status 2 means wrong usage or an unknown target, 1 means no inputs or an unreadable file,
// and 0 means every input ran. A broken property never gets back here, since Fail aborts the
// process.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET FOLDER...\n", argv[0]);
        return 2;
    }
    const auto& targets = orvanta::fuzz::Targets();
    const auto target = std::find_if(targets.begin(), targets.end(),
                                     [&](const auto& t) { return std::strcmp(t.name, argv[1]) == 0; });
    if (target == targets.end()) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }

    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        // With an error code, a folder that cannot be opened yields no entries instead of
        // throwing.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(argv[i], error)) {
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                inputs.push_back(entry.path());
        }
    }
    // Directory order is unspecified, so sorting keeps the replay order the same from run to run.
    std::sort(inputs.begin(), inputs.end());
    // An empty corpus counts as a failure, or a run that tested nothing would pass.
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs for %s\n", argv[1]);
        return 1;
    }
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        // Printed before the run, so that after an abort the last path names the input that caused
        // it.
        std::fprintf(stderr, "%s\n", path.c_str());
        target->run(bytes);
    }
    std::printf("%s: %zu inputs replayed\n", argv[1], inputs.size());
    return 0;
}
