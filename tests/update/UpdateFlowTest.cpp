/*
 * Tests the built-in update check and the dialog that reports its result. The UpdateFlow fixture
 * ties a scan folder, a local server and a recording user interface into one environment; its
 * tests choose a version file, run the check and compare what was recorded and requested. The
 * cancel test also works the progress window from a timer while the check is running. The
 * remaining tests cover line-end conversion and use real result dialogs, driven by simulated
 * clicks and keys, with a callback in place of opening pages where a page button is pressed.
 */
#include "FakeUpdateUi.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "tests/support/TempDir.h"
#include "update/ZqUpdateProgressDialog.h"
#include "update/ZqUpdateResultDialog.h"
#include "update/Zqutils_kvu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

using orvanta::test::FakeUpdateUi;
using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
using orvanta::test::TestHttpServer;

namespace {

const std::string kWeb = "https://orvanta.example/";
const std::string kPleaseVisit =
    "Please visit the Orvanta program web page for more information and to learn about the latest features.";
const std::string kVisitNow = "You can now visit the web page and download the latest update.";
const std::string kVisitManually = "You can visit the web page and check for updates manually.";

// The information file gives 1.03.01 as the installed version, so the version file chosen through
// updateInfo() decides the outcome: 1.5 counts as newer, 1.0 as older and 1.03.01 as current.
class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.text("/same.txt", "<Program_Version>1.03.01</Program_Version>\n");
        server.text("/newer.txt", "<Program_Version>1.5</Program_Version>\n");
        // Everything before the "@1.03.01" marker is shown for an update, including "Intro", which
        // stands ahead of the first marker.
        server.text("/whatsnew.txt", "Intro\n@1.5\nFaster\n@1.03.01\nOld\n");
        // The word "none" turns the what's-new text off, and the dialog then carries kPleaseVisit
        // in its place.
        server.text("/quiet.txt",
                    "<Program_Version>1.5</Program_Version>\n<WhatsNewFile>none</WhatsNewFile>\n");
        server.text("/older.txt", "<Program_Version>1.0</Program_Version>\n");
        environment.ui = &ui;
        // Short limits keep a stalled download from holding up the run; the test with a silent
        // server raises them.
        environment.download.connectTimeoutMs = 2000;
        environment.download.totalTimeoutMs = 5000;
    }
    // Must run before a check that is to find an information file. Each call writes the same file
    // name, so a test can switch to another version file between checks.
    void updateInfo(const std::string& versionFilePath)
    {
        scan.write("Orvanta.kvupdate", "<WebPage>" + kWeb +
                                           "</WebPage>\n<Version>1.03.01</Version>\n"
                                           "<VersionFileRemote>" +
                                           server.url(versionFilePath) + "</VersionFileRemote>\n");
    }

    // tmp comes before the variables that use its path, and ui before the environment that keeps a
    // pointer to it.
    TempDir tmp, scan;
    ScopedEnv tmpEnv{"TMPDIR", tmp.str()};
    ScopedEnv registryEnv{"ORVANTA_REGISTRY_FILE", tmp.file("no-registry.ini")};
    TestHttpServer server;
    FakeUpdateUi ui;
    ZqUpdateEnvironment environment;
};

// Runs one check per row and compares the single thing it showed, if any. The rows cover how the
// title, the switches and the version found on the web combine.
TEST_F(UpdateFlow, SwitchesAndOutcomes)
{
    enum Shown { Nothing, Information, Dialog };
    // Built at run time because the server's port is not known earlier. No route exists for
    // "/gone.txt", so the server answers 404.
    const std::string failure =
        "Could not download internet version file for Orvanta at " + server.url("/gone.txt") + ": HTTP 404";
    const struct {
        const char* label;
        // An empty title gives the default caption, while "T" is used as it stands. The title "."
        // silences the up-to-date message, but a failure under it still opens the dialog with the
        // default caption. A switch counts even inside another word: "-scandir=/a/b-silenterror"
        // silences the failure just as "-silenterror" does.
        std::string versionFile, options, title;
        Shown shown;
        std::string caption, message, whatsNew;
    } cases[] = {
        {"current", "/same.txt", "", "Update Check for: Orvanta", Information, "Update Check for: Orvanta",
         "Orvanta is up to date (v1.03.01).\r\n\r\n Update check complete.", ""},
        {"current, -shownew", "/same.txt", "-shownew", "T", Nothing, "", "", ""},
        {"current, -nothingexit", "/same.txt", "-nothingexit", "T", Nothing, "", "", ""},
        {"current, title .", "/same.txt", "", ".", Nothing, "", "", ""},
        {"newer with section", "/newer.txt", "-silenterror", "T", Dialog, "T",
         "A new version of Orvanta is available (v1.5).\r\n\r\n" + kVisitNow, "Intro\r\n@1.5\r\nFaster\r\n"},
        {"newer without what's new", "/quiet.txt", "", "T", Dialog, "T",
         "A new version of Orvanta is available (v1.5).\r\n\r\n" + kVisitNow, kPleaseVisit},
        {"failure", "/gone.txt", "", ".", Dialog, "Update Check for: Orvanta",
         failure + "\r\n\r\n" + kVisitManually, kPleaseVisit},
        {"failure, -silenterror", "/gone.txt", "-silenterror", "T", Nothing, "", "", ""},
        {"switch inside another word", "/gone.txt", "\"-scandir=/a/b-silenterror\"", "T", Nothing, "", "",
         ""},
        {"installed newer, -silenterror", "/older.txt", "-silenterror", "T", Nothing, "", "", ""},
        {"installed newer", "/older.txt", "", "", Dialog, "Update Check for: Orvanta",
         "You have a newer version of Orvanta (v1.03.01) than what's on the web (v1.0).\r\n\r\n" +
             kVisitManually,
         kPleaseVisit},
        {"no web check", "/newer.txt", "-nohelperweb", "T", Dialog, "T", kVisitManually, kPleaseVisit},
        {"no web check, no title", "/newer.txt", "-nohelperweb", "", Nothing, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        updateInfo(c.versionFile);
        // Clears the record by assigning into the same object, since environment.ui keeps pointing
        // at it.
        ui = FakeUpdateUi();
        // The server's log grows over all rows, so the "-nohelperweb" rows compare against the
        // count taken just before the check.
        const auto requestsBefore = server.requests().size();
        ZQ_RunBuiltInUpdateCheck("Orvanta", nullptr, scan.str(), c.title, c.options, environment);
        if (c.options == "-nohelperweb") {
            EXPECT_EQ(server.requests().size(), requestsBefore);
        }
        switch (c.shown) {
        case Nothing:
            EXPECT_TRUE(ui.nothingShown());
            break;
        case Information:
            // ASSERT rather than EXPECT, because the lines below index element 0; a miss ends the
            // whole test, not just this row.
            ASSERT_EQ(ui.informations.size(), 1u);
            EXPECT_TRUE(ui.dialogs.empty());
            EXPECT_EQ(ui.informations[0].title, c.caption);
            EXPECT_EQ(ui.informations[0].text, c.message);
            break;
        case Dialog:
            ASSERT_EQ(ui.dialogs.size(), 1u);
            EXPECT_TRUE(ui.informations.empty());
            EXPECT_EQ(ui.dialogs[0].title, c.caption);
            EXPECT_EQ(ui.dialogs[0].message, c.message);
            EXPECT_EQ(ui.dialogs[0].whatsNew, c.whatsNew);
            EXPECT_EQ(ui.dialogs[0].webPage, kWeb);
            EXPECT_EQ(ui.dialogs[0].updateToolPage, "");
            EXPECT_EQ(ui.dialogs[0].alternativePage, "");
            break;
        }
    }
}

TEST_F(UpdateFlow, NoUpdateInformationFile)
{
    // updateInfo() was not called, so the scan folder holds no information file. The check reports
    // this in the dialog and sends no request.
    ZQ_RunBuiltInUpdateCheck("", nullptr, scan.str(), "T", "", environment);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].message, "Could not determine web page to check.");
    EXPECT_EQ(ui.dialogs[0].webPage, "");
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(UpdateFlow, CheckForUpdatesCommandEndToEnd)
{
    // No update tool anywhere: the command runs the built-in check against the server.
    updateInfo("/same.txt");
    // The folder has a trailing slash here and none in the second call; the information file is
    // found both ways.
    EXPECT_FALSE(ZQ_LaunchUpdateCheck("Orvanta", nullptr, scan.str() + "/", "",
                                      "-show -dontofferkvupdaterpage", "a", false, environment));
    ASSERT_EQ(ui.informations.size(), 1u);
    EXPECT_EQ(ui.informations[0].title, "Update Check for: Orvanta");
    EXPECT_EQ(ui.informations[0].text, "Orvanta is up to date (v1.03.01).\r\n\r\n Update check complete.");

    updateInfo("/newer.txt");
    ZQ_LaunchUpdateCheck("", nullptr, scan.str(), "", "-show -dontofferkvupdaterpage", "a", false,
                         environment);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    // With an empty program name the default caption loses its "for: Orvanta" part.
    EXPECT_EQ(ui.dialogs[0].title, "Update Check");
}

TEST_F(UpdateFlow, ServerThatNeverAnswersLeavesTheWindowAliveAndCancelEndsTheCheck)
{
    using Clock = std::chrono::steady_clock;
    server.hang("/hang.txt");
    updateInfo("/hang.txt");
    // The limits go up to 20 seconds so that a timeout cannot be what ends the check: it has to
    // finish within 10 seconds, which leaves only Cancel.
    environment.download.connectTimeoutMs = 20000;
    environment.download.totalTimeoutMs = 20000;

    // Runs on the window's event loop during the check: it ticks, asks for a
    // second check (refused while one runs), then presses Cancel.
    int ticks = 0;
    bool secondCheckReturned = false;
    // The default value means that Cancel has not been pressed yet; the callback tests it so that
    // it acts only once.
    Clock::time_point cancelledAt{};
    QString caption, text;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        ZqUpdateProgressDialog* progress = ZqUpdateProgressDialog::current();
        // Waits until the progress window is visible, the request has reached the server and ten
        // ticks have passed. Ten ticks at 5 ms need about 50 ms of a live event loop, which a
        // blocked window would not deliver.
        if (cancelledAt != Clock::time_point{} || !progress || !progress->isVisible() ||
            server.requestedPaths().empty() || ticks < 10)
            return;
        caption = progress->windowTitle();
        text = progress->findChild<QLabel*>("progressText")->text();
        // Called from inside the running check. It has to return without starting a download, or
        // the lines below would not be reached in time.
        ZQ_RunBuiltInUpdateCheck("Orvanta", nullptr, scan.str(), "T", "", environment);
        secondCheckReturned = true;
        // Taken just before the click, so the time measured is that from Cancel to the end of the
        // check.
        cancelledAt = Clock::now();
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    });
    ticker.start();
    const auto started = Clock::now();
    // Returns only when the check is over; the timer's callback runs within this call.
    ZQ_RunBuiltInUpdateCheck("Orvanta", nullptr, scan.str(), "T", "", environment);
    const auto ended = Clock::now();
    ticker.stop();

    ASSERT_NE(cancelledAt, Clock::time_point{}) << "the progress window never showed";
    EXPECT_TRUE(secondCheckReturned);
    // One entry only, so the second check asked the server for nothing.
    EXPECT_EQ(server.requestedPaths(), std::vector<std::string>{"/hang.txt"});
    EXPECT_EQ(caption, "T");
    EXPECT_EQ(text, "Checking the web for a new version of Orvanta..");
    EXPECT_LT(ended - cancelledAt, std::chrono::seconds(2));
    EXPECT_LT(ended - started, std::chrono::seconds(10));
    // Cancelling is silent: neither a message nor a failure dialog follows.
    EXPECT_TRUE(ui.nothingShown());
    EXPECT_FALSE(ZqUpdateProgressDialog::current());

    // The next check runs normally and shows its outcome.
    updateInfo("/same.txt");
    // Passes only if the cancelled check gave up its running state; otherwise this one would be
    // refused like the second check above.
    ZQ_RunBuiltInUpdateCheck("Orvanta", nullptr, scan.str(), "T", "", environment);
    ASSERT_EQ(ui.informations.size(), 1u);
    EXPECT_EQ(ui.informations[0].text, "Orvanta is up to date (v1.03.01).\r\n\r\n Update check complete.");
}

TEST(UpdateText, LfToCrLf)
{
    // Each LF gets a CR even if one is already there, so "b\r\n" becomes "b\r\r\n".
    EXPECT_EQ(ZQ_ConvertLfToCrLf("a\nb\r\n\n"), "a\r\nb\r\r\n\r\n");
    EXPECT_EQ(ZQ_ConvertLfToCrLf(""), "");
    // The display form folds "\r\n", "\r\r\n" and a lone "\r" into one "\n" each, so doubled CRs
    // add no blank lines.
    EXPECT_EQ(ZqUpdateResultDialog::displayText("a\r\nb\r\r\nc\rd"), QString("a\nb\nc\nd"));
}

// Leaves the update tool page and the alternative page empty; tests that need them set them on
// their copy. The message contains markup so that a test can tell plain text from rich text.
ZqUpdateResultTexts sampleTexts()
{
    ZqUpdateResultTexts t;
    t.webPage = "https://orvanta.example/";
    t.title = "Update Check for: Orvanta";
    t.message = "<b>A new version</b>\r\n\r\nok";
    t.whatsNew = "@1.5\r\nFaster\r\n";
    return t;
}

TEST(UpdateResultDialog, TextsAndButtons)
{
    std::vector<QUrl> opened;
    // Records the address instead of opening it; returning true reports success.
    ZqUpdateResultDialog dialog(nullptr, [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    dialog.setTexts(sampleTexts());
    dialog.show();
    auto* web = dialog.findChild<QPushButton*>("webPageButton");
    auto* tool = dialog.findChild<QPushButton*>("updateToolButton");
    auto* message = dialog.findChild<QLabel*>("messageLabel");
    ASSERT_TRUE(web && tool && message);
    EXPECT_EQ(dialog.windowTitle(), "Update Check for: Orvanta");
    // Plain text makes "<b>" appear literally instead of as bold type.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "<b>A new version</b>\n\nok");
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("whatsNewText")->toPlainText(), "@1.5\nFaster\n");
    EXPECT_EQ(dialog.findChild<QLabel*>("whatsNewLabel")->text(), "WHAT'S NEW:");
    EXPECT_TRUE(web->isVisible());
    EXPECT_FALSE(tool->isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("closeButton")->isVisible());

    // Opening pages leaves the dialog open; only http(s) addresses are opened.
    QTest::mouseClick(web, Qt::LeftButton);
    auto texts = sampleTexts();
    // When set, the alternative page takes the place of webPage for the web button, as opened[1]
    // shows.
    texts.alternativePage = "https://alt.example/page";
    texts.updateToolPage = "file:///etc/passwd";
    dialog.setTexts(texts);
    EXPECT_TRUE(tool->isVisible());
    QTest::mouseClick(web, Qt::LeftButton);
    QTest::mouseClick(tool, Qt::LeftButton);
    // A refused alternative does not fall back to webPage, so this click opens nothing.
    texts.alternativePage = "javascript:alert(1)";
    dialog.setTexts(texts);
    QTest::mouseClick(web, Qt::LeftButton);
    // Four clicks, two pages: the file: and javascript: addresses never reach the callback.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl("https://orvanta.example/"));
    EXPECT_EQ(opened[1], QUrl("https://alt.example/page"));
    EXPECT_TRUE(dialog.isVisible());

    texts.webPage.clear();
    texts.alternativePage.clear();
    // With both addresses empty the web button has nothing to open and is hidden.
    dialog.setTexts(texts);
    EXPECT_FALSE(web->isVisible());
}

// A page that nothing opens is said in the dialog, with its address; a
// refused address (not http or https) is no such failure.
TEST(UpdateResultDialog, APageThatCannotBeOpenedIsSaidWithItsAddress)
{
    // Returning false plays a desktop on which nothing opens the page.
    ZqUpdateResultDialog dialog(nullptr, [](const QUrl&) { return false; });
    auto texts = sampleTexts();
    texts.updateToolPage = "javascript:alert(1)";
    dialog.setTexts(texts);
    dialog.show();
    auto* failure = dialog.findChild<QLabel*>("openFailureLabel");
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->isVisible());
    QTest::mouseClick(dialog.findChild<QPushButton*>("webPageButton"), Qt::LeftButton);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);
    EXPECT_TRUE(failure->text().endsWith("https://orvanta.example/")) << failure->text().toStdString();
    // The refused address also clears the message left by the earlier failure.
    QTest::mouseClick(dialog.findChild<QPushButton*>("updateToolButton"), Qt::LeftButton);
    EXPECT_FALSE(failure->isVisible());
}

// Each way of closing leaves its own result code. The row without a button name stands for the
// Escape key, which gives QDialog::Rejected. Every row uses a new dialog, so no result carries
// over.
TEST(UpdateResultDialog, ClosingButtonsAndEscape)
{
    const struct {
        const char* button;
        int result;
    } cases[] = {{"okButton", ZqUpdateResultDialog::ResultOk},
                 {"closeButton", ZqUpdateResultDialog::ResultClose},
                 {nullptr, QDialog::Rejected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        ZqUpdateResultDialog dialog;
        dialog.setTexts(sampleTexts());
        dialog.show();
        if (c.button)
            QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST(UpdateResultDialog, OneDialogOwnedByTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.show();
    // The dialog is a child of mainWindow, which deletes it at the end of the test; nothing here
    // may delete it as well.
    ZqUpdateResultDialog* first = ZqUpdateResultDialog::showFor(&mainWindow, sampleTexts());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &mainWindow);
    // Not modal, so the main window stays usable while the result is on show.
    EXPECT_FALSE(first->isModal());
    EXPECT_TRUE(mainWindow.isEnabled());

    auto texts = sampleTexts();
    texts.title = "Second";
    // A second result goes into the dialog already open: the pointer stays the same, the title
    // changes, and the window still has one such child.
    ZQ_ShowUpdateResultDialog(&mainWindow, texts.webPage, "", "", texts.title, texts.message, texts.whatsNew);
    EXPECT_EQ(ZqUpdateResultDialog::current(), first);
    EXPECT_EQ(first->windowTitle(), "Second");
    EXPECT_EQ(mainWindow.findChildren<ZqUpdateResultDialog*>().size(), 1);
}

} // namespace
