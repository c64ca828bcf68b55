/*
 * Drives the update check through the real main window, from its help menu and its tray menu,
 * against a local HTTP server. SetUp publishes the version files, writes the information file that
 * names them and only then builds the window. The test triggers a command, reads the server's log
 * to see what was fetched, and uses a helper to verify and close the dialog, so the second command
 * starts with none open.
 */
#include "OrvantaVersion.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "forms/TOptionsForm.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/TempDir.h"
#include "update/ZqUpdateResultDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
using orvanta::test::TestHttpServer;

namespace {

// The real main window with fake desktop services; its program folder holds an
// update-information file that points at the test's server, and no update tool.
class MainWindowUpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.text("/v.txt", "<Program_Version>9.0</Program_Version>\n");
        // Only the text before the installed version's own "@" marker is shown, so the dialog must
        // hold "@9.0" and "Everything" but not "Old".
        server.text("/whatsnew.txt", "@9.0\nEverything\n@" ORVANTA_VERSION_TEXT "\nOld\n");
        program.write("Orvanta.kvupdate", "<WebPage>" ORVANTA_WEB_PAGE
                                          "</WebPage>\n<Version>" ORVANTA_VERSION_TEXT
                                          "</Version>\n<VersionFileRemote>" +
                                              server.url("/v.txt") + "</VersionFileRemote>\n");
        ApplicationInfo::Fill();
        OptionsForm = new TOptionsForm();
        TMainFormSetup setup;
        fakes = ZqFakePlatform::install(setup.services);
        setup.programFolder = program.str() + "/";
        setup.configFolder = config.str();
        setup.writeUpdaterRedirectFile = [](const std::string&, const std::string&) {};
        setup.arguments = QStringList();
        form = std::make_unique<TMainForm>(std::move(setup));
        MainForm = form.get();
        form->DoInitialize();
        form->FinishStartup();
    }
    void TearDown() override
    {
        form.reset();
        MainForm = nullptr;
        delete OptionsForm;
        OptionsForm = nullptr;
    }
    // The dialog a command left open; closes it the way the user would.
    void expectResultDialogAndClose()
    {
        ZqUpdateResultDialog* dialog = ZqUpdateResultDialog::current();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->parentWidget(), form.get());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->texts().title, "Update Check for: Orvanta");
        EXPECT_EQ(dialog->texts().message, "A new version of Orvanta is available (v9.0).\r\n\r\n"
                                           "You can now visit the web page and download the latest update.");
        EXPECT_EQ(dialog->texts().whatsNew, "@9.0\r\nEverything\r\n");
        EXPECT_EQ(dialog->texts().webPage, ORVANTA_WEB_PAGE);
        dialog->close();
        // No event loop runs here, so a deletion posted by close() is delivered by hand; current()
        // is checked after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ZqUpdateResultDialog::current());
    }

    // Order matters: tmp must exist before the two ScopedEnv members read its path, and since
    // destruction runs in reverse, the variables are restored before the folder object goes.
    TempDir program, config, tmp;
    ScopedEnv tmpEnv{"TMPDIR", tmp.str()};
    ScopedEnv registryEnv{"ORVANTA_REGISTRY_FILE", tmp.file("no-registry.ini")};
    TestHttpServer server;
    ZqFakePlatform fakes{};
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainWindowUpdateCheck, HelpAndTrayCommandsRunTheBuiltInCheck)
{
    const std::vector<std::string> oneCheck{"/v.txt", "/whatsnew.txt"};
    ASSERT_TRUE(form->MMenuItem_CheckForUpdates);
    form->MMenuItem_CheckForUpdates->trigger();
    // The version file names no what's-new file, yet "/whatsnew.txt" beside it is fetched, after
    // the version file.
    EXPECT_EQ(server.requestedPaths(), oneCheck);
    expectResultDialogAndClose();

    QAction* trayCommand = nullptr;
    for (QAction* action : form->PopupMenuTray->actions()) {
        // text() keeps the "&" that marks the shortcut letter, so the comparison includes it.
        if (action->text() == "&Check for updates")
            trayCommand = action;
    }
    ASSERT_TRUE(trayCommand);
    trayCommand->trigger();
    // The log is not cleared between commands: two paths from the menu plus two from the tray make
    // 4.
    EXPECT_EQ(server.requestedPaths().size(), 4u);
    expectResultDialogAndClose();
}

} // namespace
