#include "foundation/ZqDriveWait.h"
#include "foundation/ZqProgressWatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

// A drive counts as silent only once its count of finished work stood still
// for the whole bound; any move starts the bound again. Without a count the
// wait itself is all there is to go by. It is said once.
TEST(ProgressWatch, OnlyAStillCountForTheWholeBoundIsSilence)
{
    struct Sample {
        std::int64_t at;
        std::optional<std::uint64_t> count;
        bool stalled;
    };
    struct Case {
        const char* what;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"busy drive", {{0, 10, false}, {2000, 11, false}, {4000, 12, false}, {6000, 13, false}}},
        {"stops after a while", {{0, 10, false}, {2000, 11, false}, {4000, 11, false}, {5000, 11, true}}},
        {"said once", {{0, 10, false}, {3000, 10, true}, {4000, 10, false}, {9000, 10, false}}},
        {"no count", {{0, std::nullopt, false}, {2999, std::nullopt, false}, {3000, std::nullopt, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZqProgressWatch watch(3000);
        for (const Sample& s : c.samples)
            EXPECT_EQ(watch.Stalled("/m/a.txt", s.count, s.at), s.stalled) << "at " << s.at;
    }

    // A file no longer waited for starts afresh when it is again.
    ZqProgressWatch watch(3000);
    EXPECT_FALSE(watch.Stalled("/m/a.txt", 1, 0));
    EXPECT_FALSE(watch.Stalled("/m/b.txt", 1, 0));
    watch.KeepOnly({"/m/b.txt"});
    EXPECT_FALSE(watch.Stalled("/m/a.txt", 1, 5000));
    EXPECT_TRUE(watch.Stalled("/m/b.txt", 1, 5000));
}

// The count of a real disk moves with a write that reaches it; a file system
// without a disk of its own has none.
TEST(ProgressWatch, TheDiskUnderAFolderCountsItsWork)
{
    EXPECT_EQ(ZqDriveRequestsDone("/proc/self"), std::nullopt);
    orvanta::test::TempDir dir;
    const std::optional<std::uint64_t> before = ZqDriveRequestsDone(dir.str());
    if (!before)
        GTEST_SKIP() << dir.str() << " lies on no disk the kernel counts for";
    const int fd = ::open(dir.file("f").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    const std::optional<std::uint64_t> after = ZqDriveRequestsDone(dir.str());
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, *before);
}

} // namespace
