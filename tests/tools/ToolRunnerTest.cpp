/*
 * Checks how a tool's template and a set of files become commands: the choice between one run per
 * file, one run for all and a list file, the splitting into arguments, and the choice of program,
 * folder and window state. The fixture writes the template to a tool file, loads it and runs it
 * with a recording launcher, so no program starts. A hook notes the argument text before the
 * launch, and a callback collects the messages for the user. Recorded commands, arguments and
 * messages add up within a test, so they are cleared where a new count begins.
 */
#include "foundation/ZqWriteFaults.h"
#include "media/tools/TZqFileToolManager.h"
#include "media/tools/TZqRecordingToolLauncher.h"
#include "tests/support/TempDir.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using orvanta::test::TempDir;
using Args = std::vector<std::string>;

class ToolRunner : public ::testing::Test {
protected:
    // Loads the tool file text and returns its first tool.
    TZqFileTool& tool(const std::string& text)
    {
        // Each call overwrites the same file and loads it again, and the new tools replace the old
        // ones, so index 0 is the tool just written. EXPECT is used because ASSERT cannot stand in
        // a function that returns a value.
        EXPECT_TRUE(manager.LoadToolFile(toolDir.write("t.tool", text)));
        EXPECT_GE(manager.GetToolCount(), 1);
        return *manager.GetTool(0);
    }
    bool run(const std::string& text, const Args& files, const Tstrstrmap& variables = {})
    {
        // The hook returns 0, which lets the run go on to the launcher. It gets the arguments as
        // one text, whereas the launcher records them already split.
        return manager.RunToolOnFiles(
            tool(text), files, temp.str(), variables,
            [this](const std::string&, const std::string&, const std::string& args) {
                hookedArguments.push_back(args);
                return 0;
            },
            [this](const std::string& message) { messages.push_back(message); });
    }
    const std::vector<TZqToolCommand>& commands() const { return launcher->commands; }

    TempDir toolDir, temp;
    // The launcher must be declared before the manager: members are initialised in this order, and
    // the manager takes the pointer in its own initialiser.
    std::shared_ptr<TZqRecordingToolLauncher> launcher = std::make_shared<TZqRecordingToolLauncher>();
    TZqFileToolManager manager{launcher};
    std::vector<std::string> messages;
    std::vector<std::string> hookedArguments;
};

TEST_F(ToolRunner, HostileFileNamesStayOneArgumentEach)
{
    // The names hold blanks, quotes, shell syntax and even this program's own tokens. None of it
    // may split an argument or be expanded a second time: "%QUANTITY%" inside a name stays as it
    // is, while the one in the template becomes 3.
    const Args files = {
        "/m/a b.avi",
        "/m/it's \"q\" \\\".avi",
        "/m/x;rm -rf ~ $(touch p) `id` | cat.avi",
        "/m/%HOME% %QUANTITY% %FILEDIR%.avi",
        "/m dir/-noext",
    };
    const Args justNames = {"a b.avi", "it's \"q\" \\\".avi", "x;rm -rf ~ $(touch p) `id` | cat.avi",
                            "%HOME% %QUANTITY% %FILEDIR%.avi", "-noext"};
    ASSERT_TRUE(run("@commandlineapp=/usr/bin/prog\n"
                    "@commandlinearg=-i \"%FULLFILENAME%\" -o %FILEDIR%/out_%JUSTFILENAME% -q %QUANTITY%\n",
                    files, {{"%QUANTITY%", "3"}}));
    ASSERT_EQ(commands().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        // Only the last file lies in "/m dir". The blank in that folder must not split the "-o"
        // argument, although its tokens stand without quotes in the template.
        const std::string folder = i == 4 ? "/m dir" : "/m";
        EXPECT_EQ(commands()[i].program, "/usr/bin/prog");
        EXPECT_FALSE(commands()[i].verb);
        EXPECT_EQ(commands()[i].arguments,
                  (Args{"-i", files[i], "-o", folder + "/out_" + justNames[i], "-q", "3"}));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ToolRunner, MultiFileModeJoinsPatternsWithTheSeparator)
{
    // The pattern is filled once per file and the results take the place of %MULTIFILES%. The
    // template's quotes go away, while those that belong to a name such as "c".jpg stay.
    ASSERT_TRUE(run("@commandlineapp=/bin/p\n@multifilepattern=\"%FULLFILENAME%\"\n"
                    "@commandlinearg=--files %MULTIFILES% --end\n",
                    {"/m/a b.avi", "/m/\"c\".jpg"}));
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].arguments, (Args{"--files", "/m/a b.avi", "/m/\"c\".jpg", "--end"}));

    struct Case {
        const char* separator;
        const char* joined;
    };
    // Without a separator key the files are joined by a blank. With "," the blank stays and the
    // comma comes after it, giving "a ,b".
    for (const Case& c : {Case{"", "a b"}, Case{"@multifileseparator=,\n", "a ,b"}}) {
        hookedArguments.clear();
        run(std::string(
                "@commandlineapp=/bin/p\n@multifilepattern=%FULLFILENAME%\n@commandlinearg=%MULTIFILES%\n") +
                c.separator,
            {"a", "b"});
        // The joined text is checked through the hook, because the launcher's list no longer shows
        // where blanks stood.
        ASSERT_EQ(hookedArguments.size(), 1u);
        EXPECT_EQ(hookedArguments[0], c.joined);
    }

    // No files: the command still runs once, without file arguments.
    launcher->commands.clear();
    run("@commandlineapp=/bin/p\n@multifilepattern=\"%FULLFILENAME%\"\n@commandlinearg=--files %MULTIFILES% "
        "--end\n",
        {});
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].arguments, (Args{"--files", "--end"}));
}

TEST_F(ToolRunner, FileTokensWithoutAFileStartNothing)
{
    // Neither a file nor a multi-file pattern is given, so the token cannot be filled. The message
    // repeats the command with the token still in it.
    run("@commandlineapp=/usr/bin/prog\n@commandlinearg=\"%FULLFILENAME%\"\n", {});
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0],
        "Commandline tool expected filename but none was provided:\r\n/usr/bin/prog \"%FULLFILENAME%\"");

    // In multi-file mode a file token outside the pattern has no file either.
    messages.clear();
    // %MULTIFILES% can be filled here, but %FILEDIR% stands outside the pattern and one run for
    // all files has no single folder to use.
    run("@commandlineapp=/usr/bin/prog\n@multifilepattern=%FULLFILENAME%\n@commandlinearg=%MULTIFILES% "
        "%FILEDIR%\n",
        {"/m/a.avi"});
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ToolRunner, ModeChoice)
{
    struct Case {
        const char* name;
        std::string keys;
        Args files;
        std::size_t commands;
        bool listFile; // the file tokens name a list file
    };
    // All rows use the same program and differ in their keys. A multi-file pattern wins over
    // "listfilename"; with "listfilename" set, even %FULLFILENAME% means the list file; and the
    // token %LISTFILENAME% is enough to ask for a list without the key.
    const Case cases[] = {
        {"multi-file wins over list",
         "@multifilepattern=%FULLFILENAME%\n@listfilename=sel\n@commandlinearg=%MULTIFILES%\n",
         {"/m/a", "/m/b"},
         1,
         false},
        {"list by name", "@listfilename=sel\n@commandlinearg=%FULLFILENAME%\n", {"/m/a", "/m/b"}, 1, true},
        {"list by token", "@commandlinearg=%LISTFILENAME%\n", {"/m/a"}, 1, true},
        {"no file", "@commandlinearg=-v\n", {}, 1, false},
        {"one run per file", "@commandlinearg=%FULLFILENAME%\n", {"/m/a", "/m/b", "/m/c"}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher->commands.clear();
        run("@label=L\n@commandlineapp=/bin/p\n" + c.keys, c.files);
        ASSERT_EQ(commands().size(), c.commands);
        const Args& args = commands()[0].arguments;
        if (c.listFile) {
            ASSERT_EQ(args.size(), 1u);
            EXPECT_EQ(std::filesystem::path(args[0]).parent_path(), temp.path() / "ToolLists");
        } else if (c.commands == 3) {
            // The third of three runs has to get the third file, so the runs follow the order of
            // the files.
            EXPECT_EQ(commands()[2].arguments, Args{"/m/c"});
        }
    }
}

TEST_F(ToolRunner, ListFilesAreNamedUniquelyAndHoldOneNamePerLine)
{
    const std::string lists = temp.file("ToolLists");
    // Left by an earlier session: removed. Other files of the temporary folder stay.
    const std::string old = temp.write("ToolLists/old.txt", "x");
    // The age is faked by moving the write time back 24 hours, so the clean-up takes the file for
    // a leftover.
    std::filesystem::last_write_time(old,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    // It lies beside the ToolLists folder and not in it, so the clean-up must leave it alone.
    const std::string mine = temp.write("keep.txt", "x");

    const std::string selTool = "@listfilename=sel\n@commandlineapp=/bin/p\n@commandlinearg=%LISTFILENAME%\n";
    run(selTool, {"/m/a b.avi", "/m/c.avi"});
    // sel.txt exists from the run before and its program could still be reading it, so the second
    // list gets the name sel001.txt.
    run(selTool, {"/m/d.avi"});
    // A name that has an extension keeps it; otherwise ".txt" is added. With no files selected the
    // run still takes place, with an empty list.
    run("@listfilename=sel.lst\n@commandlineapp=/bin/p\n@commandlinearg=%LISTFILENAME%\n", {});
    // Without a "listfilename" key the list is named after the label. The blank in "My list.txt"
    // does not split the argument.
    run("@label=My list\n@commandlineapp=/bin/p\n@commandlinearg=\"%LISTFILENAME%\"\n", {"/m/e"});
    ASSERT_EQ(commands().size(), 4u);
    EXPECT_EQ(commands()[0].arguments, Args{lists + "/sel.txt"});
    EXPECT_EQ(commands()[1].arguments, Args{lists + "/sel001.txt"});
    EXPECT_EQ(commands()[2].arguments, Args{lists + "/sel.lst"});
    EXPECT_EQ(commands()[3].arguments, Args{lists + "/My list.txt"});
    EXPECT_EQ(TempDir::read(lists + "/sel.txt"), "/m/a b.avi\n/m/c.avi");
    EXPECT_EQ(TempDir::read(lists + "/sel001.txt"), "/m/d.avi");
    EXPECT_EQ(TempDir::read(lists + "/sel.lst"), "");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(mine));

    // A name with a line break cannot be listed: nothing runs and the user is told.
    launcher->commands.clear();
    // Names are separated by line breaks, so this one would be read as two files. The whole run is
    // refused, not just the one name.
    EXPECT_FALSE(run(selTool, {"/m/a", "/m/two\nlines.avi"}));
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("line break"), std::string::npos);
}

TEST_F(ToolRunner, AListFileThatCannotBeWrittenRunsNothing)
{
    // The list is written in steps, and the first write and the first rename are made to fail in
    // turn. Either failure has to stop the run.
    for (const ZqWriteStep step : {ZqWriteStep::Write, ZqWriteStep::Rename}) {
        ZqWriteFaults::Arm(step, 1, ENOSPC);
        EXPECT_FALSE(
            run("@listfilename=sel\n@commandlineapp=/bin/p\n@commandlinearg=%LISTFILENAME%\n", {"/m/a"}));
        // The fault is switched off again so that it cannot hit a later write.
        ZqWriteFaults::Disarm();
    }
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(messages.size(), 2u);
    // The message gives the system's own text for the error, so the user learns that the disk is
    // full.
    EXPECT_NE(messages[1].find(std::strerror(ENOSPC)), std::string::npos) << messages[1];
    // A failed attempt leaves nothing in the folder, neither a partial list nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(temp.file("ToolLists")));
}

TEST_F(ToolRunner, ProgramsVerbsFoldersAndWindowStates)
{
    struct Case {
        const char* name;
        std::string keys;
        std::string operation;
        bool verb;
        std::string program;
        Args arguments;
        std::string folder;
        int show;
    };
    const std::string d = toolDir.str();
    // The place of sh differs between systems, so the expected path is looked up at run time.
    const std::string sh = QStandardPaths::findExecutable(QStringLiteral("sh")).toStdString();
    // A name that is exactly a known verb becomes the operation, and the arguments become its
    // target. "Open" with a capital is therefore a program, expected in the tool file's folder as
    // it is not found elsewhere. Relative programs and working folders also start from that
    // folder, and %COMMANDDIR% is the folder of the program: "bin/conv" gives "bin". An unknown
    // window state falls back to 1.
    const Case cases[] = {
        {"verb takes the arguments as its target",
         "@commandlineapp=print\n@commandlinearg=\"%FULLFILENAME%\"\n",
         "print",
         true,
         "/m/a b.avi",
         {},
         "",
         1},
        {"verbs compare exactly",
         "@commandlineapp=Open\n@commandlinearg=x\n",
         "open",
         false,
         d + "/Open",
         {"x"},
         "",
         1},
        {"relative program and %COMMANDDIR%",
         "@commandlineapp=bin/conv\n@commandlinearg=%COMMANDDIR%/cfg\n",
         "open",
         false,
         d + "/bin/conv",
         {d + "/bin/cfg"},
         "",
         1},
        {"bare name from the PATH", "@commandlineapp=sh\n", "open", false, sh, {}, "", 1},
        {"working folder",
         "@commandlineapp=/bin/p\n@workingdir=out\n",
         "open",
         false,
         "/bin/p",
         {},
         d + "/out",
         1},
        {"minimize", "@commandlineapp=/bin/p\n@windowstate=minimize\n", "open", false, "/bin/p", {}, "", 7},
        {"Minimize is no state",
         "@commandlineapp=/bin/p\n@windowstate=Minimize\n",
         "open",
         false,
         "/bin/p",
         {},
         "",
         1},
        {"hidden", "@commandlineapp=/bin/p\n@windowstate=hidden\n", "open", false, "/bin/p", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher->commands.clear();
        // One file is given to each case, and the templates without a file token still run exactly
        // once for it.
        run(c.keys, {"/m/a b.avi"});
        ASSERT_EQ(commands().size(), 1u);
        const TZqToolCommand& command = commands()[0];
        EXPECT_EQ(command.operation, c.operation);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.arguments, c.arguments);
        EXPECT_EQ(command.workingFolder, c.folder);
        EXPECT_EQ(command.showCommand, c.show);
    }
}

TEST_F(ToolRunner, EnvironmentTokensOfTheTemplateAreExpandedAsValues)
{
    // The value has a blank on purpose: it must stay inside one argument, "/tmp/a b/x". The single
    // "%" in "50%" starts no token, and the same variable in the file's name is not expanded.
    setenv("ORVANTA_TOOL_TEST", "/tmp/a b", 1);
    run("@commandlineapp=/bin/p\n@commandlinearg=%ORVANTA_TOOL_TEST%/x 50% \"%FULLFILENAME%\"\n",
        {"/m/%ORVANTA_TOOL_TEST%.avi"});
    // Removed before the checks, because an ASSERT that fails would leave the variable set for
    // later tests.
    unsetenv("ORVANTA_TOOL_TEST");
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].arguments, (Args{"/tmp/a b/x", "50%", "/m/%ORVANTA_TOOL_TEST%.avi"}));
}

TEST_F(ToolRunner, HookThatHandlesTheCommandStopsTheStart)
{
    TZqFileTool& t = tool("@commandlineapp=/bin/p\n@commandlinearg=%FULLFILENAME%\n");
    std::string seen;
    // The manager is called directly, without run(), so that the hook can return something other
    // than 0. That value becomes the result and the launcher is not reached.
    const int result = manager.RunCommandlineStr(
        t, "/bin/p", TZqToolCommandLine("%FULLFILENAME%"), "/m/a.avi",
        [&seen](const std::string& op, const std::string& program, const std::string& args) {
            seen = op + "|" + program + "|" + args;
            return 7;
        },
        nullptr);
    EXPECT_EQ(result, 7);
    // The hook sees the arguments with the file already filled in, and "open" as the operation of
    // an ordinary program.
    EXPECT_EQ(seen, "open|/bin/p|/m/a.avi");
    EXPECT_TRUE(commands().empty());
}

} // namespace
