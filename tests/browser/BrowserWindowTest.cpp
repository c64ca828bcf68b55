#include "app/options/TOptionsForm.h"
#include "app/settings/ZqPathEdit.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailFileStrip.h"
#include "media/ThumbnailModel.h"
#include "media/ThumbnailView.h"
#include "media/ZqFolderTreeModel.h"
#include "media/ZqListingWorker.h"
#include "platform/ZqFolderChangeNotifier.h"
#include "tests/foundation/ScopedEnv.h"
#include "tests/support/RealMainWindowTest.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;

// Calls back at every paint of the object it filters.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

class BrowserWindowTest : public orvanta::test::RealMainWindowTest {
protected:
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", data.str());
        patientWithDrives = true;
        RealMainWindowTest::SetUp();
        form->TopMediaFolder = media.str();
        fs::create_directories(media.file("Trips"));
        Show(media.file("Trips"));
    }
    void Show(const std::string& folder)
    {
        form->CurrentFolder = folder;
        form->ReloadCurrentFolder();
        if (!form->DeferFolderFillUntilPainted) {
            ASSERT_TRUE(form->WaitForFolderListing());
        }
    }
    void Select(const std::vector<std::string>& files)
    {
        form->ImageEnMView->DeSelect();
        for (const std::string& f : files) {
            const int index = form->GetFileStrip()->FindIndexOfPath(nullptr, f);
            ASSERT_GE(index, 0) << f;
            form->ImageEnMView->selectionModel()->select(form->ImageEnMView->Model()->index(index),
                                                         QItemSelectionModel::Select);
        }
    }
    QString status() const { return form->StatusBarPanel0->text(); }

    ScopedEnv env;
    TempDir media, data;
};

// At the program's start a big folder must not hold the window back: the
// strip is filled in the turn after the first paint, with the folder current
// by then.
TEST_F(BrowserWindowTest, StartingFolderFillsAfterTheFirstPaint)
{
    media.write("Trips/a.jpg", "A");
    media.write("Later/b.jpg", "B");
    media.write("Later/c.avi", "C");
    form->DeferFolderFillUntilPainted = true;
    Show(media.file("Trips"));
    Show(media.file("Later"));
    EXPECT_EQ(form->ImageEnMView->GetImageCount(), 0);
    int itemsAtFirstPaint = -1;
    PaintWatch watch([&] {
        if (itemsAtFirstPaint < 0)
            itemsAtFirstPaint = form->ImageEnMView->GetImageCount();
    });
    form->installEventFilter(&watch);
    form->show();
    ASSERT_TRUE(form->PumpEventsUntil([&] { return form->ImageEnMView->GetImageCount() == 2; }, 10000));
    form->removeEventFilter(&watch);
    EXPECT_EQ(itemsAtFirstPaint, 0);
    EXPECT_FALSE(form->DeferFolderFillUntilPainted);
    EXPECT_TRUE(form->JamShellChangeNotifier->IsActive());
}

// Tab from the top folder's field reaches the browse button, the folder tree
// and the strip, in the order they are on the screen, before the pages.
TEST_F(BrowserWindowTest, TabGoesFromTheTopFolderToTheTreeAndTheStrip)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(form->JamShellTree->isEnabled());
    form->JamPathEditTopMediaFolderMain->LineEdit()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{form->JamPathEditTopMediaFolderMain->BrowseButton(),
                                              form->JamShellTree, form->ImageEnMView}));
    // And back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form->JamShellTree);
}

// Refreshes asked for before the starting folder is listed (start-up asks
// for one) are covered by that listing: the folder is not listed a second
// time on the window's thread.
TEST_F(BrowserWindowTest, StartingFolderIsListedOnceWhateverAsksForARefreshBefore)
{
    media.write("Trips/a.jpg", "A");
    form->DeferFolderFillUntilPainted = true;
    Show(media.file("Trips"));
    form->TimerRefreshFilePanel->stop(); // the fixture's own start asked for one
    form->ClearViewerAndRefresh();
    form->RefreshFilePanelNow();
    EXPECT_EQ(form->ImageEnMView->GetImageCount(), 0);
    EXPECT_FALSE(form->TimerRefreshFilePanel->isActive());
    form->show();
    ASSERT_TRUE(form->PumpEventsUntil([&] { return form->ImageEnMView->GetImageCount() == 1; }, 10000));
    EXPECT_FALSE(form->FolderScanPending);
    EXPECT_FALSE(form->TimerRefreshFilePanel->isActive());

    // Once listed, refreshes work as ever.
    media.write("Trips/b.jpg", "B");
    form->RefreshFilePanelNow();
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(form->ImageEnMView->GetImageCount(), 2);
}

// Closing while the starting folder is still being listed: the window waits
// (bounded) for the listing and lets it go, so nothing of it reaches a window
// that is gone.
TEST_F(BrowserWindowTest, ClosingWhileTheStartingFolderIsListedEndsTheListingFirst)
{
    for (int i = 0; i < 2000; ++i)
        std::ofstream(media.file("Trips/" + std::to_string(i) + ".jpg"));
    form->DeferFolderFillUntilPainted = true;
    Show(media.file("Trips"));
    form->show();
    ASSERT_TRUE(form->PumpEventsUntil([&] { return form->FolderScanPending; }, 10000));
    const QPointer<ZqListingWorker> worker = form->ListingWorker;
    form.reset();
    MainForm = nullptr;
    EXPECT_TRUE(worker.isNull());
    QCoreApplication::processEvents(); // the listing's result finds no window
}

// Every listing runs off the window's thread and reaches the strip later: a
// listing overtaken by another folder is dropped, a refresh asked for while
// one runs follows it, the selection stays, a file saved and gone to is
// selected once the listing that brings it is in, and many new files are
// filled in steps.
TEST_F(BrowserWindowTest, ListingsArriveLaterInStepsKeepingTheSelection)
{
    const std::string a = media.write("Trips/a.jpg", "A");
    media.write("Day2/d.jpg", "D");
    form->CurrentFolder = media.file("Trips");
    form->ReloadCurrentFolder();
    form->SelectFolder(media.file("Day2"));
    ASSERT_TRUE(form->WaitForFolderListing());
    ASSERT_EQ(form->ImageEnMView->GetImageCount(), 1);
    EXPECT_EQ(form->GetFileStrip()->GetFileNameOfIndex(0), media.file("Day2/d.jpg"));

    Show(media.file("Trips"));
    form->ImageEnMView->SetSelectedItem(form->GetFileStrip()->FindIndexOfPath(nullptr, a));
    form->RefreshFilePanelNow();
    EXPECT_TRUE(form->FolderScanPending);
    media.write("Trips/b.jpg", "B");
    form->RefreshFilePanelNow();
    EXPECT_TRUE(form->RefreshAfterFolderScan);
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(form->ImageEnMView->GetImageCount(), 2);
    EXPECT_EQ(form->GetFileStrip()->GetCurrentFileName(), a);

    const std::string take = media.write("Trips/take.avi", "T");
    form->OnMediaFileSaved(QString::fromStdString(take));
    form->ShowFileInStrip(QString::fromStdString(take));
    EXPECT_TRUE(form->GetFileStrip()->GetCurrentFileName().empty()); // not listed yet
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(form->GetFileStrip()->GetCurrentFileName(), take);

    const int many = 2500;
    for (int i = 0; i < many; ++i)
        std::ofstream(media.file("Trips/many" + std::to_string(i) + ".jpg"));
    form->RefreshFilePanelNow();
    std::set<int> seen;
    ASSERT_TRUE(form->PumpEventsUntil(
        [&] {
            seen.insert(form->ImageEnMView->GetImageCount());
            return !form->FolderScanPending;
        },
        10000));
    EXPECT_EQ(form->ImageEnMView->GetImageCount(), many + 3);
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [&](int n) { return n > 3 && n < many + 3; }), 2);
    EXPECT_EQ(form->GetFileStrip()->GetCurrentFileName(), take);
}

TEST_F(BrowserWindowTest, DeleteMovesSelectionWithCompanionsToTheTrashFolder)
{
    const std::string a = media.write("Trips/a.avi", "A");
    media.write("Trips/a.avi.jpg", "AJ");
    media.write("Trips/a.avi.dat", "AD");
    const std::string b = media.write("Trips/b.jpg", "B");
    media.write("Trash/b.jpg", "older b"); // a taken name in the trash is kept
    form->ReloadCurrentFolder();
    ASSERT_TRUE(form->WaitForFolderListing());
    ASSERT_EQ(form->ImageEnMView->GetImageCount(), 2);
    Select({a, b});
    form->TrashSelectedFiles();
    ASSERT_TRUE(form->WaitForFolderListing());
    const std::string trash = media.file("Trash");
    EXPECT_EQ(status().toStdString(), "Moved 2 file(s) to " + trash + ".");
    EXPECT_EQ(TempDir::read(trash + "/a.avi"), "A");
    EXPECT_EQ(TempDir::read(trash + "/a.avi.jpg"), "AJ");
    EXPECT_EQ(TempDir::read(trash + "/a.avi.dat"), "AD");
    EXPECT_EQ(TempDir::read(trash + "/b.jpg"), "older b");
    EXPECT_EQ(TempDir::read(trash + "/b001.jpg"), "B");
    EXPECT_EQ(form->ImageEnMView->GetImageCount(), 0);
    EXPECT_TRUE(form->JamShellChangeNotifier->IsActive());

    // Inside the trash folder itself, Delete uses the desktop trash.
    Show(trash);
    Select({trash + "/a.avi"});
    form->TrashSelectedFiles();
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(status(), QStringLiteral("Deleted 1 file(s)."));
    EXPECT_EQ(TempDir::read(data.file("Trash/files/a.avi")), "A");
    EXPECT_EQ(TempDir::read(data.file("Trash/files/a.avi.jpg")), "AJ");
    EXPECT_FALSE(fs::exists(trash + "/a.avi.dat"));

    form->ImageEnMView->DeSelect();
    form->MoveSelectedFiles(media.file("Elsewhere"));
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(status(), QStringLiteral("No files were deleted or moved."));
}

// Clicking a thumbnail opens it, so the file in the viewer is the usual one
// to be trashed: the viewer lets go of it and the selection still moves.
TEST_F(BrowserWindowTest, TheFileOpenInTheViewerMovesWithItsCompanions)
{
    const std::string a = media.file("Trips/a.jpg");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(a)));
    media.write("Trips/a.jpg.txt", "note");
    form->ReloadCurrentFolder();
    ASSERT_TRUE(form->WaitForFolderListing());
    Select({a});
    form->OpenMediaFile(QString::fromStdString(a), false);
    ASSERT_EQ(form->CurrentFile, a);
    form->TrashSelectedFiles();
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(status().toStdString(), "Moved 1 file(s) to " + media.file("Trash") + ".");
    EXPECT_TRUE(fs::exists(media.file("Trash/a.jpg")));
    EXPECT_EQ(TempDir::read(media.file("Trash/a.jpg.txt")), "note");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(form->CurrentFile.empty());
}

TEST_F(BrowserWindowTest, RenameAsksAgainForATakenNameAndCarriesCompanions)
{
    const std::string a = media.write("Trips/a.avi", "A");
    media.write("Trips/a.avi.txt", "notes");
    media.write("Trips/taken.avi", "T");
    form->ReloadCurrentFolder();
    ASSERT_TRUE(form->WaitForFolderListing());
    Select({a});
    QStringList asked;
    QStringList answers = {QString::fromStdString(media.file("Trips/taken.avi")),
                           QString::fromStdString(media.file("Trips/b.avi"))};
    form->AskRenameTarget = [&](const QString& folder, const QString& name, const QString& extension) {
        asked << folder + "|" + name + "|" + extension;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    const int beeps = int(fakes.beeper->reasons.size());
    form->RenameSelectedFile();
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first().toStdString(), media.file("Trips") + "|a.avi|avi");
    EXPECT_EQ(int(fakes.beeper->reasons.size()), beeps + 1);
    EXPECT_EQ(TempDir::read(media.file("Trips/b.avi")), "A");
    EXPECT_EQ(TempDir::read(media.file("Trips/b.avi.txt")), "notes");
    EXPECT_EQ(TempDir::read(media.file("Trips/taken.avi")), "T");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(form->CurrentFile, media.file("Trips/b.avi"));
    EXPECT_EQ(form->GetFileStrip()->GetCurrentFileName(), media.file("Trips/b.avi"));
}

TEST_F(BrowserWindowTest, GoToFileChangesFolderOnlyInsideTheTopFolder)
{
    fs::create_directories(media.file("Day2"));
    const std::string shot = media.write("Day2/shot.jpg", "x");
    form->GoToFile(QString::fromStdString(shot), true, false);
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(form->CurrentFolder, media.file("Day2"));
    EXPECT_EQ(form->GetFileStrip()->GetCurrentFileName(), shot);

    // A sibling whose name starts like the top folder is outside it.
    TempDir sibling;
    const std::string outside = sibling.write("x.jpg", "x");
    form->TopMediaFolder = media.str();
    const std::string before = form->CurrentFolder;
    form->GoToFile(QString::fromStdString(outside), false, false);
    EXPECT_EQ(form->CurrentFolder, before);
    // The strip does not list it: nothing there is selected, least of all
    // the file selected before.
    EXPECT_TRUE(form->GetFileStrip()->GetCurrentFileName().empty());
    EXPECT_TRUE(form->ImageEnMView->GetMultiSelectedImages().empty());
}

// Folder names are bytes, like file names: one that is not UTF-8 is listed
// in the tree, browsed, watched and added to under its own name, never under
// the name a lossy conversion would make of it.
TEST_F(BrowserWindowTest, AFolderNameThatIsNotUtf8IsBrowsedUnderItsOwnName)
{
    const std::string latin = media.file("caf\xE9");
    const std::string shot = media.write("caf\xE9/shot.jpg", "x");
    media.write("caf\xEF\xBF\xBD/decoy.jpg", "someone else's");
    form->RerootFolderTree(ZqPathToQString(media.str()));
    form->EnableAndRefreshFolderTree();
    const QModelIndex item = form->JamShellTreeModel->index(ZqPathToQString(latin));
    ASSERT_TRUE(item.isValid());
    EXPECT_EQ(ZqPathFromQString(form->JamShellTreeModel->filePath(item)), latin);
    EXPECT_EQ(form->JamShellTreeModel->rowCount(QModelIndex()), 1); // the top folder alone
    EXPECT_EQ(form->JamShellTreeModel->rowCount(item.parent()), 3);

    form->JamShellTree->setCurrentIndex(item);
    ASSERT_TRUE(form->WaitForFolderListing());
    EXPECT_EQ(form->CurrentFolder, latin);
    ASSERT_EQ(form->ImageEnMView->GetImageCount(), 1);
    EXPECT_EQ(form->GetFileStrip()->GetFileNameOfIndex(0), shot);

    // Watched: a file added from outside shows up.
    const std::string later = media.write("caf\xE9/later.jpg", "y");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ImageEnMView->GetImageCount() == 2; }, 5000));

    // A folder made inside it, from outside and from the menu, joins the tree.
    ASSERT_EQ(::mkdir((latin + "/sub\xFF").c_str(), 0700), 0);
    form->RefreshFolderTree();
    EXPECT_TRUE(form->JamShellTreeModel->index(ZqPathToQString(latin + "/sub\xFF")).isValid());
    form->CreateSubFolder();
    EXPECT_TRUE(fs::is_directory(latin + "/New Folder"));
    EXPECT_TRUE(form->JamShellTreeModel->index(ZqPathToQString(latin + "/New Folder")).isValid());

    // Gone from outside: gone from the tree once it is read again.
    fs::remove(latin + "/sub\xFF");
    form->RefreshFolderTree();
    ASSERT_TRUE(form->PumpEventsUntil([&] { return !form->JamShellTreeModel->IsRefreshing(); }, 10000));
    EXPECT_FALSE(form->JamShellTreeModel->index(ZqPathToQString(latin + "/sub\xFF")).isValid());
}

// Without a desktop handler, the commands that hand a folder or a file to the
// desktop say so and name it.
TEST_F(BrowserWindowTest, DesktopOpensThatFailSayWhyAndNameThePath)
{
    const std::string shot = media.write("Trips/shot.jpg", "x");
    Show(media.file("Trips"));
    fakes.opener->succeeds = false;
    auto& boxes = fakes.messages->boxes;

    form->MMenuItem_ExploreAtMediaDirectoryClick();
    EXPECT_EQ(fakes.opener->files, QStringList{QString::fromStdString(media.file("Trips"))});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, ZqMessageBoxes::Warning);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("no file manager registered for folders")));
    EXPECT_TRUE(boxes[0].text.endsWith(QString::fromStdString(media.file("Trips"))));

    // Double-click with "open externally" chosen and no external viewer set.
    OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxDoubleClickMediaFile"))->setCurrentIndex(1);
    form->ImageEnMView->SetSelectedItem(form->GetFileStrip()->FindIndexOfPath(nullptr, shot));
    form->ImageEnMView->OnDblClick();
    EXPECT_EQ(fakes.opener->files.size(), 2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("no program registered for files of this kind")));
    EXPECT_TRUE(boxes[1].text.endsWith(QString::fromStdString(shot)));

    // A file gone meanwhile is not handed to the desktop.
    fakes.opener->succeeds = true;
    fs::remove(shot);
    form->OpenFileExternally(QString::fromStdString(shot));
    EXPECT_EQ(fakes.opener->files.size(), 2);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(
        boxes[2].text.startsWith(QStringLiteral("The file could not be opened because it does not exist")));
}

TEST(FolderChangeNotifier, SeesFilesRewrittenInPlaceAndStopsWhenOff)
{
    TempDir dir;
    const std::string file = dir.write("a.jpg", "x");
    ZqFolderChangeNotifier notifier;
    notifier.SetDirectory(QString::fromStdString(dir.str()));
    QSignalSpy changed(&notifier, &ZqFolderChangeNotifier::Changed);
    notifier.SetActive(true);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f << "y";
    }
    EXPECT_TRUE(changed.wait(2000));
    notifier.SetActive(false);
    changed.clear();
    dir.write("b.jpg", "x");
    EXPECT_FALSE(changed.wait(200));
    notifier.SetActive(true);
    dir.write("c.jpg", "x");
    EXPECT_TRUE(changed.wait(2000));
}

} // namespace
