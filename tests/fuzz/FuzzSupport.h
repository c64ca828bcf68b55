#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shared by the libFuzzer entry points and the corpus replay: each target is
// written once with ORVANTA_FUZZ_TARGET and becomes either the process's
// LLVMFuzzerTestOneInput (fuzz build) or an entry of the replay's table.
namespace orvanta::fuzz {

using TargetFunction = void (*)(std::string_view input);

struct Target {
    const char* name;
    TargetFunction run;
};

bool RegisterTarget(const char* name, TargetFunction run);
const std::vector<Target>& Targets();

// A broken property: says what and where, then aborts so that the fuzzer
// keeps the input.
[[noreturn]] void Fail(const char* condition, const char* file, int line, const std::string& detail);

// Bytes as a quoted C-like text for failure messages, cut after max bytes.
std::string Quoted(std::string_view bytes, std::size_t max = 400);

// The input cut at NUL bytes into exactly count parts (missing parts empty,
// the last part takes the rest, NULs included).
std::vector<std::string> SplitInput(std::string_view input, std::size_t count);

// Writes bytes to a file of that name in this process's scratch folder
// (removed at exit) and gives its path.
std::string ScratchFile(const std::string& name, std::string_view bytes);
// The scratch folder itself, with no trailing '/'.
const std::string& ScratchFolder();

// A Qt application object for targets that need one (image plugins).
void EnsureQtApplication();

} // namespace orvanta::fuzz

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::orvanta::fuzz::Fail(#condition, __FILE__, __LINE__, (detail));                                 \
    } while (false)

#ifdef ORVANTA_FUZZ_ENTRY
#define ORVANTA_FUZZ_REGISTER(name, function)                                                                \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)                        \
    {                                                                                                        \
        function(std::string_view(reinterpret_cast<const char*>(data), size));                               \
        return 0;                                                                                            \
    }
#else
#define ORVANTA_FUZZ_REGISTER(name, function)                                                                \
    [[maybe_unused]] static const bool fuzzRegistered_##name =                                               \
        ::orvanta::fuzz::RegisterTarget(#name, function);
#endif

// ORVANTA_FUZZ_TARGET(settings_file) { ... uses input ... }
#define ORVANTA_FUZZ_TARGET(name)                                                                            \
    static void fuzzRun_##name(std::string_view input);                                                      \
    ORVANTA_FUZZ_REGISTER(name, fuzzRun_##name)                                                              \
    static void fuzzRun_##name(std::string_view input)
