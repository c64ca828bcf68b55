// Tool files: the tools read from one file, and each tool's command built for
// a file (a recording launcher starts nothing). A file name with blanks,
// quotes, ';' and a variable must make exactly as many arguments as a plain
// one: values never cut or add arguments.

#include "foundation/ZqErrorReport.h"
#include "foundation/ZqTemplates.h"
#include "media/tools/TZqFileToolManager.h"
#include "media/tools/TZqRecordingToolLauncher.h"
#include "tests/fuzz/FuzzSupport.h"

using orvanta::fuzz::Quoted;

namespace {

std::vector<TZqToolCommand> commandsFor(TZqFileToolManager& manager, TZqRecordingToolLauncher& launcher,
                                        int index, const std::string& file)
{
    launcher.commands.clear();
    manager.RunToolOnFiles(*manager.GetTool(index), {file}, orvanta::fuzz::ScratchFolder(),
                           {{"%QUANTITY%", "2"}}, nullptr, [](const std::string&) {});
    return launcher.commands;
}

} // namespace

ORVANTA_FUZZ_TARGET(tool_file)
{
    static const bool stubs = [] {
        ZQ_SetTemplateFolderCreator([](const std::string&) { return false; });
        ZQ_SetErrorReporter([](const std::string&, const std::string&) {});
        return true;
    }();
    (void)stubs;

    const std::string path = orvanta::fuzz::ScratchFile("fuzz.tool", input);
    auto launcher = std::make_shared<TZqRecordingToolLauncher>();
    TZqFileToolManager manager(launcher);
    FUZZ_CHECK(manager.LoadToolFile(path), "the tool file was not read");

    for (int i = 0; i < manager.GetToolCount(); ++i) {
        TZqFileTool& tool = *manager.GetTool(i);
        tool.GetLabel();
        tool.GetIconFileName(true);
        // A list file would be written where the tool file says; that is not
        // the parser's business.
        if (!tool.GetValue("listfilename").empty() ||
            tool.GetValue("commandlinearg").find("%LISTFILENAME%") != std::string::npos)
            continue;
        const auto hostile = commandsFor(manager, *launcher, i, "/tmp/my photo;\"%HOME%\" 'x'.jpg");
        const auto plain = commandsFor(manager, *launcher, i, "/tmp/photo.jpg");
        FUZZ_CHECK(hostile.size() == plain.size(), "a file name changed the number of commands");
        for (std::size_t c = 0; c < plain.size(); ++c) {
            std::string joined;
            for (const std::string& argument : hostile[c].arguments)
                joined += Quoted(argument) + " ";
            FUZZ_CHECK(hostile[c].arguments.size() == plain[c].arguments.size(),
                       "a file name cut or added arguments: " + joined);
        }
    }
}
