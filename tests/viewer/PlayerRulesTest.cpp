/*
 * Checks the arithmetic and the decisions behind the player with plain values, without a window or
 * a running clip. Stored times are milliseconds, which the clip's frame rate turns into frame
 * numbers; markers count frames from 1. A rate of 0 means that the duration is unknown, and the
 * conversions then answer -1. The later tests build on this: markers read from a data file become
 * a start and an end frame, and those decide what playing, rewinding and fast-forwarding do.
 */
#include "foundation/TFieldFile.h"
#include "media/viewer/ZqMediaDataFields.h"
#include "media/viewer/ZqPlayerMath.h"
#include "media/viewer/ZqPlayerRules.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerMath, ConversionsOfA250FrameClipAt25Fps)
{
    // The duration is in units of 100 ns, so this is 10 seconds: 250 / 10 = 25.
    const double fps = ZqPlayerMath::Fps(250, 10 * 10000000LL);
    EXPECT_DOUBLE_EQ(fps, 25.0);
    struct Case {
        int ms, frame;
    };
    // At 25 frames/s a frame lasts 40 ms. 2000 / 40 = 50 exactly, while 2036 / 40 = 50.9 is cut
    // down to 50. -1 is passed on as no time.
    for (const Case& c : {Case{2000, 50}, Case{7200, 180}, Case{2036, 50}, Case{0, 0}, Case{-1, -1}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(ZqPlayerMath::MsToFrame(c.ms, fps), c.frame);
    }
    // The stored time lies late in the frame, at 2036 of the span 2000 to 2039, and not on its
    // edge. Cutting down on the way back then gives 50 again, even if the rate is slightly off.
    EXPECT_EQ(ZqPlayerMath::FrameToMs(50, fps), 2036);
    EXPECT_EQ(ZqPlayerMath::FrameToMs(-1, fps), -1);
    // Every stored frame reads back as the same frame.
    for (int frame = 1; frame <= 250; ++frame)
        ASSERT_EQ(ZqPlayerMath::MsToFrame(ZqPlayerMath::FrameToMs(frame, fps), fps), frame);
    EXPECT_EQ(ZqPlayerMath::MsToRefTime(2000), 20000000);
}

TEST(PlayerMath, AClipWithoutDurationHasNoRateAndNoMarkers)
{
    // No duration gives the rate 0 instead of a division by zero.
    EXPECT_EQ(ZqPlayerMath::Fps(250, 0), 0.0);
    EXPECT_EQ(ZqPlayerMath::Fps(0, 0), 0.0);
    EXPECT_EQ(ZqPlayerMath::MsToFrame(2000, 0.0), -1);
    EXPECT_EQ(ZqPlayerMath::FrameToMs(50, 0.0), -1);
    TFieldFile data;
    // Without a rate no time can be worked out, so the store is refused and the data stays
    // unmodified.
    EXPECT_FALSE(ZqMediaDataFields::StoreMarkFrame(data, ZqMediaDataFields::MarkStartKey, 50, 0.0));
    EXPECT_FALSE(data.HasField("mark.start"));
    EXPECT_FALSE(data.IsModified());
    ZqStoredMarks marks;
    marks.startMs = 2000;
    marks.endMs = 7200;
    // The marks are there but cannot be turned into frames, so the fields fall back to the whole
    // clip, here frame 1 to frame 1.
    const ZqMarkerFields f = ZqMediaDataFields::FieldsFromMarks(marks, 0.0, 1);
    EXPECT_EQ(f.start, 1);
    EXPECT_EQ(f.end, 1);
    EXPECT_FALSE(f.seekToStart);
    EXPECT_EQ(ZqPlayerRules::DurationText(0, 1.0, false, 0), "");
}

TEST(MediaDataFields, MarkersFromTheDataFile)
{
    struct Case {
        const char* text;
        int start, end;
        bool seek, deinterlace;
    };
    // Without a usable mark the start is frame 1 and the end the last frame, 250. 7200 ms at 25
    // frames/s is frame 180. Only a real start marker asks for a seek.
    const Case cases[] = {
        {"", 1, 250, false, false},
        {"mark.start=2000|mark.end=7200|playback.deinterlace=1", 50, 180, true, true},
        {"mark.start=0|mark.end=7200", 1, 180, false, false}, // 0 is no start marker
        {"mark.start=-5|mark.end=-1|playback.deinterlace=0", 1, 250, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFieldFile data;
        data.LoadFromString(c.text);
        const ZqStoredMarks marks = ZqMediaDataFields::ReadMarks(data);
        const ZqMarkerFields f = ZqMediaDataFields::FieldsFromMarks(marks, 25.0, 250);
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.end, c.end);
        EXPECT_EQ(f.seekToStart, c.seek);
        EXPECT_EQ(marks.deinterlace, c.deinterlace);
        // The flag can be read on its own or together with the marks, and both ways have to agree.
        EXPECT_EQ(ZqMediaDataFields::ReadDeinterlace(data), c.deinterlace);
    }
    TFieldFile data;
    ASSERT_TRUE(ZqMediaDataFields::StoreMarkFrame(data, ZqMediaDataFields::MarkStartKey, 50, 25.0));
    // Frame 50 is stored as 2036 and not 2000, the same late point in the frame that FrameToMs
    // gives.
    EXPECT_EQ(data.GetValue("mark.start"), "2036");
    EXPECT_TRUE(data.IsModified());
}

TEST(PlayerRules, PlayDecisions)
{
    using Open = ZqPlayDecision::Open;
    struct Case {
        const char* name;
        bool ctrl, inSelection;
        int cur, start, end;
        bool rangeActive;
        Open open;
        int rangeStart, rangeEnd, position;
        bool activeAfter;
    };
    // A range is opened one frame wider on each side, 50 to 180 as 49 to 181, except that a start
    // at frame 1 stays 1. At 178, two frames before the end marker, play starts over at 50; at 177
    // it goes on from there.
    const Case cases[] = {
        {"inside the range plays it from here", false, false, 100, 50, 180, false, Open::Range, 49, 181, 100,
         true},
        {"two frames before the end restarts", false, false, 178, 50, 180, false, Open::Range, 49, 181, 50,
         true},
        {"three frames before the end goes on", false, false, 177, 50, 180, false, Open::Range, 49, 181, 177,
         true},
        {"ctrl always starts at the start", true, false, 100, 50, 180, false, Open::Range, 49, 181, 50, true},
        {"ctrl outside the range too", true, false, 10, 50, 180, true, Open::Range, 49, 181, 50, true},
        {"a start at frame 1 opens from 1", false, false, 5, 1, 180, false, Open::Range, 1, 181, 5, true},
        {"the shown selection counts", false, true, 200, 50, 180, false, Open::Range, 49, 181, 50, true},
        {"outside after a range reopens the clip", false, false, 200, 50, 180, true, Open::WholeClip, 0, 0,
         200, false},
        {"outside plays on", false, false, 200, 50, 180, false, Open::Nothing, 0, 0, 0, false},
        {"no markers: the whole clip is one range", false, false, 1, 1, 1, false, Open::Nothing, 0, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZqPlayDecision d =
            ZqPlayerRules::DecidePlay(c.ctrl, c.inSelection, c.cur, c.start, c.end, c.rangeActive);
        EXPECT_EQ(d.open, c.open);
        if (c.open == Open::Range) {
            EXPECT_EQ(d.rangeStart, c.rangeStart);
            EXPECT_EQ(d.rangeEnd, c.rangeEnd);
        }
        // When nothing is opened the position in the table is only a filler, as are the range
        // bounds in the rows without a range.
        if (c.open != Open::Nothing) {
            EXPECT_EQ(d.position, c.position);
        }
        EXPECT_EQ(d.rangeActiveAfter, c.activeAfter);
    }
}

TEST(PlayerRules, RewindAndFastForwardStopAtTheMarkers)
{
    // Rewind from beyond the end: end marker, start marker, frame 1.
    int pos = 220;
    std::vector<int> stops;
    // Each result is the next starting point: 220 goes to 180, then 50, then 1. A target therefore
    // has to lie strictly before the position, or the second step would stay at 180.
    for (int i = 0; i < 3; ++i)
        stops.push_back(pos = ZqPlayerRules::RewindTarget(true, 50, 180, pos));
    EXPECT_EQ(stops, (std::vector<int>{180, 50, 1}));
    // Fast-forward from before the start: start, end, last frame.
    pos = 10;
    stops.clear();
    for (int i = 0; i < 3; ++i)
        stops.push_back(pos = ZqPlayerRules::ForwardTarget(true, 50, 180, pos, 250));
    EXPECT_EQ(stops, (std::vector<int>{50, 180, 250}));
    // With the first argument false the markers are ignored and the jump goes straight to the
    // first or last frame.
    EXPECT_EQ(ZqPlayerRules::RewindTarget(false, 50, 180, 220), 1);
    EXPECT_EQ(ZqPlayerRules::ForwardTarget(false, 50, 180, 10, 250), 250);
    // One frame with Ctrl.
    EXPECT_EQ(ZqPlayerRules::StepBack(0), 0);
    EXPECT_EQ(ZqPlayerRules::StepBack(7), 6);
    // Stepping forward stops at one less than the frame count, as stepping back stops at 0.
    EXPECT_EQ(ZqPlayerRules::StepForward(249, 250), 249);
    EXPECT_EQ(ZqPlayerRules::StepForward(10, 250), 11);
}

TEST(PlayerRules, SelectionAndDurationLine)
{
    EXPECT_FALSE(ZqPlayerRules::HasSelection(1, 250, 1, 250)); // the whole clip
    EXPECT_TRUE(ZqPlayerRules::HasSelection(50, 180, 1, 250));
    EXPECT_FALSE(ZqPlayerRules::HasSelection(180, 50, 1, 250));
    EXPECT_FALSE(ZqPlayerRules::HasSelection(0, 0, 1, 250));
    // The end marker belongs to the selection.
    EXPECT_TRUE(ZqPlayerRules::PositionInSelection(true, 50, 180, 180));
    EXPECT_FALSE(ZqPlayerRules::PositionInSelection(false, 50, 180, 100));
    // Both ends count: 180 - 50 + 1 = 131. Markers in the wrong order give 0, not a negative
    // number.
    EXPECT_EQ(ZqPlayerRules::SelectedFrameCount(50, 180), 131);
    EXPECT_EQ(ZqPlayerRules::SelectedFrameCount(180, 50), 0);
    EXPECT_EQ(ZqPlayerRules::DurationText(250, 25.0, false, 0),
              "Duration: 250 frames (10.00s at 25.00 frames/sec)");
    // 131 frames at 25 frames/s last 131 / 25 = 5.24 s.
    EXPECT_EQ(ZqPlayerRules::DurationText(250, 25.0, true, 131),
              "Duration: 250 frames (10.00s at 25.00 frames/sec) | 131 frames (5.24s) selected");
    // A single frame gets no duration line.
    EXPECT_EQ(ZqPlayerRules::DurationText(1, 25.0, false, 0), "");
}

} // namespace
