#pragma once

#include "foundation/ConfigEntry.h"
#include "foundation/TFieldFile.h"
#include "foundation/ZqConfigManager.h"
#include "media/tools/TZqFileTool.h"
#include "media/tools/TZqToolCommandLine.h"
#include "media/tools/TZqToolLauncher.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers nonzero when it has dealt with the command itself (operation,
// program or verb target, argument text); the command is then not started.
using TZqToolOverrideHook = std::function<int(const std::string& operation, const std::string& program,
                                              const std::string& arguments)>;
// Receives the message of a run that could not start.
using TZqToolErrorReporter = std::function<void(const std::string& message)>;
// Called before each file of a run is handled; it may change the variables.
using TZqToolFileCallback = std::function<void(Tstrstrmap& variables, const std::string& file)>;

// The tools read from tool files, and the runner that starts them on files.
class TZqFileToolManager {
public:
    // A null launcher starts real processes.
    explicit TZqFileToolManager(std::shared_ptr<TZqToolLauncher> launcher = nullptr);
    ~TZqFileToolManager();
    TZqFileToolManager(const TZqFileToolManager&) = delete;
    TZqFileToolManager& operator=(const TZqFileToolManager&) = delete;

    void SetLauncher(std::shared_ptr<TZqToolLauncher> launcher);
    // The lister whose folders and patterns RescanToolDirectory reads.
    ZqConfigManager<ConfigEntry>& GetLister() { return lister; }

    int GetToolCount() const { return static_cast<int>(tools.size()); }
    // Null outside the list.
    TZqFileTool* GetTool(int index) const;

    void ClearTools();
    // Reads every tool file the lister finds, in its order; returns the
    // number of tools.
    int RescanToolDirectory();
    // Reads one tool file; false when it does not exist.
    bool LoadToolFile(const std::string& path);
    // Appends the tools of one listed tool file; returns how many.
    int ParseToolFile(const ConfigEntry& entry);

    // Runs the tool on the files: one command for all of them (multi-file and
    // list modes), one without a file, or one per file. False only when a list
    // could not be made because a file name holds a line break (reported).
    bool RunToolOnFiles(TZqFileTool& tool, const std::vector<std::string>& files,
                        const std::string& tempFolder, Tstrstrmap variables,
                        const TZqToolOverrideHook& hook = nullptr,
                        const TZqToolErrorReporter& reporter = nullptr,
                        const TZqToolFileCallback& perFile = nullptr);

    // The four file tokens of pattern replaced for file. With tokens but no
    // file the error goes to reporter and the result is empty.
    static TZqToolCommandLine ExpandFileTokens(TZqToolCommandLine& pattern, const std::string& file,
                                               const TZqToolErrorReporter& reporter);

    // Builds and starts one command; returns the launcher's result (above 32
    // when started), the hook's nonzero answer, or 0 when the command needs a
    // file and has none.
    int RunCommandlineStr(TZqFileTool& tool, const std::string& program, TZqToolCommandLine arguments,
                          const std::string& file, const TZqToolOverrideHook& hook,
                          const TZqToolErrorReporter& reporter);

    // A list run's list of file names: planned on the caller's thread, written
    // (Write) on any thread, as its folder's drive may not answer.
    struct ListFile {
        std::string label, listName, toolFolder, tempFolder, text;
        // The written list; empty with error set when it was not written.
        std::string path, error;
        // The folder the list goes to, for finding its drive.
        std::string Folder() const;
        bool Write();
    };
    // Whether a run of tool writes a list of file names (and no multi-file line).
    static bool WritesList(const TZqFileTool& tool);
    // The list for files; error is set already when a name cannot be listed.
    static ListFile PlanList(const TZqFileTool& tool, const std::vector<std::string>& files,
                             const std::string& tempFolder);
    // The list run of RunToolOnFiles once its list is written: false (and
    // reported) when it was not, as a tool never works on a list missing or cut short.
    bool RunToolOnList(TZqFileTool& tool, const ListFile& list, const Tstrstrmap& variables,
                       const TZqToolOverrideHook& hook = nullptr, const TZqToolErrorReporter& reporter = nullptr);

    // The folder (a template, like the temporary folder) that receives list files.
    static std::string ListFileFolder(const std::string& tempFolder);
    // Removes the files of a list-file folder written before this process
    // started; lists of this session may still be read by running tools.
    static void CleanOldListFiles(const std::string& folder);

private:
    std::vector<std::unique_ptr<TZqFileTool>> tools;
    ZqConfigManager<ConfigEntry> lister;
    std::shared_ptr<TZqToolLauncher> launcher;
};
