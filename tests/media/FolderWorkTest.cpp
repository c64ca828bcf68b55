#include "media/ZqFolderTreeModel.h"
#include "media/ZqListingWorker.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using orvanta::test::TempDir;

namespace {

// Runs events until done() or the time-out.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A lister that holds until released, like a hung mount.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> waiting{0};
    void wait()
    {
        ++waiting;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!open && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --waiting;
    }
};

} // namespace

// Results come back on the owner's thread; a job posted while another waits
// replaces it; nothing is delivered after shutdown, and a job that hangs is
// let go within the bound.
TEST(ListingWorker, DeliversOnTheOwnersThreadReplacesWaitingJobsAndLetsAHungJobGo)
{
    Gate gate;
    std::vector<int> delivered;
    {
        ZqListingWorker worker;
        worker.Post([&]() -> ZqListingWorker::Delivery {
            gate.wait();
            return [&] {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                delivered.push_back(1);
            };
        });
        ASSERT_TRUE(pumpUntil([&] { return gate.waiting == 1; }));
        for (int n : {2, 3})
            worker.Post([&, n]() -> ZqListingWorker::Delivery { return [&, n] { delivered.push_back(n); }; });
        EXPECT_TRUE(worker.Busy());
        gate.open = true;
        ASSERT_TRUE(pumpUntil([&] { return !worker.Busy(); }));
        EXPECT_EQ(delivered, (std::vector<int>{1, 3}));
    }

    Gate hung;
    ZqListingWorker worker;
    worker.Post([&]() -> ZqListingWorker::Delivery {
        hung.wait();
        return [&] { delivered.push_back(4); };
    });
    ASSERT_TRUE(pumpUntil([&] { return hung.waiting == 1; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(worker.Shutdown(50));
    EXPECT_LT(clock.elapsed(), 2000);
    hung.open = true;
    pumpUntil([&] { return hung.waiting == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (std::vector<int>{1, 3}));
}

// The tree's re-read of its listed folders, and the listing of a folder
// opened, run off the window's thread: a lister that hangs holds neither,
// and the folders it finds come in once it returns.
TEST(FolderTree, RereadRunsOffTheWindowsThread)
{
    TempDir top;
    top.write("a/x", "");
    ZqFolderTreeModel model;
    const QModelIndex root = model.setRootPath(QString::fromStdString(top.str()));
    ASSERT_TRUE(model.index(QString::fromStdString(top.file("a"))).isValid());
    ASSERT_EQ(model.rowCount(root), 1);

    Gate gate;
    std::atomic<std::thread::id> listedOn;
    model.SetLister([&](const std::string& folder) {
        listedOn = std::this_thread::get_id();
        gate.wait();
        return ZqFolderTreeModel::ListSubfolders(folder);
    });
    fs::create_directories(top.file("b"));
    QElapsedTimer clock;
    clock.start();
    model.Refresh();
    model.Refresh(); // follows the one under way
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(pumpUntil([&] { return gate.waiting == 1; }));
    EXPECT_NE(listedOn.load(), std::this_thread::get_id());
    EXPECT_TRUE(model.IsRefreshing());
    EXPECT_EQ(model.rowCount(root), 1);
    gate.open = true;
    ASSERT_TRUE(pumpUntil([&] { return !model.IsRefreshing(); }));
    EXPECT_EQ(model.rowCount(root), 2);
    EXPECT_EQ(model.filePath(model.index(1, 0, root)).toStdString(), top.file("b"));

    // A folder opened in the view is listed there too.
    fs::create_directories(top.file("b/c"));
    Gate opening;
    model.SetLister([&](const std::string& folder) {
        opening.wait();
        return ZqFolderTreeModel::ListSubfolders(folder);
    });
    const QModelIndex b = model.index(1, 0, root);
    ASSERT_TRUE(model.canFetchMore(b));
    clock.restart();
    model.fetchMore(b);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(model.hasChildren(b));
    EXPECT_EQ(model.rowCount(b), 0);
    opening.open = true;
    ASSERT_TRUE(pumpUntil([&] { return !model.IsRefreshing(); }));
    ASSERT_EQ(model.rowCount(b), 1);
    EXPECT_EQ(model.filePath(model.index(0, 0, b)).toStdString(), top.file("b/c"));
}
