/*
 * Drives a real TMainForm against fake platform services and two temporary folders, and checks
 * what reaches the tray, hot keys, message boxes, desktop opener and settings file. A test calls
 * make() first, which installs the fakes and builds the form, then presets options or fakes, and
 * then runs start(), or DoInitialize() alone where an exit during start-up is the point. The form
 * and the options dialog are also reached through the globals MainForm and OptionsForm, so the
 * fixture sets and clears both around each test. Closing, hiding and exiting are then judged by
 * the form's flags, the fakes' records and the files left on disk.
 */
#include "app/mainform/TMainForm.h"
#include "app/settings/ZqWindowsShortCut.h"
#include "app/shell/ZqApplicationSetup.h"
#include "forms/TOptionsForm.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeySequenceEdit>
#include <QSplitter>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using orvanta::test::TempDir;

// Counts the application's quit requests.
struct QuitWatch : QObject {
    // A filter on the application object sees the events of every object in its thread, which is
    // why eventFilter has to compare the target.
    QuitWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        // Adds 1 only for a Quit event sent to the application itself. Returning false lets the
        // event go on, so watching does not change the outcome.
        count += target == qApp && event->type() == QEvent::Quit;
        return false;
    }
    int count = 0;
};

class MainFormTest : public ::testing::Test {
protected:
    // The dialog exists before the form does, so option() and setHotkey() can preset controls
    // before start() applies them.
    void SetUp() override { OptionsForm = new TOptionsForm(); }
    void TearDown() override
    {
        // The form goes first, while the options dialog still exists. The globals are then cleared
        // so that the next test finds no dangling pointer.
        form.reset();
        MainForm = nullptr;
        delete OptionsForm;
        OptionsForm = nullptr;
    }

    // Builds the form but does not start it up. The returned pointer stays owned by the fixture.
    // Call form.reset() before a second make(), because the new form is constructed before the
    // assignment destroys the old one.
    TMainForm* make(const QStringList& args = {}, bool portable = false)
    {
        TMainFormSetup setup;
        // Fills in the services the form will use and keeps handles to the same fakes. Each make()
        // replaces those handles, so a fake must be adjusted after make(), never before it.
        fakes = ZqFakePlatform::install(setup.services);
        setup.programFolder = program.str();
        setup.configFolder = config.str();
        setup.portable = portable;
        setup.writeUpdaterRedirectFile = [this](const std::string& name, const std::string& folder) {
            // Recorded as one string, such as "Orvanta|/folder/", so that a test compares name and
            // folder together.
            redirects.push_back(name + "|" + folder);
        };
        setup.arguments = args;
        // setup is moved from here, so nothing may read it after this line.
        form = std::make_unique<TMainForm>(std::move(setup));
        MainForm = form.get();
        return form.get();
    }

    // The options dialog's control of that name, made when the dialog lacks it.
    QCheckBox* option(const char* name)
    {
        auto* box = OptionsForm->findChild<QCheckBox*>(QLatin1String(name));
        if (!box) {
            // Parented to the dialog, which then finds it by name and deletes it in TearDown.
            box = new QCheckBox(OptionsForm);
            box->setObjectName(QLatin1String(name));
        }
        return box;
    }
    // Hot-key fields are key-sequence edits that may also expose the stored code.
    void setHotkey(const char* name, int code)
    {
        auto* edit = OptionsForm->findChild<QKeySequenceEdit*>(QLatin1String(name));
        if (!edit) {
            edit = new QKeySequenceEdit(OptionsForm);
            edit->setObjectName(QLatin1String(name));
        }
        // A control that has the HotKey property takes the stored code as it is. A plain
        // key-sequence edit needs it translated to a Qt key, with 0 meaning no key at all.
        if (edit->property("HotKey").isValid())
            edit->setProperty("HotKey", code);
        else if (code == 0)
            edit->clear();
        else
            edit->setKeySequence(QKeySequence(ZQ_WindowsShortCutToQtKey(code)));
    }
    // Start-up as the process entry runs it.
    void start()
    {
        // An exit request on the command line can close the form inside DoInitialize, so each
        // later step runs only while the form is still open.
        form->DoInitialize();
        if (!form->IsClosed())
            form->FinishStartup();
        if (!form->IsClosed())
            form->ShowAtStart();
    }
    std::string settingsFile() const { return config.file("Orvanta.ini"); }
    bool timersStopped() const
    {
        for (const char* name :
             {"TimerEverySecond", "TimerPreRecordCountdown", "TimerDelayedStillCapture",
              "TimerRefreshFilePanel", "TimerDelayedSelection", "TimerReloadResizedThumbnails"}) {
            auto* timer = form->findChild<QTimer*>(QLatin1String(name));
            // A missing timer counts as a failure too, so renaming one cannot make this check pass
            // unnoticed.
            if (!timer || timer->isActive())
                return false;
        }
        return true;
    }

    TempDir program, config;
    ZqFakePlatform fakes{};
    std::unique_ptr<TMainForm> form;
    std::vector<std::string> redirects;
};

TEST_F(MainFormTest, CloseGoesToTheTrayAndExitSavesOnce)
{
    make();
    option("CheckBoxCloseToTray")->setChecked(true);
    start();
    ASSERT_TRUE(form->isVisible());
    // A marker for shutting down: the exit deletes options.tmp, while hiding to the tray does not
    // shut down.
    config.write("options.tmp", "x");

    // close() returns false because the form refuses the close event and hides instead. No
    // settings are saved at this point.
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fakes.tray->visible);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_FALSE(form->HasShutDown());
    EXPECT_TRUE(form->IsReady());

    form->MMenuItem_ExitClick();
    EXPECT_TRUE(form->IsClosed());
    EXPECT_TRUE(form->HasShutDown());
    EXPECT_TRUE(timersStopped());
    EXPECT_FALSE(form->IsReady());
    EXPECT_NE(TempDir::read(settingsFile()).find("[MainForm.rsPropSaver]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(config.file("options.tmp")));
    EXPECT_FALSE(fakes.tray->visible);

    // Neither a later close nor the destructor saves or shuts down again.
    std::filesystem::remove(settingsFile());
    // Both traces of the first exit are reset: a second save would bring back the settings file,
    // and a second shutdown would delete this marker again.
    config.write("options.tmp", "x");
    form->close();
    form.reset();
    MainForm = nullptr;
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_TRUE(std::filesystem::exists(config.file("options.tmp")));
}

TEST_F(MainFormTest, PlainCloseWithoutTrayOptionExits)
{
    make();
    start();
    // With the tray option left alone the close is accepted, so close() returns true and the whole
    // exit has run by the time it returns.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->IsClosed());
    EXPECT_TRUE(form->ExitRequested);
    EXPECT_TRUE(timersStopped());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
}

TEST_F(MainFormTest, SessionEndSkipsTheTrayAndSaves)
{
    make();
    // The option that turns a normal close into hiding is switched on, to show that the end of the
    // session overrides it.
    option("CheckBoxCloseToTray")->setChecked(true);
    start();
    form->EndSession();
    EXPECT_TRUE(form->IsClosed());
    EXPECT_TRUE(form->SessionEnding);
    EXPECT_TRUE(form->HasShutDown());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    EXPECT_FALSE(fakes.tray->visible);
}

TEST_F(MainFormTest, ExitOnTheFirstCommandLineEndsDuringStartup)
{
    // The upper-case spelling shows that case does not matter. The unknown argument accounts for
    // the single balloon and the single beep expected below.
    make({QStringLiteral("-EXIT"), QStringLiteral("-hide"), QStringLiteral("-bogus")});
    form->DoInitialize();
    EXPECT_TRUE(form->IsClosed());
    EXPECT_TRUE(form->HasShutDown());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    // The arguments after the exit request are handled too, but the closed
    // window stays closed; the options were never applied.
    EXPECT_EQ(fakes.tray->balloons.size(), 1u);
    EXPECT_EQ(fakes.beeper->reasons, QStringList{QStringLiteral("commandlineerror")});
    EXPECT_FALSE(form->OptionsApplicable);
    EXPECT_TRUE(fakes.autostart->calls.empty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, StartInTheTrayThenCloseADialog)
{
    // Switched on first, so that the check on quitting depends on ZQ_ConfigureApplication and not
    // on what an earlier test left behind.
    qApp->setQuitOnLastWindowClosed(true);
    ZQ_ConfigureApplication(*qApp);
    make();
    option("CheckBoxStartMinimized")->setChecked(true);
    option("CheckBoxMinimizeToTray")->setChecked(true);
    option("CheckBoxFirstTrayMinimize")->setChecked(true);
    start();

    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->FormShownOnce);
    EXPECT_TRUE(fakes.tray->visible);
    ASSERT_EQ(fakes.tray->balloons.size(), 1u);
    EXPECT_EQ(fakes.tray->balloons[0].title, QStringLiteral("Orvanta"));
    EXPECT_TRUE(fakes.tray->balloons[0].text.startsWith(
        QStringLiteral("The Orvanta program is now minimized down\r\n here to your system tray.")));
    EXPECT_EQ(fakes.tray->balloons[0].icon, ZqTrayIcon::BalloonInformation);
    EXPECT_EQ(fakes.tray->balloons[0].timeoutSeconds, 20);
    // Showing the explanation unticks its own option, which is why the later HideToTray adds no
    // second balloon.
    EXPECT_FALSE(option("CheckBoxFirstTrayMinimize")->isChecked());

    // The options dialog is the only window; closing it must not end the
    // program. Qt quits on the last window only inside the application's own
    // loop, so the close happens there; the quit it would set off is handled
    // before the step queued after the close.
    QuitWatch quits;
    OptionsForm->show();
    QTimer::singleShot(0, OptionsForm, [] {
        OptionsForm->close();
        // exit() leaves the loop without sending a Quit event, so the watch counts only a quit set
        // off by closing the window.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QCoreApplication::exec();
    EXPECT_FALSE(OptionsForm->isVisible());
    EXPECT_EQ(quits.count, 0) << "closing the last window quit the program";
    EXPECT_FALSE(form->IsClosed());

    form->HideToTray();
    EXPECT_EQ(fakes.tray->balloons.size(), 1u); // the explanation comes once

    fakes.tray->doubleClick();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->FormShownOnce);
    EXPECT_FALSE(fakes.tray->visible);
}

TEST_F(MainFormTest, WithoutATrayHidingMinimises)
{
    make();
    // Set after make(), which installs a new tray fake, and before start-up can look at the tray.
    fakes.tray->available = false;
    start();
    form->HideToTray();
    // Qt still counts a minimised window as visible, so the window state is what shows that it was
    // minimised.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(fakes.tray->visible);
}

TEST_F(MainFormTest, MinimiseButtonGoesToTheTrayWhenChosen)
{
    make();
    option("CheckBoxMinimizeToTray")->setChecked(true);
    start();
    form->showMinimized();
    // The hide may follow from a queued event, so the loop runs up to 100 passes of at most 10 ms,
    // about a second, and stops once the window is gone.
    for (int i = 0; i < 100 && form->isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fakes.tray->visible);

    form->RestoreFromTray();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
}

TEST_F(MainFormTest, RedirectFileIsWrittenUnlessPortable)
{
    make({}, true);
    EXPECT_TRUE(form->PortableMode);
    EXPECT_TRUE(redirects.empty());
    form.reset();
    make({}, false);
    // The list survives form.reset(), so one entry in total proves that the portable form wrote
    // none.
    ASSERT_EQ(redirects.size(), 1u);
    EXPECT_EQ(redirects[0], "Orvanta|" + program.str() + "/");
}

TEST_F(MainFormTest, ScaleFontForDpi)
{
    make();
    // The sizes follow 8 * 96 / dpi rounded up: 120 gives 6.4 and so 7, 72 gives 10.67 and so 11,
    // 41 gives 18.7 and so 19. At 40 and at -1 the size stays 8.
    const std::pair<int, int> rows[] = {{96, 8}, {120, 7}, {144, 6}, {72, 11}, {41, 19}, {40, 8}, {-1, 8}};
    for (auto [dpi, size] : rows) {
        SCOPED_TRACE(dpi);
        QFont f = form->font();
        // Every row starts from 8 points again, so one row's result cannot carry over into the
        // next.
        f.setPointSize(8);
        form->setFont(f);
        form->ScaleFontForDpi(dpi);
        EXPECT_EQ(form->font().pointSize(), size);
        EXPECT_EQ(form->font().family(), QStringLiteral("Microsoft Sans Serif"));
    }
}

TEST_F(MainFormTest, OptionsRegisterHotkeysAndAutostart)
{
    make();
    option("CheckBoxStartWithWindows")->setChecked(true);
    setHotkey("HotKey_ImageSnapshot", 0x74);
    setHotkey("HotKey_ImageBurst", 0);
    setHotkey("HotKey_PlayLastFile", 0x78 | 0x4000);
    fakes.hotkeys->refused = {0x78 | 0x4000}; // taken by another program: silently inactive
    start();
    // Of the three keys one is left: ImageBurst has no key and PlayLastFile was refused.
    EXPECT_EQ(fakes.hotkeys->registered, std::vector<int>{0x74});
    ASSERT_EQ(fakes.autostart->calls.size(), 1u);
    EXPECT_TRUE(fakes.autostart->calls[0].first);
    EXPECT_EQ(fakes.autostart->calls[0].second.toStdString(), program.str() + "/orvanta");

    // Opening the options clears them until the next apply.
    form->ShowOptionsDialog();
    EXPECT_TRUE(fakes.hotkeys->registered.empty());
    option("CheckBoxStartWithWindows")->setChecked(false);
    form->ApplyOptions();
    EXPECT_EQ(fakes.hotkeys->registered, std::vector<int>{0x74});
    // The last call is the one that counts, because start-up already recorded a call with true.
    EXPECT_FALSE(fakes.autostart->calls.back().first);

    // A pressed key reaches the shell: the visibility key hides the window.
    setHotkey("HotKey_ToggleFormVisibility", 0x77);
    form->RegisterHotkeys();
    option("CheckBoxMinimizeToTray")->setChecked(true);
    ASSERT_TRUE(fakes.hotkeys->press(0x77));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fakes.tray->visible);
}

TEST_F(MainFormTest, SecondCopyArgumentsReachTheCommandLine)
{
    make();
    start();
    form->OneInstanceInstanceStarted({QStringLiteral("-hide")});
    EXPECT_FALSE(form->isVisible());
    // A second start without arguments brings the window back and warns the user. The one beep
    // expected below belongs to it, so "-hide" made none.
    form->OneInstanceInstanceStarted({});
    EXPECT_TRUE(form->isVisible());
    ASSERT_FALSE(fakes.tray->balloons.empty());
    EXPECT_EQ(fakes.tray->balloons.back().title, QStringLiteral("Orvanta Warning"));
    EXPECT_TRUE(fakes.tray->balloons.back().text.contains(QStringLiteral("system tray")));
    EXPECT_EQ(fakes.beeper->reasons, QStringList{QStringLiteral("singleinstanceerror")});
}

TEST_F(MainFormTest, AWindowNeverShownKeepsASplitThatShowsEveryPane)
{
    // A first start that ends before the window ever appears saves the default split.
    make({QStringLiteral("-exit")});
    // Called without the rest of start(), so the window is never shown and the splitters never get
    // a real layout to save.
    form->DoInitialize();
    ASSERT_TRUE(form->IsClosed());
    const std::string text = TempDir::read(settingsFile());
    for (const char* key : {"acSplitterPanelMain.SplitterPos=200\r\n",
                            "acSplitterPanelLeft.SplitterPos=200\r\n", "PanelMediaFileNotes.Height=80\r\n"})
        EXPECT_NE(text.find(key), std::string::npos) << key << text;

    // A collapsed split, as such a start saved it before, gives way to the default.
    form.reset();
    // Positions 4 and 9 would leave a pane all but invisible. The new form must ignore them, which
    // the check for more than 100 on both sides shows.
    config.write("Orvanta.ini", "[MainForm.rsPropSaver]\nacSplitterPanelMain.SplitterPos=4\n"
                                "acSplitterPanelLeft.SplitterPos=9\n");
    make();
    start();
    QCoreApplication::processEvents();
    for (const char* name : {"acSplitterPanelMain", "acSplitterPanelLeft"}) {
        SCOPED_TRACE(name);
        const QList<int> sizes = form->findChild<QSplitter*>(QLatin1String(name))->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_GT(sizes[0], 100);
        EXPECT_GT(sizes[1], 100);
    }
}

TEST_F(MainFormTest, ManageFolderCommandsOpenTheFolderOrSayWhyNot)
{
    make();
    start();
    std::filesystem::create_directories(form->SavedConfigurationsFolder);
    // Start-up may have made this folder, so it is removed to get the missing-folder case.
    std::filesystem::remove_all(form->ToolsFolder);
    const QString configurations = QString::fromStdString(form->SavedConfigurationsFolder);
    const QString tools = QString::fromStdString(form->ToolsFolder);

    form->MMenuItem_ManageConfigFilesClick();
    EXPECT_EQ(fakes.opener->files, QStringList{configurations});
    EXPECT_TRUE(fakes.messages->boxes.empty());

    // A missing folder is not handed to the desktop.
    form->MMenuItem_ManageToolFilesClick();
    EXPECT_EQ(fakes.opener->files.size(), 1);
    ASSERT_EQ(fakes.messages->boxes.size(), 1u);
    EXPECT_TRUE(fakes.messages->boxes[0].text.contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(fakes.messages->boxes[0].text.endsWith(tools));

    // No file manager for folders: the user is told, with the folder's name.
    fakes.opener->succeeds = false;
    // With the folder back in place, the warning can only come from the opener that fails.
    std::filesystem::create_directories(form->ToolsFolder);
    for (void (TMainForm::*command)() :
         {&TMainForm::MMenuItem_ManageConfigFilesClick, &TMainForm::MMenuItem_ManageToolFilesClick})
        (form.get()->*command)();
    ASSERT_EQ(fakes.messages->boxes.size(), 3u);
    // Box 0 is the earlier missing-folder message. Boxes 1 and 2 follow the order of the commands
    // in the loop above.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(fakes.messages->boxes[i].kind, ZqMessageBoxes::Warning);
        EXPECT_TRUE(fakes.messages->boxes[i].text.contains(QStringLiteral("no file manager")));
        EXPECT_TRUE(fakes.messages->boxes[i].text.endsWith(i == 1 ? configurations : tools));
    }
}

TEST_F(MainFormTest, HelpContentsOpensTheHelpPageBesideTheProgram)
{
    make();
    start();
    const QString help = QString::fromStdString(form->ProgramFolder + "Orvanta.html");
    // A page that is not there is not handed to the desktop; the operator is
    // told which page it is.
    form->MMenuItem_Contents->trigger();
    EXPECT_TRUE(fakes.opener->files.empty());
    ASSERT_EQ(fakes.messages->boxes.size(), 1u);
    EXPECT_TRUE(fakes.messages->boxes[0].text.contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(fakes.messages->boxes[0].text.endsWith(help));

    program.write("Orvanta.html", "<html></html>");
    form->MMenuItem_Contents->trigger();
    EXPECT_EQ(fakes.opener->files, QStringList{help});
    // Still the one box from the missing page, so opening the page raised no message.
    EXPECT_EQ(fakes.messages->boxes.size(), 1u);

    // Nothing on the desktop opens it: said, with the page's path to open by hand.
    fakes.opener->succeeds = false;
    form->MMenuItem_Contents->trigger();
    ASSERT_EQ(fakes.messages->boxes.size(), 2u);
    EXPECT_EQ(fakes.messages->boxes[1].kind, ZqMessageBoxes::Warning);
    EXPECT_TRUE(fakes.messages->boxes[1].text.contains(QStringLiteral("no program registered")));
    EXPECT_TRUE(fakes.messages->boxes[1].text.endsWith(help));
    // And so for the web pages.
    form->MMenuItem_VisitWebsite->trigger();
    ASSERT_EQ(fakes.messages->boxes.size(), 3u);
    ASSERT_EQ(fakes.opener->urls.size(), 1);
    EXPECT_TRUE(fakes.messages->boxes[2].text.endsWith(fakes.opener->urls[0]));

    // The page is laid beside the built program, and its links lead somewhere.
    const std::string page = TempDir::read(ORVANTA_TEST_PROGRAM_DIR "/Orvanta.html");
    ASSERT_NE(page.find("<title>Orvanta Help</title>"), std::string::npos);
    // Captures the name behind the "#" of a link within the page. A link href="#keys" would need
    // an element with id="keys" in the same page.
    const std::regex link(R"re(href="#([^"]+)")re");
    int links = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
        ++links;
        EXPECT_NE(page.find("id=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1].str();
    }
    // Without this a page with no links would pass, as the loop would check nothing.
    EXPECT_GT(links, 5);
}

TEST_F(MainFormTest, RestoredSplitKeepsThePagesInView)
{
    // The split is restored while the window is still hidden.
    config.write("Orvanta.ini", "[MainForm.rsPropSaver]\nacSplitterPanelMain.SplitterPos=205\n"
                                "acSplitterPanelLeft.SplitterPos=200\n");
    make();
    start();
    QCoreApplication::processEvents();
    const QList<int> sizes = form->findChild<QSplitter*>(QStringLiteral("acSplitterPanelMain"))->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The tolerance accepts 175 to 235, since the layout may shift the stored 205 a little once
    // the window is shown.
    EXPECT_NEAR(sizes[0], 205, 30);
    EXPECT_GT(form->PageControlMain->width(), 400);
}

} // namespace
