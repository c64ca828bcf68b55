// The start-up recovery of takes past the muxer's first gigabyte: what the
// operator reads covers every part of the file.
#include "app/capture/InterruptedTakes.h"
#include "platform/capture/TakeJournal.h"
#include "tests/capture/BigTakeFixture.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using orvanta::capture::TakeJournal;
using namespace orvanta::capture::test;

namespace {

TEST(InterruptedTakes, ABigTakeIsReportedForItsWholeLength)
{
    ORVANTA_REQUIRE_ELEMENTS("videotestsrc", "audiotestsrc", "avimux", "filesink", "avidemux");
    orvanta::test::TempDir dir;
    const QByteArray whole = muxTestTake(QString::fromStdString(dir.file("source.avi")), 32, 24, 150);
    ASSERT_FALSE(whole.isEmpty());
    const TakeJournal journal(dir.file("journal"));
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // One killed in its third part, one closed whose note was left behind.
    const std::string crashed = dir.file("crashed.avi");
    const BigTake big = writeBigTake(q(crashed), whole, 90'000, false);
    ASSERT_EQ(big.parts.size(), 3u);
    const std::string closed = dir.file("closed.avi");
    writeBigTake(q(closed), whole, 90'000, true);
    for (const std::string& take : {crashed, closed}) {
        TakeJournal::Entry e;
        e.take = take;
        ASSERT_TRUE(journal.begin(e));
        // As a crash leaves it: the note stays, nobody holds it.
        journal.release(take);
    }

    QStringList texts;
    for (const auto& r : InterruptedTakes::Recover(journal))
        texts << r.text;
    for (const std::string& take : {crashed, closed})
        EXPECT_TRUE(texts.contains(QStringLiteral("Recovered interrupted recording %1 (5 s)").arg(q(take))))
            << texts.join('\n').toStdString();
    EXPECT_EQ(QFile(q(crashed)).size(), big.size);
    const MediaInfo played = inspectMedia(q(crashed));
    EXPECT_TRUE(played.ok);
    EXPECT_NEAR(played.seconds, 5.0, 1.0);
}

} // namespace
