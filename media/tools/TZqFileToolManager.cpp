/*
 * Reads tool definitions from text files and turns a tool plus a set of files into started
 * commands. ParseToolFile fills the tool list; RunToolOnFiles then picks one of four ways to run:
 * joined file patterns, a written list, no file, or one command per file. The commands go through
 * RunCommandlineStr, which replaces tokens, resolves the program, asks the hook and calls the
 * launcher. A list run can also be split into PlanList, ListFile::Write and RunToolOnList, in that
 * order, so that a slow write may happen on another thread.
 */
#include "media/tools/TZqFileToolManager.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"
#include "media/tools/TZqProcessToolLauncher.h"

#include <QStandardPaths>
#include <QString>

#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Tool files are a few lines; anything bigger is not one.
constexpr off_t kMaxToolFileSize = 1 << 20;

// Taken once during static initialisation; CleanOldListFiles compares write times with it to tell
// lists of earlier sessions from those of this one.
const fs::file_time_type kSessionStart = fs::file_time_type::clock::now();

const std::string kMissingFileMessage = "Commandline tool expected filename but none was provided:\r\n";

// Only a regular file of sensible size is read, so a named pipe or a device
// in the Tools folder cannot hang the program.
bool IsReadableToolFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxToolFileSize;
}

// "name.ext"; a name without extension stays as it is (on Linux "clip." is
// another file than "clip").
std::string JustFileName(const std::string& name, const std::string& extension)
{
    return extension.empty() ? name : name + "." + extension;
}

// The count of replacements lets callers tell that a command needs a file: above 0 with an empty
// file is the missing-file error.
int ReplaceFileTokens(TZqToolCommandLine& line, const std::string& file)
{
    std::string folder, name, extension;
    ZQ_SplitPath(file, folder, name, extension);
    int count = line.Replace("%FULLFILENAME%", file);
    count += line.Replace("%JUSTFILENAME%", JustFileName(name, extension));
    count += line.Replace("%SHORTFILENAME%", ZQ_GetShortPathLower(file));
    count += line.Replace("%FILEDIR%", folder);
    return count;
}

// Matches the exact lower-case word only. A tool that names just "find" therefore gets the verb
// and not the program of that name; "/usr/bin/find" is an ordinary program.
bool IsShellVerb(const std::string& word)
{
    static const std::array<const char*, 5> kVerbs = {"edit", "explore", "find", "open", "print"};
    for (const char* verb : kVerbs)
        if (word == verb)
            return true;
    return false;
}

// A name with a slash, a backslash or a "%" is a path or may expand to one, so the PATH is not
// searched for it: "ffmpeg" is bare, "bin/ffmpeg" and "%TEMP%/ffmpeg" are not.
bool IsBareProgramName(const std::string& program)
{
    return !program.empty() && program.find('/') == std::string::npos &&
           program.find('\\') == std::string::npos && program.find('%') == std::string::npos;
}

// A bare program name ("ffmpeg") that is not beside the tool file is looked
// up on the PATH, as a Linux user expects.
std::string ResolveProgram(const std::string& program, const std::string& toolFolder)
{
    if (program.empty())
        return std::string();
    std::string resolved =
        ZQ_ResolveFolderPath(program, std::string(), toolFolder, toolFolder, toolFolder, toolFolder, false);
    // A program beside the tool file wins over one on the PATH. With no tool folder there is no
    // such place, so the PATH is tried without checking resolved. If the PATH has no match either,
    // resolved is still returned.
    if (IsBareProgramName(program) && (toolFolder.empty() || !ZQ_FileExists(resolved))) {
        const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
        if (!found.isEmpty())
            return found.toStdString();
    }
    return resolved;
}

} // namespace

TZqFileToolManager::TZqFileToolManager(std::shared_ptr<TZqToolLauncher> toolLauncher)
{
    SetLauncher(std::move(toolLauncher));
}

TZqFileToolManager::~TZqFileToolManager()
{
    ClearTools();
}

void TZqFileToolManager::SetLauncher(std::shared_ptr<TZqToolLauncher> toolLauncher)
{
    // launcher is set nowhere else and the constructor comes through here, so it is not null when
    // RunCommandlineStr uses it.
    launcher = toolLauncher ? std::move(toolLauncher) : std::make_shared<TZqProcessToolLauncher>();
}

// The manager keeps ownership; the pointer ends with the next ClearTools, RescanToolDirectory or
// LoadToolFile.
TZqFileTool* TZqFileToolManager::GetTool(int index) const
{
    return index >= 0 && index < GetToolCount() ? tools[static_cast<std::size_t>(index)].get() : nullptr;
}

void TZqFileToolManager::ClearTools()
{
    tools.clear();
}

int TZqFileToolManager::RescanToolDirectory()
{
    ClearTools();
    lister.Rescan(true);
    int count = 0;
    for (const ConfigEntry* entry : lister.GetEntries())
        if (entry)
            count += ParseToolFile(*entry);
    return count;
}

bool TZqFileToolManager::LoadToolFile(const std::string& path)
{
    // The old tools go before the path is checked, so a failed load leaves an empty list and not
    // the previous one.
    ClearTools();
    lister.ClearEntries();
    if (!ZQ_FileExists(path))
        return false;
    const ConfigEntry* entry = lister.AddFile(path, nullptr);
    if (!entry)
        return false;
    ParseToolFile(*entry);
    return true;
}

int TZqFileToolManager::ParseToolFile(const ConfigEntry& entry)
{
    std::string text;
    if (!IsReadableToolFile(entry.GetPath()) || !ZQ_ReadTextFile(text, entry.GetPath()))
        return 0;
    // The closing "@" ends the last field.
    text += "\n@";
    std::string key, value, line;
    TZqFileTool* current = nullptr;
    bool newTool = true;
    int count = 0;
    while (ZQ_SplitOffFirstField(text, line, '\n')) {
        // Skipped inside a value too, so a value of several lines cannot hold a blank line or one
        // starting with "//".
        if (line.empty() || (line.size() >= 2 && line.compare(0, 2, "//") == 0))
            continue;
        if (line[0] != '@') {
            // A line without "@" continues the open value: "@note=a" followed by "b" gives "a", a
            // line break and "b".
            value = value.empty() ? line : value + "\n" + line;
            continue;
        }
        // A field is stored only when the next "@" line shows it is complete, which is why the end
        // marker was added to the text. The tool itself is made with its first field, so repeated
        // "@" lines add no empty tools.
        if (!key.empty()) {
            if (newTool) {
                auto tool = std::make_unique<TZqFileTool>();
                tool->SetFileName(entry.GetPath());
                tool->SetValue("filelabel", entry.GetName(), false);
                current = tool.get();
                tools.push_back(std::move(tool));
                ++count;
                newTool = false;
            }
            current->SetValue(key, value, false);
        }
        key.clear();
        value.clear();
        if (line == "@") {
            newTool = true;
            continue;
        }
        std::string rest = line.substr(1);
        std::string name;
        // Split at the first "=" only: "@commandlinearg=-q=5" gives the key "commandlinearg" and
        // the value "-q=5".
        ZQ_SplitOffFirstField(rest, name, '=');
        if (name.empty())
            continue; // no key: the line and its continuation belong to no field
        key = name;
        value = rest;
    }
    return count;
}

// pattern is changed in place as well as returned, so a caller who needs it again must pass a
// copy.
TZqToolCommandLine TZqFileToolManager::ExpandFileTokens(TZqToolCommandLine& pattern, const std::string& file,
                                                        const TZqToolErrorReporter& reporter)
{
    const std::string asWritten = pattern.Text();
    if (ReplaceFileTokens(pattern, file) > 0 && file.empty()) {
        if (reporter)
            reporter(kMissingFileMessage + asWritten);
        return TZqToolCommandLine();
    }
    return pattern;
}

// The modes are tried in a fixed order: multifilepattern wins over a list, and a list over single
// files. True does not mean that a program started, as the results of RunCommandlineStr are not
// passed on.
bool TZqFileToolManager::RunToolOnFiles(TZqFileTool& tool, const std::vector<std::string>& files,
                                        const std::string& tempFolder, Tstrstrmap variables,
                                        const TZqToolOverrideHook& hook, const TZqToolErrorReporter& reporter,
                                        const TZqToolFileCallback& perFile)
{
    const std::string program = tool.GetValue("commandlineapp");
    TZqToolCommandLine arguments(tool.GetValue("commandlinearg"));
    const std::string listName = tool.GetValue("listfilename");
    const std::string pattern = tool.GetValue("multifilepattern");
    const std::string separator = tool.GetValue("multifileseparator");

    if (!pattern.empty()) {
        TZqToolCommandLine joined;
        for (const std::string& file : files) {
            if (perFile)
                perFile(variables, file);
            TZqToolCommandLine copy(pattern);
            const TZqToolCommandLine expanded = ExpandFileTokens(copy, file, reporter);
            // A blank and multifileseparator go in front of an expansion only once joined has
            // text. With no files joined stays empty, and the tool is still run once.
            if (joined.Text().empty()) {
                joined = expanded;
            } else {
                joined.AppendText(" " + separator);
                joined.Append(expanded);
            }
        }
        arguments.Replace("%MULTIFILES%", joined);
        arguments.ReplaceVariables(variables);
        RunCommandlineStr(tool, program, arguments, std::string(), hook, reporter);
        return true;
    }
    if (!listName.empty() || arguments.ContainsToken("%LISTFILENAME%")) {
        ListFile list = PlanList(tool, files, tempFolder);
        if (list.error.empty())
            list.Write();
        return RunToolOnList(tool, list, variables, hook, reporter);
    }
    if (files.empty()) {
        arguments.ReplaceVariables(variables);
        RunCommandlineStr(tool, program, arguments, std::string(), hook, reporter);
        return true;
    }
    for (const std::string& file : files) {
        if (perFile)
            perFile(variables, file);
        arguments.ReplaceVariables(variables);
        RunCommandlineStr(tool, program, arguments, file, hook, reporter);
    }
    return true;
}

// Repeats the choice of modes in RunToolOnFiles; the two must be changed together, or a caller
// would plan a list for a run that uses none.
bool TZqFileToolManager::WritesList(const TZqFileTool& tool)
{
    return tool.GetValue("multifilepattern").empty() &&
           (!tool.GetValue("listfilename").empty() ||
            TZqToolCommandLine(tool.GetValue("commandlinearg")).ContainsToken("%LISTFILENAME%"));
}

// Copies what the list needs out of the tool into plain strings, so that Write can run on another
// thread without the tool.
TZqFileToolManager::ListFile TZqFileToolManager::PlanList(const TZqFileTool& tool,
                                                          const std::vector<std::string>& files,
                                                          const std::string& tempFolder)
{
    ListFile list;
    list.label = tool.GetLabel();
    list.toolFolder = tool.GetFileFolder();
    list.tempFolder = tempFolder;
    list.listName = tool.GetValue("listfilename");
    if (list.listName.empty())
        list.listName = list.label;
    for (const std::string& file : files) {
        // With one name per line, a name holding a line break would be read as two files, so the
        // whole list is refused.
        if (file.find_first_of("\r\n") != std::string::npos) {
            list.error = "the file name \"" + file + "\" contains a line break, which a list of file names cannot hold.";
            return list;
        }
        if (!list.text.empty())
            list.text += '\n';
        list.text += file;
    }
    return list;
}

std::string TZqFileToolManager::ListFile::Folder() const
{
    return ZQ_ResolveFolderPath(ListFileFolder(tempFolder), std::string(), toolFolder, toolFolder, toolFolder,
                                toolFolder, false);
}

bool TZqFileToolManager::ListFile::Write()
{
    const std::string extension = listName.find('.') == std::string::npos ? "txt" : "";
    // A name of its own for every run: an earlier tool may still be reading
    // its list when the next run starts.
    path = ZQ_BuildFileNameFromTemplate(toolFolder, toolFolder, toolFolder, ListFileFolder(tempFolder), extension,
                                        listName, std::string(), -1, true, false, true, true);
    if (path.empty())
        return true; // no name to be had: the tool gets none, as it always has
    CleanOldListFiles(ZQ_GetParentFolder(path));
    if (ZQ_WriteFileAtomic(path, text, &error))
        return true;
    ZQ_DeleteFile(path); // the empty file that reserved the name
    path.clear();
    // RunToolOnList knows a failed write only by a non-empty error, so one is set even when the
    // writer gave no text.
    if (error.empty())
        error = "its list of file names could not be written.";
    return false;
}

bool TZqFileToolManager::RunToolOnList(TZqFileTool& tool, const ListFile& list, const Tstrstrmap& variables,
                                       const TZqToolOverrideHook& hook, const TZqToolErrorReporter& reporter)
{
    // A tool must never work on a list that is missing or cut short.
    if (!list.error.empty()) {
        if (reporter)
            reporter("The tool \"" + tool.GetLabel() + "\" was not run: " + list.error);
        return false;
    }
    TZqToolCommandLine arguments(tool.GetValue("commandlinearg"));
    arguments.Replace("%LISTFILENAME%", list.path);
    arguments.ReplaceVariables(variables);
    // The list also stands in as the command's file, so "%FULLFILENAME%" and the other file tokens
    // refer to the list.
    RunCommandlineStr(tool, tool.GetValue("commandlineapp"), arguments, list.path, hook, reporter);
    return true;
}

// arguments comes by value: file tokens are replaced in the copy, and the caller's line keeps them
// for the next file.
int TZqFileToolManager::RunCommandlineStr(TZqFileTool& tool, const std::string& program,
                                          TZqToolCommandLine arguments, const std::string& file,
                                          const TZqToolOverrideHook& hook,
                                          const TZqToolErrorReporter& reporter)
{
    const std::string asWritten = program + " " + arguments.Text();
    const std::string workingDir = tool.GetValue("workingdir");
    const std::string windowState = tool.GetValue("windowstate");
    const std::string toolFolder = tool.GetFileFolder();

    std::string programText = program;
    ZQ_Trim(programText);
    const bool verb = IsShellVerb(programText);
    const std::string resolved = verb ? programText : ResolveProgram(programText, toolFolder);

    std::string fileFolder, fileName, fileExtension;
    ZQ_SplitPath(file, fileFolder, fileName, fileExtension);
    std::string commandFolder, commandName, commandExtension;
    ZQ_SplitPath(resolved, commandFolder, commandName, commandExtension);

    if (ReplaceFileTokens(arguments, file) > 0 && file.empty()) {
        if (reporter)
            reporter(kMissingFileMessage + asWritten);
        return 0;
    }
    arguments.ExpandEnvironment();
    arguments.Replace("%COMMANDDIR%", verb ? std::string() : commandFolder);
    arguments.Replace("%FILEDIR%", fileFolder);

    TZqToolCommand command;
    if (!workingDir.empty())
        command.workingFolder = ZQ_ResolveFolderPath(workingDir, std::string(), toolFolder, toolFolder,
                                                     toolFolder, toolFolder, false);
    command.showCommand = ZQ_WindowStateToShowCmd(windowState);
    std::vector<std::string> argumentList = arguments.Arguments();
    if (verb) {
        command.operation = programText;
        command.verb = true;
        // The verb's target is one string, so the split arguments are joined again with single
        // blanks: "my" and "clip.avi" give "my clip.avi".
        for (const std::string& part : argumentList)
            command.program += (command.program.empty() ? "" : " ") + part;
    } else {
        command.program = resolved;
        command.arguments = std::move(argumentList);
        command.searched = IsBareProgramName(programText);
    }

    if (hook) {
        // The hook gets the resolved program; for a verb the argument text is empty, as the target
        // already stands in program.
        const int answer =
            hook(command.operation, command.program, command.verb ? std::string() : arguments.Text());
        if (answer != 0)
            return answer;
    }
    return launcher->Launch(command);
}

// The result is still a template: an empty tempFolder gives "%TEMP%/ToolLists", and "/var/x/"
// gives "/var/x/ToolLists".
std::string TZqFileToolManager::ListFileFolder(const std::string& tempFolder)
{
    std::string folder = tempFolder.empty() ? std::string("%TEMP%") : tempFolder;
    ZQ_StripTrailingSlash(folder);
    return folder + "/ToolLists";
}

void TZqFileToolManager::CleanOldListFiles(const std::string& folder)
{
    std::error_code error;
    // The error_code forms report failure without throwing, so a missing or unreadable folder just
    // ends the loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        // is_regular_file follows links, so links are tested for separately and left alone.
        if (!it->is_regular_file(statError) || it->is_symlink(statError))
            continue;
        const fs::file_time_type written = it->last_write_time(statError);
        // A file whose time cannot be read is kept, and a failed removal is ignored.
        if (!statError && written < kSessionStart)
            fs::remove(it->path(), statError);
    }
}
