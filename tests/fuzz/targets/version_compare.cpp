// Version comparison and the what's-new section. Input: installed version,
// NUL, published version, NUL, what's-new text.

#include "tests/fuzz/FuzzSupport.h"
#include "update/Zqutils_kvuwebcheck.h"

using orvanta::fuzz::Quoted;

namespace {

// Gives the result expected when the two versions trade places: the two "newer" results swap,
// while same and failed read alike from either side.
int mirrored(int result)
{
    if (result == ZQ_VERSION_NEWER_PUBLISHED)
        return ZQ_VERSION_INSTALLED_NEWER;
    if (result == ZQ_VERSION_INSTALLED_NEWER)
        return ZQ_VERSION_NEWER_PUBLISHED;
    return result;
}

} // namespace

ORVANTA_FUZZ_TARGET(version_compare)
{
    const auto parts = orvanta::fuzz::SplitInput(input, 3);
    const std::string& installed = parts[0];
    const std::string& published = parts[1];
    const std::string& text = parts[2];
    const std::string pair = Quoted(installed) + " / " + Quoted(published);

    std::string message;
    const int result = ZQ_CompareVersionStrings("Orvanta", installed, published, message);
    // The range check relies on the result codes being ordered numbers, with the failed check
    // lowest and the newer installed version highest.
    FUZZ_CHECK(result >= ZQ_VERSION_CHECK_FAILED && result <= ZQ_VERSION_INSTALLED_NEWER, pair);
    FUZZ_CHECK(result == ZQ_VERSION_SAME || !message.empty(), "no message for " + pair);
    std::string ignored;
    const int reverse = ZQ_CompareVersionStrings("Orvanta", published, installed, ignored);
    FUZZ_CHECK(reverse == mirrored(result), "comparison not symmetric for " + pair);
    const int self = ZQ_CompareVersionStrings("Orvanta", installed, installed, ignored);
    // Text without a readable version may fail even against itself, so failure is accepted here,
    // but neither "newer" result is.
    FUZZ_CHECK(self == ZQ_VERSION_SAME || self == ZQ_VERSION_CHECK_FAILED,
               "a version differs from itself: " + pair);

    // Filled beforehand so that a call that finds nothing has to clear it: with -1 the section
    // must be empty.
    std::string section = "stale";
    const int found = ZQ_ExtractWhatsNewSection(text, installed, published, section);
    FUZZ_CHECK((found == 1) == !section.empty() && (found == 1 || found == -1),
               "result does not match the section");
    // An empty section passes, as any text starts with it, so this constrains only a section that
    // was found.
    FUZZ_CHECK(text.starts_with(section) || text.ends_with(section),
               "the section " + Quoted(section) + " is neither the head nor the tail of the text");
}
