/*
 * Runs the main form, options dialog and subject window together against fake monitors, a fake
 * camera and a fake replay player. Most tests set a combo box or check box, let the form react,
 * then read the subject window's geometry, its texts or the parent of the camera view. That parent
 * shows who has the live picture: it is OverlayForm->VidPanel while the display is on and no
 * replay has taken its place. Plugging and unplugging is played by replacing fakes.screens->rects
 * and calling FillMonitorList or MonitorsChanged. The tests reach the windows through the globals
 * MainForm, OptionsForm and OverlayForm, so the fixture's order of setup and teardown matters.
 */
#include "app/ApplicationInfo.h"
#include "app/buttons/TZqSubjectButtonBar.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "app/settings/ZqColorPickCombo.h"
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"
#include "platform/ZqFakePlatform.h"
#include "platform/capture/DualDisplay.h"
#include "platform/capture/FakeCaptureEngine.h"
#include "platform/capture/VideoView.h"
#include "tests/support/Eventually.h"
#include "tests/support/HangingDrive.h"
#include "tests/support/SubjectWindows.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowThreadWatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

using orvanta::capture::FakeCaptureEngine;
using orvanta::test::TempDir;

namespace {

// The monitors lie edge to edge: the second begins at x = 1920, just where the first ends. Tests
// tell them apart by position as well as by size.
const QRect kMain(0, 0, 1920, 1080);
const QRect kSecond(1920, 0, 1280, 1024);

// The real main window, options dialog, subject window and picker with fake
// desktop services, a fake camera and an injected pair of monitors.
class SecondaryDisplay : public ::testing::Test {
protected:
    // Builds the program in the order the form needs: application info, the helper windows, the
    // form with its fakes, the global MainForm, and only then initialisation. The player factory
    // is put in place before DoInitialize.
    void SetUp() override
    {
        ApplicationInfo::Fill();
        windows.emplace();
        TMainFormSetup setup = orvanta::test::FakeMainFormSetup(program, config, fakes);
        // The form goes on looking at this same fake, so a test can change rects later and have
        // the form count the monitors anew.
        fakes.screens->rects = {kMain, kSecond};
        // Each window's monitor is the one its frame lies on; the main
        // window's is the first.
        fakes.screens->mainMonitor = -1;
        form = std::make_unique<TMainForm>(std::move(setup));
        form->setGeometry(100, 100, 800, 600);
        MainForm = form.get();
        // The player is made only when the form asks for one. Until then the member player stays
        // null, which lets a test prove that no replay was even attempted.
        form->SecondaryPlayerFactory = [this](QObject* parent) {
            player = new FakeCaptureEngine(parent);
            return player;
        };
        form->DoInitialize();
        form->FinishStartup();
        // A grabber of another type gives null here. The fatal check then skips the test body, but
        // GoogleTest still runs TearDown.
        camera = qobject_cast<FakeCaptureEngine*>(form->VideoGrabber);
        ASSERT_NE(camera, nullptr);
        // The expected panel sizes follow from this frame: 640 x 480 plus 4 pixels each way makes
        // 644 x 484.
        camera->setFrame(QImage(640, 480, QImage::Format_RGB32));
        form->FillMonitorList();
    }
    // Undoes SetUp in reverse: the secondary display is shut down while the form still exists,
    // then the form goes, then the global pointer to it, and the helper windows go last.
    void TearDown() override
    {
        form->ShutdownSecondaryDisplay();
        form.reset();
        MainForm = nullptr;
        windows.reset();
    }
    // Finds a control of the options dialog by its name. The caller names the widget type where it
    // needs more than a plain QWidget.
    template <class T = QWidget> T* Option(const char* name) { return OptionsForm->Control<T>(name); }
    void SetIndex(const char* name, int index) { Option<QComboBox>(name)->setCurrentIndex(index); }
    // Chooses the monitor before ticking the box, so the display comes up on its final monitor.
    // The index counts from zero: SwitchOn(1) means "Monitor #2".
    void SwitchOn(int monitor)
    {
        form->ComboBoxSecondaryMonitorId->setCurrentIndex(monitor);
        form->CheckBoxShowSecondaryDisplay->setChecked(true);
    }
    // Asked anew on each use, since the tests care about the view's present parent and visibility.
    QWidget* CameraView() { return camera->dualDisplay()->view(); }

    TempDir program, config;
    ZqFakePlatform fakes{};
    std::optional<orvanta::test::SubjectWindows> windows;
    std::unique_ptr<TMainForm> form;
    // Both pointers only observe; the fixture never deletes the engines. They must not be used
    // once the form has been reset.
    FakeCaptureEngine* camera = nullptr;
    FakeCaptureEngine* player = nullptr;
};

} // namespace

TEST_F(SecondaryDisplay, MonitorListOfOneAndTwoMonitors)
{
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->count(), 2);
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->itemText(0),
              QStringLiteral("Monitor #1 - Application monitor (fullscreen disabled)"));
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->itemText(1), QStringLiteral("Monitor #2"));

    // The second monitor goes away while chosen: it stays chosen, marked
    // (never the operator's own), and is itself again when it comes back.
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(1);
    fakes.screens->rects = {kMain};
    form->FillMonitorList();
    ASSERT_EQ(form->ComboBoxSecondaryMonitorId->count(), 2);
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->currentIndex(), 1);
    // The row count stays 2 with one monitor connected, because the chosen row is kept for its
    // index.
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->currentText(), QStringLiteral("Monitor #2 - not connected"));
    fakes.screens->rects = {kMain, kSecond};
    form->FillMonitorList();
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->currentIndex(), 1);

    // On the only monitor, without permission, the second display is no full screen.
    fakes.screens->rects = {kMain};
    form->FillMonitorList();
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(0);
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    // Full screen on monitor 0 is forced directly on the dual display, so the false below can only
    // be the work of PlaceSecondaryDisplay.
    camera->dualDisplay()->setFullScreen(true);
    camera->dualDisplay()->setMonitor(0);
    form->PlaceSecondaryDisplay();
    EXPECT_FALSE(camera->dualDisplay()->isFullScreen());
}

TEST_F(SecondaryDisplay, SwitchedOnTheSubjectWindowCoversTheChosenMonitorWithTheLiveView)
{
    SwitchOn(1);
    ASSERT_TRUE(OverlayForm->isVisible());
    EXPECT_EQ(OverlayForm->geometry(), kSecond);
    // Showing the live picture to the subject means moving the one camera view into this panel;
    // there is no second view.
    EXPECT_EQ(CameraView()->parentWidget(), OverlayForm->VidPanel);
    EXPECT_TRUE(OverlayForm->VidPanel->isVisible());
    // Recording size, centred.
    EXPECT_EQ(OverlayForm->VidPanel->geometry(), QRect((1280 - 644) / 2, (1024 - 484) / 2, 644, 484));
    // The timer position follows the display: 1 while it is on and 0 once it is off, as checked at
    // the end.
    EXPECT_EQ(form->SecondaryTimerPosition, 1);

    // Quarter size, top right.
    SetIndex("ComboBoxSubjectOverlayWinSizeMode", 1);
    SetIndex("ComboBoxSubjectOverlayWinPosMode", 3);
    form->PlaceSubjectVideoWindow();
    // A quarter of 640 x 480 is 160 x 120, and the 4 extra pixels make 164 x 124. With a margin of
    // 20 the left edge is 1280 - 164 - 20 = 1096.
    EXPECT_EQ(OverlayForm->VidPanel->geometry(), QRect(1280 - 164 - 20, 20, 164, 124));

    // Video hidden during a recording, shown again after.
    form->UpdateOverlayColours(true);
    // The argument tells whether a recording runs. Only the video panel is hidden by it; the next
    // call with false must bring it back.
    EXPECT_FALSE(OverlayForm->VidPanel->isVisible());
    form->UpdateOverlayColours(false);
    EXPECT_TRUE(OverlayForm->VidPanel->isVisible());

    form->ToggleSecondaryDisplay();
    EXPECT_FALSE(OverlayForm->isVisible());
    // Switching off must also take the camera view out of the subject's panel, not merely hide the
    // window.
    EXPECT_NE(CameraView()->parentWidget(), OverlayForm->VidPanel);
    EXPECT_EQ(form->SecondaryTimerPosition, 0);
}

TEST_F(SecondaryDisplay, PlacedWithinTheToleranceIsLeftAlone)
{
    SwitchOn(1);
    // Five pixels too narrow is within the tolerance, so the width stays 1275. Fifty pixels too
    // narrow is beyond it, and the window is set back to the full monitor.
    OverlayForm->setGeometry(kSecond.adjusted(0, 0, -5, 0));
    form->PlaceSubjectWindow();
    EXPECT_EQ(OverlayForm->width(), kSecond.width() - 5);
    OverlayForm->setGeometry(kSecond.adjusted(0, 0, -50, 0));
    form->PlaceSubjectWindow();
    EXPECT_EQ(OverlayForm->geometry(), kSecond);

    // Test mode: the forced size, kept on the monitor.
    SetIndex("ComboBoxSubjectOverlayFormMode", 1);
    // Starts the window on the operator's monitor, so the check of its left edge shows that it was
    // brought back to the second one.
    OverlayForm->move(0, 0);
    form->PlaceSubjectWindow();
    EXPECT_EQ(OverlayForm->size(), QSize(1024, 768));
    // (The test platform draws a frame of a few pixels round it.)
    EXPECT_LE(std::abs(OverlayForm->x() - kSecond.left()), 4);
}

TEST_F(SecondaryDisplay, EscapeSwitchesOffOnlyOnTheOperatorsMonitor)
{
    SwitchOn(1);
    // The window covers a monitor of its own here, so Escape must leave the display on.
    QTest::keyClick(OverlayForm, Qt::Key_Escape);
    EXPECT_TRUE(form->IsSecondaryDisplayShown());
    EXPECT_TRUE(OverlayForm->isVisible());

    // Without this permission the subject window may not cover the operator's monitor, and the
    // Escape case below could not be reached.
    Option<QCheckBox>("CheckBoxAllowSecondaryOnPrimary")->setChecked(true);
    // A new choice while the display is on moves the window at once; no separate call to place it
    // is needed.
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(0);
    EXPECT_EQ(OverlayForm->geometry(), kMain);
    QTest::keyClick(OverlayForm, Qt::Key_Escape);
    EXPECT_FALSE(form->IsSecondaryDisplayShown());
    EXPECT_FALSE(OverlayForm->isVisible());
}

TEST_F(SecondaryDisplay, WithoutItsMonitorTheSubjectWindowStaysHidden)
{
    // One start with a given number of monitors and a stored choice. The choice counts from zero
    // and the message from one, so choice 5 is reported as "Monitor #6"; -1 means that none was
    // ever chosen.
    struct Case {
        int monitors;
        int choice; // as stored in the settings
        bool shown;
        const char* status; // nullptr: nothing said
        QRect on = kSecond;
    };
    const Case cases[] = {
        {2, 1, true, nullptr},
        {2, 5, false, "Monitor #6 for the subject window is not connected; the subject window stays hidden."},
        {1, 1, false, "Monitor #2 for the subject window is not connected; the subject window stays hidden."},
        // None chosen yet: the only monitor there is, or none.
        {1, -1, true, nullptr, kMain},
        {0, -1, false, "No monitor is chosen for the subject window; the subject window stays hidden."},
        {0, 0, false, "Monitor #1 for the subject window is not connected; the subject window stays hidden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.monitors << " monitors, choice " << c.choice);
        // Each case must begin switched off: setChecked(true) on a box already ticked changes
        // nothing and sends no signal, so the window would not be placed anew.
        form->CheckBoxShowSecondaryDisplay->setChecked(false);
        form->SetStatusText(QString());
        // Takes the first monitors of the pair: none for 0, only the main one for 1, both for 2.
        fakes.screens->rects = QList<QRect>{kMain, kSecond}.mid(0, c.monitors);
        // The settings load the index into the design list, before the monitors are counted.
        form->ComboBoxSecondaryMonitorId->clear();
        // A combo box cannot hold an index beyond its rows. With 16 rows a stored choice of 5
        // survives until the monitors are counted, even when only two exist.
        for (int i = 0; i < 16; ++i)
            form->ComboBoxSecondaryMonitorId->addItem(QString::number(i));
        form->ComboBoxSecondaryMonitorId->setCurrentIndex(c.choice);
        // Keeps the monitor wanted in the previous case from carrying over into this one.
        form->SubjectMonitorWanted = -1;
        form->CheckBoxShowSecondaryDisplay->setChecked(true);
        EXPECT_EQ(OverlayForm->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(OverlayForm->geometry(), c.on);
        }
        // A null status stands for an empty status bar, so the cases that succeed also prove that
        // no message was left.
        EXPECT_EQ(form->StatusBarPanel0->text(), QString::fromUtf8(c.status ? c.status : ""));

        // Counting the monitors keeps it so.
        form->FillMonitorList();
        form->PlaceSecondaryDisplay();
        EXPECT_EQ(OverlayForm->isVisible(), c.shown);
    }
}

// A monitor unplugged and plugged in again: the list keeps it chosen, marked
// as not connected, the window hides and says why, then comes back and the
// message goes with the state it told of. Another choice ends the mark.
TEST_F(SecondaryDisplay, AnUnpluggedMonitorStaysChosenUntilTheOperatorChoosesAnother)
{
    QComboBox* list = form->ComboBoxSecondaryMonitorId;
    SwitchOn(1);
    ASSERT_TRUE(OverlayForm->isVisible());

    fakes.screens->rects = {kMain};
    // Unlike a bare FillMonitorList, this also hides or shows the subject window and sets the
    // message, with no further call from the test.
    form->MonitorsChanged();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(list->currentText(), "Monitor #2 - not connected");
    EXPECT_EQ(list->itemText(0), "Monitor #1 - Application monitor (fullscreen disabled)");
    EXPECT_FALSE(OverlayForm->isVisible());
    EXPECT_EQ(form->StatusBarPanel0->text(),
              "Monitor #2 for the subject window is not connected; the subject window stays hidden.");
    // Looking at the list again changes nothing.
    form->FillMonitorList();
    EXPECT_EQ(list->currentText(), "Monitor #2 - not connected");

    fakes.screens->rects = {kMain, kSecond};
    form->MonitorsChanged();
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(list->currentText(), "Monitor #2");
    EXPECT_TRUE(OverlayForm->isVisible());
    // The window returns to the full second monitor without the operator touching the box or the
    // list.
    EXPECT_EQ(OverlayForm->geometry(), kSecond);
    EXPECT_EQ(form->StatusBarPanel0->text(), "");

    // Unplugged again, then switched off: the message goes too.
    fakes.screens->rects = {kMain};
    form->MonitorsChanged();
    // Makes sure there is a message before the switch-off, or the empty text after it would prove
    // nothing.
    EXPECT_FALSE(form->StatusBarPanel0->text().isEmpty());
    form->CheckBoxShowSecondaryDisplay->setChecked(false);
    EXPECT_EQ(form->StatusBarPanel0->text(), "");

    // The operator chooses the monitor that is there: the mark goes.
    list->setCurrentIndex(0);
    form->FillMonitorList();
    // The second row existed only because it was the chosen one. With another choice the list
    // shrinks to the monitors that are connected.
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentIndex(), 0);
}

// Started without the monitor the settings chose: the list shows it chosen,
// marked, not a blank choice.
TEST_F(SecondaryDisplay, AStoredMonitorThatIsNotThereIsListedAtStart)
{
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(1);
    // Index 1 goes into the settings while both monitors are present. The list is then reset to
    // its first row, so an index of 1 after loading can only come from the stored settings.
    ASSERT_TRUE(form->SaveSettings());
    fakes.screens->rects = {kMain};
    // As made, before the first load: the design list "0" to "15", the first chosen.
    form->ComboBoxSecondaryMonitorId->clear();
    for (int i = 0; i < 16; ++i)
        form->ComboBoxSecondaryMonitorId->addItem(QString::number(i));
    form->SubjectMonitorWanted = -1;
    ASSERT_TRUE(form->LoadSettings());
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->currentIndex(), 1);
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->currentText(), "Monitor #2 - not connected");
}

TEST_F(SecondaryDisplay, EscapeLooksAtTheMonitorTheWindowIsOn)
{
    SwitchOn(1);
    // Something moved the window onto the operator's monitor: Esc frees it.
    OverlayForm->setGeometry(kMain);
    // The list still says "Monitor #2" at this point. Escape works only if the form goes by where
    // the window lies and not by the choice.
    QTest::keyClick(OverlayForm, Qt::Key_Escape);
    EXPECT_FALSE(form->IsSecondaryDisplayShown());
    EXPECT_FALSE(OverlayForm->isVisible());
}

TEST_F(SecondaryDisplay, SharedMonitorHidesTheOperatorWindowAndPointerUntilSwitchedOff)
{
    // The form must be visible first, or finding it hidden after SwitchOn would mean nothing.
    form->show();
    Option<QCheckBox>("CheckBoxAllowSecondaryOnPrimary")->setChecked(true);
    Option<QCheckBox>("CheckBoxHideMouseCursor")->setChecked(true);
    SwitchOn(0);
    EXPECT_TRUE(form->isHidden());
    // The pointer is hidden through Qt's application-wide override cursor, which is null while
    // none is set.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    form->CheckBoxShowSecondaryDisplay->setChecked(false);
    EXPECT_TRUE(form->isVisible());
    // Override cursors are stacked, so null here means that each one set was also taken back. One
    // left over would keep the pointer blank in the whole program.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    form->hide();
}

TEST_F(SecondaryDisplay, SettingsOnTheOperatorsMonitorSwitchTheDisplayOff)
{
    // The box is ticked before the monitor is chosen, without the permission to share the
    // operator's monitor.
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    form->ComboBoxSecondaryMonitorId->setCurrentIndex(0);
    // Does two things: it switches the display off and moves the choice from the operator's
    // monitor to the other one, so the next switch-on does not cover the operator's window.
    form->AvoidSecondaryOnMainMonitor();
    EXPECT_FALSE(form->IsSecondaryDisplayShown());
    EXPECT_EQ(form->ComboBoxSecondaryMonitorId->currentIndex(), 1);
}

TEST_F(SecondaryDisplay, TextsColoursAndFontsComeFromTheOptions)
{
    // The option holds a backslash followed by the letter n, as the operator types it. The label
    // must get a real line break in its place.
    Option<QComboBox>("ComboBoxTextOverlayTop")->setEditText(QStringLiteral("SMILE!\\nNow"));
    // Text that looks like markup must reach the label unchanged, with its angle brackets.
    Option<QComboBox>("ComboBoxTextOverlayBottom")->setEditText(QStringLiteral("<i>plain</i>"));
    // The colour number keeps red in its lowest byte, so 0x0000FF is pure red, QColor(255, 0, 0),
    // and not blue.
    Option<ZqColorPickCombo>("ColorPickComboSubjectBackground")->SetActiveColor(0x0000FF);
    SwitchOn(1);
    EXPECT_EQ(OverlayForm->LabelTextTop->text(), QStringLiteral("SMILE!\nNow"));
    EXPECT_EQ(OverlayForm->LabelTextBottom->text(), QStringLiteral("<i>plain</i>"));
    EXPECT_EQ(OverlayForm->palette().color(QPalette::Window), QColor(255, 0, 0));
    // The big timer stays hidden after a plain switch-on, though its font and colour are already
    // set and are checked below.
    EXPECT_FALSE(OverlayForm->LabelGiantTimer->isVisible());

    // The options' first-run fonts: top 37, bottom 24 and timer 200 pixels, bold.
    const std::pair<QLabel*, int> sizes[] = {{OverlayForm->LabelTextTop, 37},
                                             {OverlayForm->LabelTextBottom, 24},
                                             {OverlayForm->LabelGiantTimer, 200}};
    for (const auto& [label, pixels] : sizes) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->font().pixelSize(), pixels);
        EXPECT_TRUE(label->font().bold());
    }
    EXPECT_EQ(OverlayForm->LabelGiantTimer->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

TEST_F(SecondaryDisplay, DefaultBackgroundIsTheShippedSkyline)
{
    // The path ends with a slash because the file name is simply appended to it.
    const std::string shipped = std::string(ORVANTA_TEST_SOURCE_DIR) + "/resources/program/Etc/backgrounds/";
    form->BackgroundsFolder = shipped;
    form->ApplySubjectBackground();
    EXPECT_TRUE(OverlayForm->HasBackgroundImage());
    EXPECT_EQ(OverlayForm->BackgroundImageFile().toStdString(), shipped + "applecity.jpg");

    // The transparent setting wins over the image: applying the background again must drop a
    // picture that was already loaded.
    Option<QCheckBox>("CheckBoxSubjectMonitorTransparentDual")->setChecked(true);
    form->ApplySubjectBackground();
    EXPECT_FALSE(OverlayForm->HasBackgroundImage());
}

namespace {

// One clip with its optional marker file. expectedOpen is the call the player must record, where
// %1 stands for the clip's path, known only once the file is written.
struct ReplayCase {
    const char* name;
    const char* data; // nullptr: no data file
    QString expectedOpen;
};

} // namespace

TEST_F(SecondaryDisplay, ReplayPlaysBetweenTheMarkers)
{
    TempDir dir;
    // Markers are in milliseconds and the player takes units of 100 ns, so 2000 becomes 2000 x
    // 10000 = 20000000. A range needs both markers; with one or none the whole clip is opened.
    const ReplayCase cases[] = {
        {"both.avi", "@mark.start=2000\n@mark.end=5500\n",
         QStringLiteral("openPlayerAtTimePositions 20000000 55000000")},
        {"one.avi", "@mark.start=2000\n", QStringLiteral("openPlayer %1")},
        {"none.avi", nullptr, QStringLiteral("openPlayer %1")},
    };
    SwitchOn(1);
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString clip = QString::fromStdString(dir.write(c.name, "avi"));
        if (c.data)
            dir.write(std::string(c.name) + ".dat", c.data);
        // The empty name passed below makes the form fall back on LastRecordingFile. The marker
        // file beside the clip has the clip's full name plus ".dat", such as both.avi.dat.
        form->LastRecordingFile = clip;
        form->PreviewLastRecordingOnSecondary(QString());
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(form->OperatorPreviewActive);
        // Only texts with a placeholder go through arg, since Qt warns when there is nothing to
        // replace. On failure all recorded calls are printed.
        EXPECT_TRUE(player->calls().contains(
            c.expectedOpen.contains(QLatin1String("%1")) ? c.expectedOpen.arg(clip) : c.expectedOpen))
            << player->calls().join(QLatin1Char('|')).toStdString();
        // The replay takes over the same panel: the player's view moves in, and the camera view is
        // hidden until the clip ends.
        EXPECT_EQ(player->videoWidget()->parentWidget(), OverlayForm->VidPanel);
        EXPECT_TRUE(OverlayForm->VidPanel->isVisible());
        EXPECT_FALSE(CameraView()->isVisible());

        // The end of the clip gives the subject the live picture again.
        player->clearCalls();
        // The record was cleared just before, so the closePlayer found below belongs to this
        // ending. The form reacts with a delay, which is why the check waits.
        player->emitPlayerEnded(true);
        ASSERT_EVENTUALLY(!form->OperatorPreviewActive, 2000);
        EXPECT_TRUE(player->calls().contains(QStringLiteral("closePlayer")));
        EXPECT_NE(player->videoWidget()->parentWidget(), OverlayForm->VidPanel);
        EXPECT_EQ(CameraView()->parentWidget(), OverlayForm->VidPanel);
        EXPECT_TRUE(CameraView()->isVisible());
    }
}

// The take and its markers are read off a drive that stops answering: the
// replay starts once it answers, and the window goes on meanwhile.
TEST_F(SecondaryDisplay, ReplayOfATakeOnADriveThatHangsStartsOnceItAnswers)
{
    orvanta::test::HangingDrive drive;
    ORVANTA_REQUIRE_HANGING_DRIVE(drive);
    // The files are written through the backing folder, while the form gets the path on the drive
    // that will hang. Each stream is a temporary, so it is closed and its data written out by the
    // end of the statement.
    std::ofstream(drive.BackingPath() + "/take.avi") << "avi";
    std::ofstream(drive.BackingPath() + "/take.avi.dat") << "@mark.start=2000\n@mark.end=5500\n";
    const QString take = QString::fromStdString(drive.Path() + "/take.avi");
    SwitchOn(1);
    // Makes the player beforehand. The test can then read its calls while the drive hangs, and the
    // time to build it is not measured.
    form->SecondaryPlayer();
    orvanta::test::WindowThreadWatch watch;

    drive.Hang();
    // Starts the measurement after the drive hangs, so pauses during setup do not count.
    watch.Reset();
    form->PreviewLastRecordingOnSecondary(take);
    // Keeps the event loop running for 800 ms. A window thread stuck on the drive all that time
    // would exceed the 500 ms limits below.
    QTest::qWait(800);
    EXPECT_LT(watch.LongestGapMs(), 500);
    EXPECT_LT(watch.LongestBlockedMs(), 500);
    EXPECT_TRUE(player->calls().filter(QStringLiteral("openPlayer")).isEmpty())
        << player->calls().join(QLatin1Char('|')).toStdString();

    drive.Release();
    // This call needs both markers, so it also shows that the marker file was read after the drive
    // came back and not given up as missing.
    ASSERT_EVENTUALLY(player->calls().contains(QStringLiteral("openPlayerAtTimePositions 20000000 55000000")), 10000)
        << player->calls().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->OperatorPreviewActive);
    player->emitPlayerEnded(true);
    ASSERT_EVENTUALLY(!form->OperatorPreviewActive, 2000);
}

TEST_F(SecondaryDisplay, ReplayThatCannotRunEndsOrNeverStarts)
{
    TempDir dir;
    const QString clip = QString::fromStdString(dir.write("clip.avi", "avi"));

    // Missing file: nothing at all.
    form->LastRecordingFile = QString::fromStdString(dir.file("gone.avi"));
    SwitchOn(1);
    form->PreviewLastRecordingOnSecondary(QString());
    EXPECT_FALSE(form->OperatorPreviewActive);
    // The factory never ran, so the missing file was noticed before a player was made.
    EXPECT_EQ(player, nullptr);

    // Display off: a beep.
    form->CheckBoxShowSecondaryDisplay->setChecked(false);
    // Counts from here, because earlier steps may have beeped already.
    const auto beeps = fakes.beeper->reasons.size();
    form->PreviewLastRecordingOnSecondary(clip);
    EXPECT_EQ(fakes.beeper->reasons.size(), beeps + 1);
    EXPECT_FALSE(form->OperatorPreviewActive);

    // The player refuses the file: the replay ends at once.
    form->CheckBoxShowSecondaryDisplay->setChecked(true);
    // The player must exist before it can be told to refuse, so it is made here and not left to
    // the replay.
    form->SecondaryPlayer();
    player->setStartResult(false);
    form->PreviewLastRecordingOnSecondary(clip);
    // Checked without waiting: a refused start must be undone before the call returns, and the
    // live view must be back in the panel.
    EXPECT_FALSE(form->OperatorPreviewActive);
    EXPECT_EQ(CameraView()->parentWidget(), OverlayForm->VidPanel);

    // A player error while playing ends it too.
    player->setStartResult(true);
    form->PreviewLastRecordingOnSecondary(clip);
    ASSERT_TRUE(form->OperatorPreviewActive);
    // False reports an error where true reports the normal end of a clip. Both must lead out of
    // the replay.
    player->emitPlayerEnded(false);
    ASSERT_EVENTUALLY(!form->OperatorPreviewActive, 2000);

    // Switching the display off during a replay ends it.
    form->PreviewLastRecordingOnSecondary(clip);
    ASSERT_TRUE(form->OperatorPreviewActive);
    // Here the replay must have ended by the time the box's signal has been handled, with no word
    // from the player.
    form->CheckBoxShowSecondaryDisplay->setChecked(false);
    EXPECT_FALSE(form->OperatorPreviewActive);
    EXPECT_FALSE(OverlayForm->isVisible());
}

// A take that cannot start, from the operator's button or the subject's hot
// key: the subject keeps the live picture and the bar they had, and the
// operator reads why, in the system's words.
TEST_F(SecondaryDisplay, AStartThatFailsLeavesTheSubjectThePictureAndTheBar)
{
    form->RebuildSubjectButtonBar();
    SwitchOn(1);
    // The panel must show a running live picture before the failed starts, or its being visible
    // afterwards would not prove that it was kept.
    form->ConnectVideo();
    camera->emitPreviewStarted();
    ASSERT_EVENTUALLY(OverlayForm->VidPanel->isVisible(), 2000);
    auto* subject = dynamic_cast<TZqSubjectButtonBar*>(OverlayForm->SubjectButtons());
    ASSERT_NE(subject, nullptr);
    // Writes down the bar as the subject sees it: the index of each button not hidden, with + for
    // enabled and - for disabled. A shown but disabled button at index 3 gives "3-". Empty slots
    // are skipped.
    const auto offered = [subject] {
        QStringList shown;
        for (std::size_t i = 0; i < subject->Bar.Controls.size(); ++i) {
            const auto& button = subject->Bar.Controls[i];
            if (button && !button->isHidden())
                shown << QString::number(i) + QLatin1Char(button->isEnabled() ? '+' : '-');
        }
        return shown;
    };
    const QStringList before = offered();
    ASSERT_FALSE(before.isEmpty());
    // From here on the fake camera refuses each start with this text, which must reach the status
    // bar word for word.
    camera->refuseRecordingWith(QStringLiteral("File name too long"));

    // Both ways of starting go through the same checks, so neither may leave the form or the bar
    // in a different state.
    const std::pair<const char*, std::function<void()>> starts[] = {
        {"operator's button", [this] { form->Button_RecordToggle->click(); }},
        {"subject's hot key", [subject] { subject->Bar.HotKeyPressed(0x71); }},
    };
    for (const auto& [side, start] : starts) {
        SCOPED_TRACE(side);
        form->SetStatusText(QString());
        // Without this the second start would find the startRecording of the first one and pass
        // without having tried.
        camera->clearCalls();
        start();
        // Waits for the attempt first. Before it begins both flags below may still be false, and
        // the next wait would end too early.
        ASSERT_EVENTUALLY(camera->calls().join(QLatin1Char('|')).contains(QLatin1String("startRecording")),
                          5000);
        ASSERT_EVENTUALLY(!form->IsRecording && !form->RecordingStarting, 2000);
        const QString status = form->StatusBarPanel0->text();
        // Only the beginning and the end of the message are compared; what stands between them is
        // left open.
        EXPECT_TRUE(status.startsWith(QLatin1String("Error during recording, file not saved: ")))
            << status.toStdString();
        EXPECT_TRUE(status.endsWith(QLatin1String(": File name too long"))) << status.toStdString();
        EXPECT_TRUE(OverlayForm->VidPanel->isVisible());
        EXPECT_EQ(CameraView()->parentWidget(), OverlayForm->VidPanel);
        // Compares the whole snapshot, so a button that vanished, appeared or changed between
        // enabled and disabled fails the test.
        EXPECT_EQ(offered(), before);
    }
}
