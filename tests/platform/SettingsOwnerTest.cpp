// Two copies on one settings folder find each other whatever socket their
// environments chose.
#include "platform/ZqSettingsOwner.h"
#include "platform/ZqSingleInstance.h"
#include "tests/support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvanta::test::TempDir;
using Result = ZqSettingsOwner::Claim::Result;

TEST(SettingsOwner, LaterCopyOnTheSameSettingsHandsOverWaitsForAnEndingOneAndFollowsIt)
{
    TempDir dir;
    const std::string settings = dir.file("settings");
    const std::vector<std::string> lockFolders{dir.file("runtime")};
    ZqSingleInstance first(QString::fromStdString(dir.file("run-a/instance")));
    auto firstOwner = std::make_unique<ZqSettingsOwner>(settings, lockFolders);
    ASSERT_EQ(firstOwner->claimOrHandOver({}).result, Result::Owned);
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(settings, lockFolders).isEmpty()) << "no socket named yet";
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    ASSERT_TRUE(firstOwner->setSocket(first.name()));
    EXPECT_EQ(ZqSettingsOwner::holderSocket(settings, lockFolders), first.name());

    // A later copy whose own socket would be elsewhere.
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    const ZqSettingsOwner::Claim claim =
        ZqSettingsOwner(settings, lockFolders).claimOrHandOver({QStringLiteral("-show")}, 1000);
    EXPECT_EQ(claim.result, Result::HandedOver) << claim.problem.toStdString();
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("-show")});

    // Ending: it takes no more arguments but still holds the settings.
    first.stop();
    const ZqSettingsOwner::Claim late = ZqSettingsOwner(settings, lockFolders).claimOrHandOver({}, 300);
    EXPECT_EQ(late.result, Result::Failed);
    EXPECT_TRUE(late.problem.contains(QStringLiteral("No second copy was started")))
        << late.problem.toStdString();

    // Ended: the next copy runs on the folder, and what the last one named is gone.
    firstOwner.reset();
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(settings, lockFolders).isEmpty());
    ZqSettingsOwner next(settings, lockFolders);
    EXPECT_EQ(next.claimOrHandOver({}, 300).result, Result::Owned);
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(settings, lockFolders).isEmpty());
}

// A settings folder that cannot hold its lock file (mounted read-only; here a
// link planted where the file belongs) is locked in the lock folders
// instead, under its identity: a later copy that knows only some of them, or
// reaches the folder by another path, still finds the first.
TEST(SettingsOwner, FolderThatCannotHoldItsLockIsLockedInTheLockFolders)
{
    TempDir dir;
    const std::string settings = dir.file("settings");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directory_symlink(settings, dir.file("same-settings"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), ZqSettingsOwner::lockFile(settings));
    const std::vector<std::string> lockFolders{dir.file("runtime"), dir.file("cache/orvanta")};

    ZqSingleInstance first(QString::fromStdString(dir.file("run-a/instance")));
    ZqSettingsOwner owner(settings, lockFolders);
    const ZqSettingsOwner::Claim claim = owner.claimOrHandOver({}, 300);
    ASSERT_EQ(claim.result, Result::Owned) << claim.problem.toStdString();
    EXPECT_TRUE(claim.problem.contains(QStringLiteral("instead"))) << claim.problem.toStdString();
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    ASSERT_TRUE(owner.setSocket(first.name()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere"))) << "the planted link was followed";

    EXPECT_EQ(ZqSettingsOwner::holderSocket(settings, {lockFolders[1]}), first.name());
    EXPECT_EQ(ZqSettingsOwner::holderSocket(dir.file("same-settings"), lockFolders), first.name());
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(dir.file("other-settings"), lockFolders).isEmpty());

    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    const ZqSettingsOwner::Claim later =
        ZqSettingsOwner(settings, {lockFolders[1]}).claimOrHandOver({QStringLiteral("-show")}, 1000);
    EXPECT_EQ(later.result, Result::HandedOver) << later.problem.toStdString();
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
}

// A copy that started while the folder could not hold its lock file holds
// only the lock folders; once the folder can be written again, a later copy
// takes its lock file, and must still meet the first there.
TEST(SettingsOwner, FolderWritableAgainStillMeetsTheCopyThatStartedWithoutIt)
{
    TempDir dir;
    const std::string settings = dir.file("settings");
    std::filesystem::create_directories(settings);
    const std::string lockFile = ZqSettingsOwner::lockFile(settings);
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), lockFile);
    const std::vector<std::string> lockFolders{dir.file("runtime")};

    ZqSingleInstance first(QString::fromStdString(dir.file("run-a/instance")));
    ZqSettingsOwner owner(settings, lockFolders);
    ASSERT_EQ(owner.claimOrHandOver({}, 300).result, Result::Owned);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    ASSERT_TRUE(owner.setSocket(first.name()));

    std::filesystem::remove(lockFile);
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    ZqSettingsOwner second(settings, lockFolders);
    const ZqSettingsOwner::Claim later = second.claimOrHandOver({QStringLiteral("-show")}, 1000);
    EXPECT_EQ(later.result, Result::HandedOver) << later.problem.toStdString();
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
}

// Nowhere to lock it (a lock folder that others may write to is no place for
// it): the copy runs and says why.
TEST(SettingsOwner, UnlockableFolderLetsTheCopyRunAndSaysWhy)
{
    TempDir dir;
    const std::string settings = dir.file("settings");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), ZqSettingsOwner::lockFile(settings));
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    const ZqSettingsOwner::Claim claim = ZqSettingsOwner(settings, {shared}).claimOrHandOver({}, 300);
    EXPECT_EQ(claim.result, Result::NoLock);
    EXPECT_TRUE(claim.problem.contains(QStringLiteral("cannot hold its lock")))
        << claim.problem.toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(shared));
}

} // namespace
