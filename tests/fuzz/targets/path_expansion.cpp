// Environment, date and template expansion of folder and file names.
// Input: folder template, NUL, name template, NUL, identifier, NUL, a folder
// path as the options hold it, NUL, a text with date fields. Folder creation
// is replaced by a stub that only counts, so nothing is made on disk.

#include "foundation/ZqErrorReport.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTemplates.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>

using orvanta::fuzz::Quoted;

namespace {

void installStubs()
{
    static const bool installed = [] {
        ZQ_SetTemplateFolderCreator([](const std::string&) { return false; });
        ZQ_SetErrorReporter([](const std::string&, const std::string&) {});
        return true;
    }();
    (void)installed;
}

std::string buildName(const std::string& folders, const std::vector<std::string>& parts,
                      const std::string& id)
{
    return ZQ_BuildFileNameFromTemplate(folders + "/config", folders + "/current", folders + "/top", parts[0],
                                        "avi", parts[1], id, 7, false, true, false);
}

} // namespace

ORVANTA_FUZZ_TARGET(path_expansion)
{
    installStubs();
    const auto parts = orvanta::fuzz::SplitInput(input, 5);
    const std::string& folders = orvanta::fuzz::ScratchFolder();

    const std::string name = ZqIdentifierAsName(parts[2]);
    FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos && name != "." && name != "..",
               "identifier " + Quoted(parts[2]) + " gave the name " + Quoted(name));

    // The identifier is one name component, whatever it holds.
    if (!name.empty()) {
        const std::string path = buildName(folders, parts, parts[2]);
        const std::string plain = buildName(folders, parts, "id");
        FUZZ_CHECK(std::count(path.begin(), path.end(), '/') == std::count(plain.begin(), plain.end(), '/'),
                   "identifier " + Quoted(parts[2]) + " moved " + Quoted(plain) + " to " + Quoted(path));
    }
    ZQ_BuildFileNameFromTemplate(folders + "/config", "", "", parts[0], "", parts[1], parts[2], -1, false,
                                 false, true);

    ZQ_ResolveFolderPath(parts[3], parts[0], folders, folders + "/config", folders + "/current",
                         folders + "/top", true);
    ZQ_CombinePaths(parts[3], folders);
    ZQ_ExpandEnvVars(parts[3]);

    const std::string dated = ZQ_ExpandDateTokensAt(parts[4], 1700000000);
    FUZZ_CHECK(dated.size() <= 2047 || dated == parts[4],
               "date expansion of " + Quoted(parts[4]) + " too long");
}
