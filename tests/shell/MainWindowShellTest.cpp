/*
 * Shows the real main window from the shared fixture and checks its audio meters and its status
 * bar. The meter rows set the option before the first show, then compare both the panel and the
 * capture configuration with the expected state. The status bar test sends texts through the form
 * and reads back what the panel draws, what its tool tip holds and whether the window kept its
 * size.
 */
#include "tests/support/RealMainWindowTest.h"

#include "platform/capture/CaptureEngine.h"

#include <QComboBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <string>

namespace {

using orvanta::capture::VuMeterMode;
using orvanta::test::RealMainWindowTest;

struct MetersRow {
    int option; // ComboBoxShowAudioLevelMeters
    bool shown;
};

// Start-up connects the camera before the window is first shown; the meters
// must still follow the option from the first show on.
class MetersAtStart : public RealMainWindowTest, public ::testing::WithParamInterface<MetersRow> {};

TEST_P(MetersAtStart, FollowTheOptionFromTheFirstShow)
{
    // The row needs a preview that was connected before the option changes; without it the checks
    // below would cover a different start-up order.
    ASSERT_TRUE(form->PreviewConnected);
    OptionsForm->Control<QComboBox>(QStringLiteral("ComboBoxShowAudioLevelMeters"))
        ->setCurrentIndex(GetParam().option);
    form->ShowAtStart();
    // isVisible() is false for a widget on a tab page that is not current, so the live page has to
    // be selected before the panel is checked.
    form->PageControlMain->setCurrentWidget(form->TabSheetLiveVideo);
    EXPECT_EQ(form->PanelMainVuMeters->isVisible(), GetParam().shown);
    EXPECT_EQ(form->VideoGrabber->config().vuMeter,
              GetParam().shown ? VuMeterMode::Bargraph : VuMeterMode::Disabled);
}

INSTANTIATE_TEST_SUITE_P(Options, MetersAtStart,
                         ::testing::Values(MetersRow{0, true}, MetersRow{1, false}, MetersRow{2, true}),
                         [](const auto& row) { return "Option" + std::to_string(row.param.option); });

class StatusBar : public RealMainWindowTest {};

TEST_F(StatusBar, LongTextsAreCutInTheMiddleAndReadableAsToolTip)
{
    form->resize(824, 645);
    form->ShowAtStart();
    ZqStatusPanel* panel = form->StatusBarPanel0;
    // The layout settles in the event loop, so the panel width has to be final before a text is
    // cut to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() > 400; }, 5000));
    const int windowWidth = form->width();

    const QString path = QStringLiteral("/media/footage/") +
                         QStringLiteral("a rather long folder name/").repeated(12) +
                         QStringLiteral("take 12.avi");
    const QString moved = QStringLiteral("Moved 1 file(s) to ") + path;
    form->SetStatusText(moved);
    EXPECT_EQ(panel->text(), moved);
    EXPECT_EQ(panel->toolTip(), moved);
    const QString shown = panel->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Moved 1 file(s) to"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("take 12.avi"))) << shown.toStdString();
    // Measured in the panel's own font, so the check holds whatever font the machine supplies.
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->width());
    EXPECT_EQ(form->width(), windowWidth) << "a long text never widens the window";

    // Line breaks never give a second, clipped row; the tool tip keeps them.
    const QString twoLines = QStringLiteral("Stopping video capture..\r\nplease wait");
    form->SetStatusText(twoLines);
    // The carriage return and the line feed become one space each, hence the two spaces before
    // "please".
    EXPECT_EQ(panel->shownText(), QStringLiteral("Stopping video capture..  please wait"));
    EXPECT_EQ(panel->toolTip(), twoLines);
    EXPECT_LT(form->statusBar()->height(), 2 * panel->fontMetrics().height());

    // A text that fits needs no tool tip.
    form->SetStatusText(QStringLiteral("Ready."));
    EXPECT_EQ(panel->shownText(), QStringLiteral("Ready."));
    EXPECT_TRUE(panel->toolTip().isEmpty());

    // Widening the window shows more of a cut text.
    form->SetStatusText(moved);
    form->resize(windowWidth + 300, form->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->shownText().size() > shown.size(); }, 5000));
}

} // namespace
