/*
 * Checks how the real main window lists custom tools in its menu, runs them and reports the
 * outcome. The fixture writes tool files and hands the form a launcher that records commands, so
 * no tool program is started here. A test triggers a run on the form, then compares the recorded
 * commands with what the user would notice: status bar, log, message boxes and beeps. The
 * launcher's result and process are set before the run they are to affect. Tests that change the
 * tool files later rescan or rebuild the menu before looking at it again.
 */
#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailView.h"
#include "media/tools/TZqRecordingToolLauncher.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/Eventually.h"
#include "tests/support/RealMainWindowTest.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

using orvanta::test::TempDir;
using Args = std::vector<std::string>;

// The real main window with a recording launcher, on a program folder whose
// Tools folder the test fills first.
class MainWindowTools : public orvanta::test::RealMainWindowTest {
protected:
    // The tool files have to be on disk before the base SetUp runs, because the first test expects
    // the finished menu without asking for a rescan.
    void SetUp() override
    {
        // One file can hold several tools: the lone "@" ends Echo, so Second is item 1 of the same
        // file. Third then gets menu index 2, although it is item 0 of its own file.
        program.write("Tools/a.tool",
                      "@label=Echo\n@commandlineapp=/bin/echo\n"
                      "@commandlinearg=%V_STARTFRAME% %V_ENDFRAME% %V_DEINTERLACE% %QUANTITY%\n"
                      "@\n@label=Second\n@commandlineapp=/bin/second\n@commandlinearg=%FULLFILENAME%\n");
        program.write("Tools/b.tool",
                      "@label=Third\n@commandlineapp=/bin/third\n@iconfile=%TOPDIR%/pic.png\n");
        // Retired is expected in no menu below: tools in the "Old" folder are left out, while
        // those in "Sub" are found.
        program.write("Tools/Old/c.tool", "@label=Retired\n");
        program.write("Tools/pic.png", std::string("\x89PNG\r\n\x1a\n", 8)); // not a readable picture
        patientWithDrives = true;
        RealMainWindowTest::SetUp();
    }
    // The form and the fixture share one launcher object. It is a member initialiser, so it exists
    // before SetUp, and a test can change its result or process while the form is using it.
    void AdjustSetup(TMainFormSetup& setup) override { setup.toolLauncher = launcher; }
    QStringList menuTexts() const
    {
        // Separators carry no text, so they are written as "--" to let one list comparison check
        // the grouping as well as the order.
        QStringList texts;
        for (QAction* a : form->MMenuItem_RunTool->actions())
            texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
        return texts;
    }
    // The file is read anew on each call, so a test sees the lines written up to that moment. A
    // copy kept in a variable does not grow.
    std::string log() const { return TempDir::read(form->ConfigFolder + "OperationsLog.txt"); }
    const std::vector<TZqToolCommand>& commands() const { return launcher->commands; }

    TempDir media;
    std::shared_ptr<TZqRecordingToolLauncher> launcher = std::make_shared<TZqRecordingToolLauncher>();
};

TEST_F(MainWindowTools, MenuListsTheToolsInOrderAboveTheFixedItems)
{
    // Tools follow the order of their files and, inside a file, the order in which they are
    // written.
    EXPECT_EQ(menuTexts(),
              (QStringList{"Echo", "Second", "Third", "--", "&Rescan tool directory", "Manage tool files"}));
    // The tag on each menu item is the tool's index over all files, here 0 to 2. It links a
    // clicked item to its tool.
    const QList<QAction*> items = form->MMenuItem_RunTool->actions();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i]->property(TMainForm::kMenuItemTagProperty).toInt(), i);

    // Two more tools in a subfolder bring the count from 3 to 5, the number the rescan message has
    // to show.
    program.write("Tools/Sub/d.tool", "@label=Fourth\n@\n@label=Fifth\n");
    items[0]->setEnabled(false);
    form->MMenuItem_RescanToolsClick();
    EXPECT_EQ(menuTexts(), (QStringList{"Echo", "Second", "Third", "Fourth", "Fifth", "--",
                                        "&Rescan tool directory", "Manage tool files"}));
    // This must stop the test when it fails, because back() on an empty list is undefined.
    ASSERT_FALSE(fakes.messages->boxes.empty());
    EXPECT_EQ(fakes.messages->boxes.back().text,
              "Rescan of Tool directory is complete.\n\nNumber of Tools discovered: 5");

    // Opening the menu enables every tool item.
    form->MMenuItem_RunTool->actions()[0]->setEnabled(false);
    form->MMenuItem_RunToolClick();
    EXPECT_TRUE(form->MMenuItem_RunTool->actions()[0]->isEnabled());
    // A file that is no picture keeps the default icon.
    EXPECT_EQ(form->MMenuItem_RunTool->actions()[2]->property("IconFile").toString(), QString());

    // "%TOPDIR%" in "iconfile" is the Tools folder; a tool file's own ".ico" is found beside it.
    QImage picture(16, 16, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before being saved.
    picture.fill(Qt::red);
    // The valid picture replaces the unreadable one under the same name. Third's "iconfile" line
    // is unchanged, so only the file's content decides whether the icon is taken.
    ASSERT_TRUE(picture.save(QString::fromStdString(program.file("Tools/pic.png"))));
    ASSERT_TRUE(picture.save(QString::fromStdString(program.file("Tools/Sub/d.ico")), "ICO"));
    form->RebuildToolsMenu();
    const QList<QAction*> rebuilt = form->MMenuItem_RunTool->actions();
    // Index 2 is Third with its explicit "iconfile"; index 3 is Fourth, the first tool of
    // Sub/d.tool, which names no icon and gets d.ico by its file's name.
    EXPECT_EQ(rebuilt[2]->property("IconFile").toString().toStdString(), program.file("Tools/pic.png"));
    EXPECT_EQ(rebuilt[3]->property("IconFile").toString().toStdString(), program.file("Tools/Sub/d.ico"));
    EXPECT_EQ(rebuilt[0]->property("IconFile").toString(), QString()); // no a.ico
}

TEST_F(MainWindowTools, ConfigurationsMenuIsFilledByTheSameFiller)
{
    TempDir saved;
    ZqConfigManager<ConfigEntry> lister;
    saved.write("Studio.cfg", "");
    saved.write("R&D.cfg", "");
    lister.SetPatterns("*.cfg", false, true);
    lister.SetDirectories(saved.str());
    lister.Rescan(true);
    QMenu* menu = form->MMenuItem_Configurations;
    // Items without the tag property are the fixed ones. They are counted before the first fill so
    // that the expected total does not depend on how many the form has.
    int fixed = 0;
    for (QAction* a : menu->actions())
        fixed += a->property(TMainForm::kMenuItemTagProperty).isValid() ? 0 : 1;
    form->FillMenuFromConfigEntries(lister.GetEntries(), menu, &TMainForm::MMenuItem_LoadConfigurationClick,
                                    TMainForm::kConfigurationImageIndex);
    // The second fill must replace the entries of the first: the size stays at fixed + 2 and does
    // not become fixed + 4.
    form->FillMenuFromConfigEntries(lister.GetEntries(), menu, &TMainForm::MMenuItem_LoadConfigurationClick,
                                    TMainForm::kConfigurationImageIndex);
    ASSERT_EQ(int(menu->actions().size()), fixed + 2);
    // A single "&" in a menu text marks a shortcut key in Qt, so the one in the name is doubled to
    // be shown. The entries come out sorted, not in the order they were written, and stand above
    // the fixed items.
    EXPECT_EQ(menu->actions()[0]->text(), "R&&D");
    EXPECT_EQ(menu->actions()[1]->text(), "Studio");
    EXPECT_EQ(menu->actions()[1]->property(TMainForm::kMenuItemTagProperty).toInt(), 1);
}

TEST_F(MainWindowTools, MenuRunsUseFramesButtonRunsUseTheDataFile)
{
    // A spin box clamps setValue to its range, so the maxima are raised before 10 and 250 are set.
    form->SpinEditStartFrame->setMaximum(100000);
    form->SpinEditEndFrame->setMaximum(100000);
    form->SpinEditStartFrame->setValue(10);
    form->SpinEditEndFrame->setValue(250);
    form->CheckBoxDeInterlacePlayback->setChecked(true);

    // A run from the menu has no quantity: the 4 set here is reset to 0, and the token reaches the
    // program as the literal text "%QUANTITY%".
    form->Quantity = 4;
    form->MMenuItem_ToolClick(form->MMenuItem_RunTool->actions()[0]);
    EXPECT_EQ(form->Quantity, 0);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].arguments, (Args{"10", "250", "1", "%QUANTITY%"}));
    // Nothing of it runs any more (the fake starts no process): said in the log only.
    EXPECT_EQ(form->StatusBarPanel0->text(), "");
    EXPECT_NE(log().find("Running tool Echo on 0 file(s)."), std::string::npos);

    const std::string clip = media.write("clip a.avi", "x");
    // The data file is named after the whole clip name plus ".dat". Its marks 3600 and 7200 differ
    // from the spin boxes' 10 and 250, so the recorded arguments show which source was used.
    media.write("clip a.avi.dat", "@mark.start=3600\n@mark.end=7200\n@playback.deinterlace=1\n");
    const std::string bare = media.write("bare.avi", "x");
    // Runs by file name keep the quantity: both of the following runs pass 3.
    form->Quantity = 3;
    // A bare tool file name is looked up in the Tools folder, while the next call gives the full
    // path. The log line checked below names the full path for the bare name too.
    form->RunCustomToolFile(QStringLiteral("a.tool"), QString::fromStdString(clip), 0);
    form->RunCustomToolFile(QString::fromStdString(program.file("Tools/a.tool")),
                            QString::fromStdString(bare), 0);
    ASSERT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[1].arguments, (Args{"3600", "7200", "1", "3"}));
    // Without a data file the marks are -1 and deinterlacing is 0. The check box is still on and
    // the spin boxes still hold 10 and 250, so nothing leaks in from the form.
    EXPECT_EQ(commands()[2].arguments, (Args{"-1", "-1", "0", "3"}));
    EXPECT_NE(log().find("Running custom tool Echo (" + program.file("Tools/a.tool") + " index 0) on file " +
                         clip + "."),
              std::string::npos);

    // Index 1 counts within the given file and selects Second. The blank in the clip's name does
    // not split the argument, although the template has no quotes around the token.
    form->RunCustomToolFile(QStringLiteral("a.tool"), QString::fromStdString(clip), 1);
    ASSERT_EQ(commands().size(), 4u);
    EXPECT_EQ(commands()[3].program, "/bin/second");
    EXPECT_EQ(commands()[3].arguments, Args{clip});
}

TEST_F(MainWindowTools, MenuRunOnTheSelectedThumbnails)
{
    // One name has a blank and the other a semicolon; both must reach the list file unchanged.
    const std::string a = media.write("a b.jpg", "x");
    const std::string b = media.write("c;d.avi", "x");
    program.write("Tools/z.tool", "@label=List\n@listfilename=sel\n@commandlineapp=/bin/cat\n"
                                  "@commandlinearg=%LISTFILENAME%\n");
    form->RebuildToolsMenu();
    form->SelectFolder(media.str());
    ASSERT_TRUE(form->WaitForFolderListing());
    form->GetFileStrip()->GetView()->SelectAllItems();
    // The item is found by its label, so the test does not depend on where z.tool is sorted among
    // the others.
    QAction* list = nullptr;
    for (QAction* item : form->MMenuItem_RunTool->actions())
        if (item->text() == "List")
            list = item;
    ASSERT_NE(list, nullptr);
    // The status bar says the tool runs while its program runs, and no longer.
    QProcess cat;
    // Without arguments cat reads its input until that is closed, so the test decides when the
    // "tool" ends. Its process id is given to the launcher as the one that was started.
    cat.start(QStringLiteral("/bin/cat"), {});
    ASSERT_TRUE(cat.waitForStarted(5000));
    launcher->process = cat.processId();
    form->MMenuItem_ToolClick(list);
    ASSERT_EQ(commands().size(), 1u);
    ASSERT_EQ(commands()[0].arguments.size(), 1u);
    // The list holds one full path per line, with no line break after the last.
    EXPECT_EQ(TempDir::read(commands()[0].arguments[0]), a + "\n" + b);
    EXPECT_EQ(form->StatusBarPanel0->text(), "Running tool List on 2 file(s).");
    // Pending events are handled once while cat still runs, so a status text cleared too early
    // would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusBarPanel0->text(), "Running tool List on 2 file(s).");
    // Closing the input ends cat. The form learns of it through later events, hence the wait of up
    // to 5 seconds for the empty text.
    cat.closeWriteChannel();
    ASSERT_EVENTUALLY(form->StatusBarPanel0->text().isEmpty(), 5000)
        << form->StatusBarPanel0->text().toStdString();
    cat.waitForFinished(5000);
}

// The shipped "Open containing folder" tool on a desktop without a file
// manager: one message for the run, naming the folder once.
TEST_F(MainWindowTools, ShippedOpenFolderToolSaysWhenTheDesktopCannotOpen)
{
    // The tool file comes from the source tree, so the test fails if the shipped file and the
    // form's handling of it drift apart.
    program.write("Tools/open-folder.tool",
                  TempDir::read(ORVANTA_TEST_SOURCE_DIR "/resources/program/Tools/open-folder.tool"));
    media.write("a.jpg", "x");
    media.write("b.avi", "x");
    form->RebuildToolsMenu();
    form->SelectFolder(media.str());
    ASSERT_TRUE(form->WaitForFolderListing());
    form->GetFileStrip()->GetView()->SelectAllItems();
    QAction* open = nullptr;
    for (QAction* item : form->MMenuItem_RunTool->actions())
        if (item->text() == "Open containing folder")
            open = item;
    ASSERT_NE(open, nullptr);

    // The fake answers each launch with this code. The two selected files give two commands in the
    // same folder, yet only one message box may appear.
    launcher->result = ZQ_SHELL_ERR_NOASSOC;
    form->MMenuItem_ToolClick(open);
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[0].operation, "explore");
    EXPECT_EQ(commands()[0].program, media.str());
    ASSERT_EQ(fakes.messages->boxes.size(), 1u);
    EXPECT_EQ(fakes.messages->boxes[0].text,
              "The folder could not be opened: this desktop has no file manager registered for folders.\n\n"
              "You can open it yourself, it is:\n\n" +
                  QString::fromStdString(media.str()));
    // Nothing runs any more: the status bar does not say it does.
    EXPECT_EQ(form->StatusBarPanel0->text(), "");

    // Opened, or a program that did not start: no box. Handed to the desktop,
    // the run is over; what did not start is said after the run's own line.
    launcher->result = ZQ_SHELL_OPEN_OK;
    form->MMenuItem_ToolClick(open);
    EXPECT_EQ(form->StatusBarPanel0->text(), "");
    launcher->result = ZQ_SHELL_ERR_FILE_NOT_FOUND;
    form->MMenuItem_ToolClick(form->MMenuItem_RunTool->actions()[1]);
    // Three runs on two files each make 6 commands. The box count stays at the 1 from the first
    // run.
    EXPECT_EQ(commands().size(), 6u);
    EXPECT_EQ(fakes.messages->boxes.size(), 1u);
    EXPECT_EQ(form->StatusBarPanel0->text(), "Tool not run: the program '/bin/second' was not found.");
    const std::string text = log();
    EXPECT_LT(text.rfind("Running tool Second on 2 file(s)."),
              text.rfind("Tool not run: the program '/bin/second'"));
}

// The shipped "Convert clip to MP4" without ffmpeg: the program is named as
// written, with where it was looked for. One that is there but does not start
// is named by its path.
TEST_F(MainWindowTools, ShippedConvertToolSaysWhereItsMissingProgramWasLookedFor)
{
    program.write("Tools/convert-to-mp4.tool",
                  TempDir::read(ORVANTA_TEST_SOURCE_DIR "/resources/program/Tools/convert-to-mp4.tool"));
    program.write("Tools/broken.tool", "@label=Broken\n@commandlineapp=/etc/hostname\n");
    const std::string clip = media.write("c.avi", "x");
    // The search path is reduced to a folder that holds only the clip, so an ffmpeg installed on
    // the machine is not found. It is restored right after the run, ahead of the ASSERT that could
    // leave the test early.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(media.str()));
    form->RebuildToolsMenu();
    launcher->result = ZQ_SHELL_ERR_FILE_NOT_FOUND;
    form->RunCustomToolFile(QStringLiteral("convert-to-mp4.tool"), QString::fromStdString(clip), 0);
    qputenv("PATH", path);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(form->StatusBarPanel0->text().toStdString(),
              "Tool not run: the program 'ffmpeg' was not found, neither in '" + program.file("Tools") +
                  "' nor on the search path.");
    // The launcher still answers "file not found", but /etc/hostname exists, so the message says
    // that it could not be started.
    form->RunCustomToolFile(QStringLiteral("broken.tool"), QString::fromStdString(clip), 0);
    EXPECT_EQ(form->StatusBarPanel0->text(),
              "Tool not run: the program '/etc/hostname' could not be started.");
    const std::string text = log();
    EXPECT_LT(text.find("Running custom tool Convert clip to MP4"),
              text.find("Tool not run: the program 'ffmpeg'"));
}

TEST_F(MainWindowTools, BadToolFilesAndIndexesAreReportedWithABeep)
{
    const std::string clip = media.write("c.avi", "x");
    const std::string toolFile = program.file("Tools/a.tool");
    // a.tool has the items 0 and 1, so 2 is the first index past the end and -1 lies before the
    // start.
    for (int index : {2, -1}) {
        SCOPED_TRACE(index);
        // Beeps add up over the loop, so each pass compares with the count taken just before its
        // own call.
        const auto beeps = fakes.beeper->reasons.size();
        EXPECT_FALSE(form->RunCustomToolFile(QStringLiteral("a.tool"), QString::fromStdString(clip), index));
        EXPECT_NE(log().find("FAILED to find indexed item in custom tool file (" + toolFile + " index " +
                             std::to_string(index) + ")"),
                  std::string::npos);
        EXPECT_EQ(form->StatusBarPanel0->text().toStdString(), "Tool not run: the tool file '" + toolFile +
                                                                   "' has no item " + std::to_string(index) +
                                                                   ".");
        EXPECT_EQ(fakes.beeper->reasons.size(), beeps + 1);
    }
    const auto beeps = fakes.beeper->reasons.size();
    EXPECT_FALSE(form->RunCustomToolFile(QStringLiteral("missing.tool"), QString::fromStdString(clip), 0));
    EXPECT_NE(log().find("FAILED to load custom tool file (" + program.file("Tools/missing.tool") + ")"),
              std::string::npos);
    EXPECT_EQ(form->StatusBarPanel0->text().toStdString(), "Tool not run: the tool file '" +
                                                               program.file("Tools/missing.tool") +
                                                               "' is missing or unreadable.");
    EXPECT_EQ(fakes.beeper->reasons.size(), beeps + 1);
    // No tool has index 99. The call must start nothing and open no box, as the two checks below
    // show for the whole test.
    form->RunToolOnSelectedFiles(99);
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(fakes.messages->boxes.empty());
}

TEST_F(MainWindowTools, ProgramRunDirectly)
{
    const std::string clip = media.write("my clip.avi", "x");
    form->Quantity = 2;
    // No tool file is involved: the program path itself takes the place of the label in the log
    // line. The quotes in the template are removed, and the name with a blank stays one argument.
    form->RunCommandLineAsTool(QStringLiteral("/usr/bin/cut"),
                               QStringLiteral("-n %QUANTITY% \"%FULLFILENAME%\""), 2,
                               QString::fromStdString(clip));
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].program, "/usr/bin/cut");
    EXPECT_EQ(commands()[0].arguments, (Args{"-n", "2", clip}));
    EXPECT_EQ(commands()[0].showCommand, 1);
    EXPECT_NE(log().find("Running custom tool /usr/bin/cut (directly index 0) on file " + clip + "."),
              std::string::npos);
}

} // namespace
