/*
 * Checks the arithmetic and the text rules behind the subject window without opening any window.
 * Most functions under test are static: they take sizes, rectangles and indexes and return a
 * figure, a row or -1 for none. TSubjectLayout and TQuantityPicker keep state between calls, the
 * last size and the last answer, so the order of calls in their tests matters. TReplayRange reads
 * a real marker file, which its test writes into a temporary folder. Expected values are mostly
 * worked out by hand, with rounding at the edges.
 */
#include "app/subject/TMonitorList.h"
#include "app/subject/TQuantityPicker.h"
#include "app/subject/TReplayRange.h"
#include "app/subject/TSubjectLayout.h"
#include "app/subject/TSubjectPlacement.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvanta::test::TempDir;

TEST(SubjectLayout, FiguresForWindowHeights)
{
    // The upper text takes a third of the height, rounded down: 574 / 3 gives 191. The lower text
    // is 200 high. Stacked from the bottom edge come a gap of 40, the button panel, a gap of 20
    // and that text.
    struct Case {
        QSize window, panel;
        int giant, top, bottomTop, panelLeft, panelTop;
    };
    const Case cases[] = {
        // 1080: the top text is 360 high; the bottom text ends 20 above the
        // panel, which ends 40 above the bottom edge.
        {{1920, 1080}, {400, 60}, 674, 360, 1080 - 100 - 220, 760, 980},
        {{1024, 768}, {300, 50}, 479, 256, 768 - 90 - 220, 362, 678},
        {{903, 574}, {0, 0}, 358, 191, 574 - 40 - 220, 451, 534},
        {{800, 601}, {101, 31}, 375, 200, 601 - 71 - 220, 349, 530},
        {{10, 1}, {0, 0}, 0, 0, 1 - 40 - 220, 5, -39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.height());
        const TSubjectLayoutFigures f = TSubjectLayout::Compute(c.window, c.panel);
        // The factor lies just under 0.625, which shows where the product would be whole: 1080 x
        // 0.625 is 675, but the result is 674. At height 1 it is 0.
        EXPECT_EQ(f.GiantTimer, QRect(0, 0, c.window.width(), c.giant));
        // The Part's extended-precision constant truncates exactly like this.
        EXPECT_EQ(c.giant, static_cast<int>(c.window.height() * 0.6249999999999999653L));
        EXPECT_EQ(f.TextTop, QRect(0, 0, c.window.width(), c.top));
        EXPECT_EQ(f.TextBottom, QRect(0, c.bottomTop, c.window.width(), 200));
        EXPECT_EQ(f.ButtonPanel, QPoint(c.panelLeft, c.panelTop));
        // QRect::bottom() is top + height - 1, hence the + 1. For height 1080 that is 959 + 1 + 20
        // = 980, the top of the button panel.
        EXPECT_EQ(f.TextBottom.bottom() + 1 + 20, f.ButtonPanel.y());
        EXPECT_EQ(f.ButtonPanel.y() + c.panel.height() + 40, c.window.height());
    }
}

TEST(SubjectLayout, SameSizeIsSkippedUnlessForced)
{
    TSubjectLayout layout;
    // Needed both answers and remembers the size it was given, so the same question asked twice
    // gives true, then false. Force gives true even for a known size, and one pixel of difference
    // is enough for a new layout.
    EXPECT_TRUE(layout.Needed({640, 480}, false));
    EXPECT_FALSE(layout.Needed({640, 480}, false));
    EXPECT_TRUE(layout.Needed({640, 480}, true));
    EXPECT_TRUE(layout.Needed({641, 480}, false));
    EXPECT_FALSE(layout.Needed({641, 480}, false));
}

TEST(SubjectPlacement, VideoPanelSizes)
{
    const QSize source(640, 480), forced(320, 240);
    struct Case {
        int mode;
        QSize expected;
    };
    // Modes 0 to 4 scale the source by 1, 1/4, 1/2, 2 and 3, and mode 5 takes the forced size.
    // Each then gains 4 pixels both ways: mode 3 gives 640 x 2 + 4 = 1284.
    const Case cases[] = {{0, {644, 484}},   {1, {164, 124}}, {2, {324, 244}}, {3, {1284, 964}},
                          {4, {1924, 1444}}, {5, {324, 244}}, {9, {324, 244}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(TSubjectPlacement::VideoPanelSize(c.mode, source, forced), c.expected);
    }
    // No video size yet, or a forced size of zero: the panel keeps its size.
    EXPECT_FALSE(TSubjectPlacement::VideoPanelSize(0, QSize(), forced).isValid());
    // A quarter of 3 pixels truncates to 0, so there is no usable size, just as with a forced
    // width of 0.
    EXPECT_FALSE(TSubjectPlacement::VideoPanelSize(1, QSize(3, 3), forced).isValid());
    EXPECT_FALSE(TSubjectPlacement::VideoPanelSize(5, source, QSize(0, 240)).isValid());
}

TEST(SubjectPlacement, FivePositions)
{
    const QSize window(1920, 1080), panel(164, 124);
    const QPoint custom(10, 10);
    // The positions in order are centre, top middle, right middle, top right and custom. Centred
    // means (1920 - 164) / 2 = 878 and (1080 - 124) / 2 = 478; the right edge keeps a margin of
    // 20, so x is 1920 - 164 - 20 = 1736.
    EXPECT_EQ(TSubjectPlacement::VideoPanelPosition(0, window, panel, custom), QPoint(878, 478));
    EXPECT_EQ(TSubjectPlacement::VideoPanelPosition(1, window, panel, custom), QPoint(878, 20));
    EXPECT_EQ(TSubjectPlacement::VideoPanelPosition(2, window, panel, custom), QPoint(1736, 478));
    EXPECT_EQ(TSubjectPlacement::VideoPanelPosition(3, window, panel, custom), QPoint(1736, 20));
    EXPECT_EQ(TSubjectPlacement::VideoPanelPosition(4, window, panel, custom), custom);
    // A panel larger than the window: the division truncates toward zero.
    EXPECT_EQ(TSubjectPlacement::VideoPanelPosition(0, QSize(100, 100), QSize(103, 105), custom),
              QPoint(-1, -2));
}

TEST(SubjectPlacement, PlacedWithinTenPixels)
{
    const QRect monitor(1920, 0, 1280, 1024);
    EXPECT_TRUE(TSubjectPlacement::IsPlaced(monitor, monitor));
    EXPECT_TRUE(TSubjectPlacement::IsPlaced(QRect(1920, 0, 1275, 1024), monitor));
    // Left, top, width and height are each off by exactly 10, which still counts as placed. One
    // edge off by 11 no longer does, as the case with 1931 shows.
    EXPECT_TRUE(TSubjectPlacement::IsPlaced(QRect(1930, 10, 1290, 1014), monitor));
    EXPECT_FALSE(TSubjectPlacement::IsPlaced(QRect(1920, 0, 1230, 1024), monitor));
    EXPECT_FALSE(TSubjectPlacement::IsPlaced(QRect(1931, 0, 1280, 1024), monitor));
    EXPECT_FALSE(TSubjectPlacement::IsPlaced(QRect(0, 0, 1280, 1024), monitor));
}

TEST(SubjectPlacement, OnlyAChosenMonitorThatExistsIsUsed)
{
    // {monitors, stored choice, monitor used}; -1: the window is not placed.
    const int cases[][3] = {
        {0, -1, -1}, {0, 0, -1}, {0, 1, -1}, {0, 5, -1}, //
        {1, -1, -1}, {1, 0, 0},  {1, 1, -1}, {1, 5, -1}, //
        {2, -1, -1}, {2, 0, 0},  {2, 1, 1},  {2, 5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0] << " monitors, choice " << c[1]);
        // The function takes the choice first and the count second, the other way round from the
        // table. A choice is used only if it is at least 0 and below the count; it never falls
        // back to another monitor.
        EXPECT_EQ(TSubjectPlacement::ChosenMonitor(c[1], c[0]), c[2]);
    }
}

TEST(SubjectPlacement, VideoFitsAboveTheButtonBarKeepingItsAspect)
{
    struct Case {
        const char* name;
        int posMode;
        QSize window;
        int room; // height above the bar
        QSize panel;
        QRect expected;
    };
    // Place first, then fit: on 720 the centred top is (720 - 484) / 2 = 118, and 118 + 484 = 602
    // passes the room of 580, so the top becomes 96. A panel too high is scaled to the room: 1924
    // x 580 / 1084 gives 1029, rounded down.
    const Case cases[] = {
        // A recording-size panel that fits stays as it is, centred.
        {"640 on 1920", 0, {1920, 1080}, 930, {644, 484}, {638, 298, 644, 484}},
        // Centred it would reach under the bar: moved up, same size.
        {"640 on 720", 0, {1280, 720}, 580, {644, 484}, {318, 96, 644, 484}},
        // Larger than the room: scaled down keeping the aspect.
        {"1080p on 720", 0, {1280, 720}, 580, {1924, 1084}, {(1280 - 1029) / 2, 0, 1029, 580}},
        {"1080p on 1080", 0, {1920, 1080}, 930, {1924, 1084}, {(1920 - 1650) / 2, 0, 1650, 930}},
        {"triple, top right", 3, {1280, 720}, 580, {1924, 1444}, {1280 - 772 - 20, 0, 772, 580}},
        // A custom place off the room is brought back inside it.
        {"custom off screen", 4, {1280, 720}, 580, {324, 244}, {1280 - 324, 580 - 244, 324, 244}},
        // No bar: the whole height.
        {"no bar", 1, {1280, 720}, 720, {1924, 1084}, {1, 0, 1277, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The far custom point goes into every case, but only position mode 4 uses it. There the
        // panel ends up in the lower right corner of the room.
        const QRect r =
            TSubjectPlacement::FitVideoPanel(c.posMode, c.window, c.room, c.panel, QPoint(5000, 5000));
        EXPECT_EQ(r, c.expected);
        // Holds for every case: the panel never reaches under the button bar or past the window's
        // edges.
        EXPECT_TRUE(QRect(QPoint(0, 0), QSize(c.window.width(), c.room)).contains(r));
    }
}

TEST(SubjectPlacement, TestModeWindowStaysOnItsMonitor)
{
    const QRect monitor(1920, 0, 1280, 1024);
    // Only the offending coordinate moves: x = 100 is left of the monitor and becomes 1920, while
    // y = 50 stays.
    EXPECT_EQ(TSubjectPlacement::TestModeWindow(QRect(100, 50, 10, 10), monitor, {1024, 768}),
              QRect(1920, 50, 1024, 768));
    // Here x = 2000 fits, since 2000 + 1024 stays below 3200. A y below the monitor goes to its
    // top, not to the lowest place that would fit.
    EXPECT_EQ(TSubjectPlacement::TestModeWindow(QRect(2000, 2000, 10, 10), monitor, {1024, 768}),
              QRect(2000, 0, 1024, 768));
}

TEST(ReplayRange, MarkersOfTheDataFile)
{
    TempDir dir;
    struct Case {
        const char* data; // nullptr: no data file
        bool ranged;
        std::int64_t start, end;
    };
    // Milliseconds become units of 100 ns by a factor of 10000. The largest end that still fits in
    // 64 bits is 922337203685477, giving 9223372036854770000; one more would pass
    // 9223372036854775807, and the range is dropped.
    const Case cases[] = {
        {"@mark.start=1500\r\n@mark.end=4000\r\n", true, 15000000, 40000000},
        {"@mark.start=1500\r\n", false, 0, 0},
        {"@mark.end=4000\r\n", false, 0, 0},
        {"@other=1\r\n", false, 0, 0},
        {"@mark.start=abc\r\n@mark.end=4000\r\n", false, 0, 0},
        // Beyond any clip (the 100-ns value would overflow), reversed or empty.
        {"@mark.start=0\r\n@mark.end=922337203685478\r\n", false, 0, 0},
        {"@mark.start=1\r\n@mark.end=9223372036854775807\r\n", false, 0, 0},
        {"@mark.start=1\r\n@mark.end=99999999999999999999999\r\n", false, 0, 0},
        {"@mark.start=4000\r\n@mark.end=1500\r\n", false, 0, 0},
        {"@mark.start=1500\r\n@mark.end=1500\r\n", false, 0, 0},
        {"@mark.start=0\r\n@mark.end=922337203685477\r\n", true, 0, 9223372036854770000},
        {nullptr, false, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Every case gets its own clip name. Otherwise the case without a data file would find the
        // one written for the case before.
        const std::string name = "clip" + std::to_string(n++) + ".avi";
        const std::string clip = dir.write(name, "x");
        if (c.data)
            dir.write(name + ".dat", c.data);
        const TReplayRange r = TReplayRange::ForRecording(clip);
        EXPECT_EQ(r.Ranged(), c.ranged);
        // The bounds are looked at only for a real range; the zeros in the other cases are
        // fillers.
        if (c.ranged) {
            EXPECT_EQ(r.Start100ns(), c.start);
            EXPECT_EQ(r.End100ns(), c.end);
        }
    }
}

TEST(QuantityPicker, AnswersAndCentring)
{
    TQuantityPicker picker;
    // 0 means that nothing was ever asked, while -1 means asked but not answered, or cancelled.
    EXPECT_EQ(picker.ChosenQuantity(), 0);
    picker.Choose(3);
    EXPECT_EQ(picker.ChosenQuantity(), 3);
    picker.Ask();
    EXPECT_EQ(picker.ChosenQuantity(), -1);
    picker.Choose(5);
    picker.Cancel();
    EXPECT_EQ(picker.ChosenQuantity(), -1);

    const QSize own(495, 267);
    // The offsets are truncated halves: (1280 - 495) / 2 = 392 and (1024 - 267) / 2 = 378.
    EXPECT_EQ(TQuantityPicker::CentreOn(QRect(1920, 0, 1280, 1024), own), QPoint(1920 + 392, 378));
    // A parent smaller than the picker: it extends equally beyond both sides.
    EXPECT_EQ(TQuantityPicker::CentreOn(QRect(100, 100, 295, 167), own), QPoint(0, 50));
    // One pixel too small gives -1 / 2, which truncates to 0, so the picker does not move.
    EXPECT_EQ(TQuantityPicker::CentreOn(QRect(0, 0, 494, 266), own), QPoint(0, 0));
}

TEST(MonitorList, Texts)
{
    const QRect a(0, 0, 1920, 1080), b(1920, 0, 1280, 1024);
    EXPECT_EQ(TMonitorList::Items(1, {a}, 0, false),
              QStringList{"Monitor #1 - Application monitor (fullscreen disabled)"});
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(TMonitorList::Items(2, {a, b}, 0, true),
              (QStringList{"Monitor #1 - On top of (hide) Main Application monitor", "Monitor #2"}));
    EXPECT_EQ(TMonitorList::Items(2, {a, b}, 1, false),
              (QStringList{"Monitor #1", "Monitor #2 - Application monitor (fullscreen disabled)"}));
    // The screen knows more monitors than the component: rectangles added.
    EXPECT_EQ(TMonitorList::Items(1, {a, b}, 1, false), QStringList{"Monitor #1(0,0-1920,1080)"});
}

// Nobody chose a monitor yet: the subject goes where the operator is not.
TEST(MonitorList, TheFirstChoiceIsAMonitorOtherThanTheMainWindows)
{
    struct Case {
        int count, main, expected;
    };
    // The lowest index that is not the main window's is taken. A single monitor has to serve both,
    // and with none the answer is -1.
    const Case cases[] = {{2, 0, 1}, {2, 1, 0}, {3, 0, 1}, {3, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TMonitorList::FirstChoice(c.count, c.main), c.expected)
            << c.count << " monitors, main " << c.main;
}

// A chosen monitor that is not there keeps its row (its number is its index);
// rows between only keep the numbers in step and stay out of sight.
TEST(MonitorList, AChosenMonitorThatIsNotThereKeepsItsRow)
{
    const QRect a(0, 0, 1920, 1080), b(1920, 0, 1280, 1024);
    // The three lists run in parallel, one entry per row. Shown says whether the row is visible,
    // connected whether its monitor exists.
    struct Case {
        int count, chosen;
        QStringList texts;
        QList<bool> shown, connected;
    };
    // The list reaches as far as the chosen index: one monitor with choice 3 needs four rows, of
    // which the two in between are hidden. A choice of -1 or 16 adds no row.
    const Case cases[] = {
        {2,
         1,
         {"Monitor #1 - Application monitor (fullscreen disabled)", "Monitor #2"},
         {true, true},
         {true, true}},
        {1,
         1,
         {"Monitor #1 - Application monitor (fullscreen disabled)", "Monitor #2 - not connected"},
         {true, true},
         {true, false}},
        {1,
         3,
         {"Monitor #1 - Application monitor (fullscreen disabled)", "Monitor #2 - not connected",
          "Monitor #3 - not connected", "Monitor #4 - not connected"},
         {true, false, false, true},
         {true, false, false, false}},
        {0, 0, {"Monitor #1 - not connected"}, {true}, {false}},
        {1, -1, {"Monitor #1 - Application monitor (fullscreen disabled)"}, {true}, {true}},
        // A stored number beyond what the list was made for is no choice.
        {1, 16, {"Monitor #1 - Application monitor (fullscreen disabled)"}, {true}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " monitors, chosen " << c.chosen);
        const QList<TMonitorList::Row> rows =
            TMonitorList::Rows(c.count, QList<QRect>{a, b}.mid(0, c.count), 0, false, c.chosen);
        QStringList texts;
        QList<bool> shown, connected;
        for (const TMonitorList::Row& row : rows) {
            texts << row.text;
            shown << row.shown;
            connected << row.connected;
        }
        // Comparing whole lists also checks the number of rows, so a surplus or lacking row fails
        // here.
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(connected, c.connected);
    }
}
