/*
 * Checks how tool files are parsed into tools and how the tools are numbered, labelled and given
 * icons. The tests either load one file directly or point the manager's lister at a folder and
 * rescan it. In both cases the tools are then read back by index. Faulty text is tolerated: bad
 * parts are dropped and the load still succeeds, while a missing file makes it fail.
 */
#include "media/tools/TZqFileToolManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using orvanta::test::TempDir;

// The tools of one tool file as "key=value" lines, tools separated by "--".
std::string Describe(TZqFileToolManager& manager)
{
    std::string out;
    for (int i = 0; i < manager.GetToolCount(); ++i) {
        if (i)
            out += "--\n";
        // The fields come sorted by key and not in file order, so the expected texts below have
        // "commandlineapp" before "label". The two skipped keys do not come from the written text.
        for (const auto& [key, value] : manager.GetTool(i)->GetFields())
            if (key != "filename" && key != "filelabel")
                out += key + "=" + value + "\n";
    }
    return out;
}

TEST(ToolFile, ParserTable)
{
    struct Case {
        const char* name;
        std::string text;
        std::string tools;
    };
    // Quotes are the least obvious rule: in "quote joins lines" the value of label runs over the
    // line break, so "@commandlineapp=x" becomes part of it and no key of its own. If the partner
    // is missing, that field and all after it are lost, and only label=A remains.
    const Case cases[] = {
        {"only comments, blanks and lone @", "// a\n\n   \n@\n@\n// b\n", ""},
        {"lone @ after the last field", "@label=A\n@\n", "label=A\n"},
        {"two tools", "@label=A\n@\n@label=B\n@commandlineapp=b\n",
         "label=A\n--\ncommandlineapp=b\nlabel=B\n"},
        {"repeated key: the later wins", "@label=A\n@label=B\n", "label=B\n"},
        {"blank and // lines inside a value vanish", "@commandlinearg=one\n\n// note\n  two  \n",
         "commandlinearg=one\ntwo\n"},
        {"key without =", "@label=A\n@commandlinearg\n", "commandlinearg=\nlabel=A\n"},
        {"empty key: the line and its continuation are dropped", "@label=A\n@=x\nmore\n", "label=A\n"},
        {"text before the first key is dropped", "stray\n@label=A\n", "label=A\n"},
        {"colon form is part of the key", "@label:x\n", "label:x=\n"},
        {"= inside quotes does not cut", "@\"a=b\"=c\n", "\"a=b\"=c\n"},
        {"trimmed key and value", "@ label =  A  \n", "label=A\n"},
        {"quote joins lines up to its partner", "@label=\"A\n@commandlineapp=x\"\n@commandlinearg=y\n",
         "commandlinearg=y\nlabel=\"A\n@commandlineapp=x\"\n"},
        {"unbalanced quote swallows the rest", "@label=A\n@commandlinearg=\"x\n@label=B\n", "label=A\n"},
        {"CR LF", "@label=A\r\n@commandlinearg=x\r\ny\r\n", "commandlinearg=x\ny\nlabel=A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and manager for each row keep tools of one case out of the next.
        TempDir dir;
        TZqFileToolManager manager;
        ASSERT_TRUE(manager.LoadToolFile(dir.write("t.tool", c.text)));
        EXPECT_EQ(Describe(manager), c.tools);
    }
}

TEST(ToolFile, LabelsIconsAndIndexesAcrossFiles)
{
    TempDir tools;
    tools.write("a.tool", "@label=A0\n@\n@commandlineapp=x\n");
    tools.write("b.tool", "@label=B0\n@\n@label=B1\n@\n@label=B2\n@iconfile=\n");
    tools.write("Sub/c.tool", "@commandlineapp=y\n");
    tools.write("Old/d.tool", "@label=old\n");
    tools.write("notes.txt", "@label=not a tool\n");
    // Opening a named pipe for reading blocks until someone writes to it, so the scan has to skip
    // it.
    mkfifo(tools.file("pipe.tool").c_str(), 0600); // must not hang the scan

    TZqFileToolManager manager;
    // The lister needs its patterns and folder before the rescan.
    manager.GetLister().SetPatterns("*.tool", false, true);
    manager.GetLister().SetDirectories(tools.str());
    // a.tool gives the indexes 0 and 1, b.tool 2 to 4 and Sub/c.tool 5, six in all. The "Old"
    // folder, the text file and the pipe add none.
    ASSERT_EQ(manager.RescanToolDirectory(), 6);

    EXPECT_EQ(manager.GetTool(0)->GetLabel(), "A0");
    EXPECT_EQ(manager.GetTool(1)->GetLabel(), "unlabeled tool from a");
    EXPECT_EQ(manager.GetTool(2)->GetLabel(), "B0"); // indexes run over all files
    EXPECT_EQ(manager.GetTool(5)->GetLabel(), "unlabeled tool from Sub/c");
    EXPECT_EQ(manager.GetTool(5)->GetFileFolder(), tools.file("Sub"));
    EXPECT_EQ(manager.GetTool(6), nullptr);

    // Without an "iconfile" key the icon is named after the tool file; the argument decides
    // whether its folder is put in front.
    EXPECT_EQ(manager.GetTool(0)->GetIconFileName(false), "a.ico");
    EXPECT_EQ(manager.GetTool(0)->GetIconFileName(true), tools.file("a.ico"));
    EXPECT_EQ(manager.GetTool(4)->GetIconFileName(true), ""); // present but empty
    // A tool made in code belongs to no file, so there is no name to derive an icon or label from.
    TZqFileTool inCode;
    EXPECT_EQ(inCode.GetIconFileName(true), "");
    EXPECT_EQ(inCode.GetLabel(), "unlabeled tool from unknown file");
}

TEST(ToolFile, MissingAndUnreadableFiles)
{
    TempDir dir;
    TZqFileToolManager manager;
    EXPECT_FALSE(manager.LoadToolFile(dir.file("missing.tool")));
    EXPECT_EQ(manager.GetToolCount(), 0);
    // Too big to be a tool file: listed, but read as no tools.
    EXPECT_TRUE(manager.LoadToolFile(dir.write("big.tool", "@label=A\n" + std::string(2 << 20, 'x'))));
    EXPECT_EQ(manager.GetToolCount(), 0);
}

} // namespace
