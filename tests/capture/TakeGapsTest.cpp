// The take's streams while its drive stalls, simulated in milliseconds:
// picture (33 ms frames) and sound (20 ms buffers) come in live, the drive
// works off whatever waits unless it is stalled.
#include "platform/capture/TakeGaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

using orvanta::capture::TakeGaps;

namespace {

constexpr std::int64_t kMs = 1'000'000;

struct Stalled {
    std::int64_t fromMs, toMs;
};

struct Outcome {
    // Per stream: the file's time (moved back by what was left out) of what
    // reached the file, in order, and its end.
    std::vector<std::int64_t> fileTimes[2];
    std::int64_t fileEnd[2] = {0, 0};
    std::int64_t leftOut = 0;
    // The picture's length in the file once all that waited is written.
    std::int64_t taken = 0;
};

// With answerAtEnd the drive takes what still waits once the take ends;
// the picture comes from videoFromMs on (a camera slower to start than the
// sound); the muxer takes a picture only once the sound has got pictureLagMs
// past it, as it interleaves them.
Outcome run(const std::vector<Stalled>& stalls, std::int64_t untilMs, bool answerAtEnd = false,
            std::int64_t videoFromMs = 0, std::int64_t pictureLagMs = 0)
{
    TakeGaps gaps;
    const std::int64_t period[2] = {33, 20};
    std::deque<std::int64_t> waiting[2];
    Outcome out;
    for (std::int64_t t = 0; t < untilMs || (answerAtEnd && !(waiting[0].empty() && waiting[1].empty())); ++t) {
        for (int s = 0; s < 2 && t < untilMs; ++s)
            if (t >= period[s] + (s == 0 ? videoFromMs : 0) && t % period[s] == 0) {
                const std::int64_t pts = (t - period[s]) * kMs;
                if (gaps.admit(s, pts, pts + period[s] * kMs))
                    waiting[s].push_back(pts);
            }
        bool stalled = false;
        for (const Stalled& st : stalls)
            stalled = stalled || (t >= st.fromMs && t < st.toMs && t < untilMs);
        // The drive takes a buffer a millisecond, the earliest first, as
        // the muxer interleaves them: what waited is worked off in a while.
        for (int n = 0; n < 1 && !stalled; ++n) {
            const bool picture = !waiting[0].empty() &&
                                 (waiting[1].empty() ? pictureLagMs == 0
                                                     : waiting[0].front() + pictureLagMs * kMs <= waiting[1].front());
            const int s = picture ? 0 : 1;
            if (waiting[s].empty())
                break;
            const std::int64_t at = waiting[s].front() - gaps.sent(s, waiting[s].front());
            waiting[s].pop_front();
            out.fileTimes[s].push_back(at);
            out.fileEnd[s] = at + period[s] * kMs;
        }
    }
    out.leftOut = gaps.leftOutNs();
    out.taken = gaps.takenNs();
    return out;
}

struct Case {
    const char* name;
    std::vector<Stalled> stalls;
    std::int64_t leftOutAtLeastMs, leftOutAtMostMs;
    std::int64_t pictureLagMs = 0;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class TakeGapsTest : public ::testing::TestWithParam<Case> {};

TEST_P(TakeGapsTest, BothStreamsLeaveOutTheSameTimeAndKeepNoHole)
{
    const Case& c = GetParam();
    const std::int64_t untilMs = 30'000;
    const Outcome o = run(c.stalls, untilMs, false, 0, c.pictureLagMs);
    EXPECT_GE(o.leftOut, c.leftOutAtLeastMs * kMs);
    EXPECT_LE(o.leftOut, c.leftOutAtMostMs * kMs);
    const std::int64_t period[2] = {33, 20};
    for (int s = 0; s < 2; ++s) {
        // Each buffer follows the one before it in the file's time: nothing
        // is filled, nothing overlaps (a span's edges cost a buffer at most).
        const auto& times = o.fileTimes[s];
        ASSERT_FALSE(times.empty());
        for (std::size_t i = 1; i < times.size(); ++i) {
            const std::int64_t step = times[i] - times[i - 1];
            ASSERT_GE(step, 0) << "stream " << s << " at " << i;
            ASSERT_LT(step, 2 * period[s] * kMs) << "stream " << s << " at " << i;
        }
        // What reached the file is the take's time less what was left out,
        // less what still waits for the drive at the end.
        EXPECT_NEAR(double(o.fileEnd[s] + o.leftOut) / kMs, double(untilMs),
                    2.0 * period[s] + 2100 + double(c.pictureLagMs));
    }
    EXPECT_NEAR(double(o.fileEnd[0]) / kMs, double(o.fileEnd[1]) / kMs, 40.0 + double(c.pictureLagMs));
}

// A take stopped while its drive stalls: how long its picture will be once
// all that waits is written is known beforehand, whatever was left out and
// however late the picture began.
TEST(TakeGapsTaken, IsThePicturesLengthOnceAllThatWaitsIsWritten)
{
    for (const std::vector<Stalled>& stalls : {std::vector<Stalled>{}, {{4000, 5500}}, {{3000, 20000}}}) {
        const Outcome o = run(stalls, 10'000, true, 500);
        ASSERT_FALSE(o.fileTimes[0].empty());
        EXPECT_NEAR(double(o.taken) / kMs, double(o.fileEnd[0] - o.fileTimes[0].front()) / kMs, 1.0)
            << stalls.size() << " stalls";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, TakeGapsTest,
    ::testing::Values(Case{"None", {}, 0, 0}, Case{"ShorterThanWhatWaits", {{5000, 6500}}, 0, 0},
                      Case{"FiveSeconds", {{5000, 10000}}, 2900, 3300},
                      Case{"TwentySeconds", {{5000, 25000}}, 17900, 18300},
                      Case{"TwoInARow", {{5000, 8000}, {8200, 12000}}, 2500, 3200},
                      // Still stalled at the end: the open span counts.
                      Case{"UntilTheEnd", {{20000, 30000}}, 7900, 8100},
                      // The picture waits half a second behind the sound in
                      // the muxer whatever the drive does: that is no backlog.
                      Case{"PictureBehindShorterThanWhatWaits", {{5000, 6800}}, 0, 0, 500},
                      Case{"PictureBehindFiveSeconds", {{5000, 10000}}, 2900, 3300, 500}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

} // namespace
