// Two copies on one settings folder find each other whatever socket their
// environments chose.
#include "platform/ZqSettingsOwner.h"
#include "platform/ZqSingleInstance.h"
#include "tests/support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using orvanta::test::TempDir;
using Result = ZqSettingsOwner::Claim::Result;

TEST(SettingsOwner, LaterCopyOnTheSameSettingsHandsOverWaitsForAnEndingOneAndFollowsIt)
{
    TempDir dir;
    const std::string settings = dir.file("settings");
    ZqSingleInstance first(QString::fromStdString(dir.file("run-a/instance")));
    auto firstOwner = std::make_unique<ZqSettingsOwner>(settings);
    ASSERT_EQ(firstOwner->claimOrHandOver({}).result, Result::Owned);
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(settings).isEmpty()) << "no socket named yet";
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    ASSERT_TRUE(firstOwner->setSocket(first.name()));
    EXPECT_EQ(ZqSettingsOwner::holderSocket(settings), first.name());

    // A later copy whose own socket would be elsewhere.
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    const ZqSettingsOwner::Claim claim = ZqSettingsOwner(settings).claimOrHandOver({QStringLiteral("-show")}, 1000);
    EXPECT_EQ(claim.result, Result::HandedOver) << claim.problem.toStdString();
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("-show")});

    // Ending: it takes no more arguments but still holds the settings.
    first.stop();
    const ZqSettingsOwner::Claim late = ZqSettingsOwner(settings).claimOrHandOver({}, 300);
    EXPECT_EQ(late.result, Result::Failed);
    EXPECT_TRUE(late.problem.contains(QStringLiteral("No second copy was started"))) << late.problem.toStdString();

    // Ended: the next copy runs on the folder, and what the last one named is gone.
    firstOwner.reset();
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(settings).isEmpty());
    ZqSettingsOwner next(settings);
    EXPECT_EQ(next.claimOrHandOver({}, 300).result, Result::Owned);
    EXPECT_TRUE(ZqSettingsOwner::holderSocket(settings).isEmpty());
}

TEST(SettingsOwner, UnlockableFolderLetsTheCopyRunAndSaysWhy)
{
    TempDir dir;
    const std::string settings = dir.file("settings");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), ZqSettingsOwner::lockFile(settings));
    const ZqSettingsOwner::Claim claim = ZqSettingsOwner(settings).claimOrHandOver({}, 300);
    EXPECT_EQ(claim.result, Result::NoLock);
    EXPECT_TRUE(claim.problem.contains(QStringLiteral("cannot be locked"))) << claim.problem.toStdString();
}

} // namespace
