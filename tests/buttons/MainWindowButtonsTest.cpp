/*
 * Tests the configurable button bars and the camera panel through a real main window. Option text
 * describes one button per line, a rebuild turns the lines into buttons, and a click, a hot key or
 * a direct trigger runs the line's action. The operator's bar belongs to the main form and the
 * subject's to OverlayForm; both must follow the same state, namely the last recording file and
 * whether a recording runs. The camera panel is checked by the calls that reach a fake capture
 * engine.
 */
#include "app/buttons/TZqBarButton.h"
#include "app/buttons/TZqSubjectButtonBar.h"
#include "forms/TOverlayForm.h"
#include "foundation/TFieldFile.h"
#include "platform/capture/FakeCaptureEngine.h"
#include "tests/support/RealMainWindowTest.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

using orvanta::test::RealMainWindowTest;

namespace {

class MainWindowButtonsTest : public RealMainWindowTest {
protected:
    void SetUp() override
    {
        // The shipped pictures, in the test's program folder.
        std::filesystem::create_directories(program.path() / "Etc" / "buttons");
        // Copying a folder onto an existing one puts its contents inside. The target is created
        // first because the copy would not make missing parent folders.
        std::filesystem::copy(std::filesystem::path(ORVANTA_TEST_PROGRAM_DIR) / "Etc" / "buttons",
                              program.path() / "Etc" / "buttons", std::filesystem::copy_options::recursive);
        OverlayForm = new TOverlayForm();
        // Set before the base SetUp runs, as are the pictures and the overlay; whatever the window
        // is to find while it is built has to be in place by then.
        patientWithDrives = true;
        RealMainWindowTest::SetUp();
    }
    void TearDown() override
    {
        RealMainWindowTest::TearDown();
        // The overlay goes after the window, the reverse of the set-up order, and the global is
        // cleared so that it does not point at a deleted form.
        delete OverlayForm;
        OverlayForm = nullptr;
    }
    void SetOption(const char* memo, const QString& text)
    {
        // This changes only the text in the options form; the tests call a rebuild afterwards to
        // get the buttons.
        OptionsForm->Control<QPlainTextEdit>(QLatin1String(memo))->setPlainText(text);
    }
    TZqButtonVector& SubjectBar()
    {
        auto* bar = dynamic_cast<TZqSubjectButtonBar*>(OverlayForm->SubjectButtons());
        EXPECT_NE(bar, nullptr);
        return bar->Bar;
    }
};

TEST_F(MainWindowButtonsTest, OperatorBarFollowsTheOptionsAndRunsItsLines)
{
    SetOption("MemoButtonConfigOperator",
              "label=Forget | hotkey=F9 | action=ForgetLastVideoRecording | "
              "image=record.bmp\nlabel=Stop | action=Recording.Stop | option.hidedisabled");
    form->SetOptionChecked("CheckBoxShowCustomOperatorButtons", false);
    form->RebuildOperatorButtons();
    // The lines are still in the memo, so the empty bar comes from the check box alone.
    EXPECT_TRUE(form->OperatorButtons.Controls.empty());

    form->SetOptionChecked("CheckBoxShowCustomOperatorButtons", true);
    form->RebuildOperatorButtons();
    ASSERT_EQ(form->OperatorButtons.Controls.size(), 2u);
    auto* forget = qobject_cast<TZqBarButton*>(form->OperatorButtons.Controls[0].data());
    EXPECT_EQ(forget->parentWidget(), form->PanelOperatorButtonsInner);
    EXPECT_FALSE(forget->GetPicture().isNull());
    // A hidden button keeps its place in Controls, which is why the size above is 2 although one
    // button shows.
    EXPECT_TRUE(form->OperatorButtons.Controls[1]->isHidden()); // nothing is recording
    EXPECT_EQ(form->PanelOperatorButtonsInner->width(), 125 + 8 + 4);

    form->LastRecordingFile = QStringLiteral("/m/a.avi");
    // 0x78 is the Windows virtual-key code of F9: F1 is 0x70, and eight keys further is 0x78.
    form->OperatorButtons.HotKeyPressed(0x78);
    EXPECT_TRUE(form->LastRecordingFile.isEmpty());
    // The hot key has just emptied the name. Without a new one the check after the click would
    // pass even if the click did nothing.
    form->LastRecordingFile = QStringLiteral("/m/b.avi");
    forget->click();
    EXPECT_TRUE(form->LastRecordingFile.isEmpty());
}

// Where the last take went is said by a re-record just before the new take
// says "Initiating capture…": the next lines carry it for a while, then it goes.
TEST_F(MainWindowButtonsTest, WhereTheLastTakeWentStaysReadableBehindTheNextLines)
{
    SetOption("MemoButtonConfigOperator", "label=Trash | action=RecycleLastVideoRecording");
    form->SetOptionChecked("CheckBoxShowCustomOperatorButtons", true);
    form->RebuildOperatorButtons();
    ASSERT_EQ(form->OperatorButtons.Controls.size(), 1u);
    // Short enough for the test to see the text go, yet the next status line has to be set and
    // read before it runs out.
    form->LastingStatusMs = 300;
    const QString gone = QStringLiteral("/m/a.avi");
    form->LastRecordingFile = gone;
    qobject_cast<TZqBarButton*>(form->OperatorButtons.Controls[0].data())->click();
    // Only the beginning of the message is fixed by this test, so the whole text is read back and
    // used in the comparison below.
    const QString said = form->StatusBarPanel0->text();
    ASSERT_TRUE(said.startsWith("The last recording " + gone)) << said.toStdString();

    const QString starting = QStringLiteral("Initiating capture.. almost there..");
    form->SetStatusText(starting);
    EXPECT_EQ(form->StatusBarPanel0->text(), starting + "  |  " + said);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StatusBarPanel0->text() == starting; }, 5000));
}

TEST_F(MainWindowButtonsTest, DefaultSubjectLinesBuildWithTheirPicturesAndHotKeys)
{
    form->RebuildSubjectButtonBar();
    TZqButtonVector& bar = SubjectBar();
    ASSERT_EQ(bar.Controls.size(), 9u);
    for (size_t i = 0; i < bar.Controls.size(); ++i) {
        TFieldFile line;
        // Definitions and Controls run in parallel: the line at an index describes the button at
        // the same index, and its label names the failing case.
        line.LoadFromString(bar.Definitions[i]);
        SCOPED_TRACE(line.GetValue("label"));
        EXPECT_FALSE(qobject_cast<TZqBarButton*>(bar.Controls[i].data())->GetPicture().isNull());
    }
    // Without a last recording F2 means "Start New Recording", with one "Erase and Re-record".
    form->LastRecordingFile = QStringLiteral("/m/a.avi");
    // Assigning the field directly does not go through SetLastRecordingFile, so the bar is
    // refreshed by hand here. The hot key further down has to bring its own refresh.
    OverlayForm->UpdateButtonBar();
    // 0x71 is F2. Two lines carry this key, and the search returns the one that applies now: index
    // 1 with a last recording, index 0 without.
    EXPECT_EQ(bar.FindIndexOfHotKey(0x71), 1);
    // "Cancel and Leave" forgets the last recording.
    bar.HotKeyPressed(0x73);
    EXPECT_TRUE(form->LastRecordingFile.isEmpty());
    EXPECT_EQ(bar.FindIndexOfHotKey(0x71), 0);
    EXPECT_TRUE(bar.Controls[3]->isHidden()); // and the bar was refreshed
}

TEST_F(MainWindowButtonsTest, BothBarsFollowEveryChangeOfTheirRules)
{
    const QString line = QStringLiteral("label=Preview | action=Recording.PreviewLast | option.hidedisabled");
    SetOption("MemoButtonConfigOperator", line);
    SetOption("MemoButtonConfig", line);
    form->SetOptionChecked("CheckBoxShowCustomOperatorButtons", true);
    form->RebuildOperatorButtons();
    form->RebuildSubjectButtonBar();
    ASSERT_EQ(form->OperatorButtons.Controls.size(), 1u);
    ASSERT_EQ(SubjectBar().Controls.size(), 1u);
    orvanta::test::TempDir media;
    const QString clip = QString::fromStdString(media.write("take.avi", "avi"));

    // The steps build on each other, so their order matters: "recorded" offers the button again
    // only because the clip from "saved" is still the last recording.
    struct Step {
        const char* name;
        std::function<void()> event;
        bool offered; // "Preview" usable afterwards
    };
    const Step steps[] = {
        {"saved", [&] { form->OnRecordingSaved(clip); }, true},
        {"recording", [&] { form->IsRecording = true, form->UpdateRecordButton(); }, false},
        {"recorded", [&] { form->IsRecording = false, form->UpdateRecordButton(); }, true},
        {"forgotten", [&] { form->SetLastRecordingFile(QString()); }, false},
        {"set", [&] { form->SetLastRecordingFile(clip); }, true},
        {"forgotten by a line",
         [&] { form->OperatorButtons.OnTriggerAction("action=ForgetLastVideoRecording", 0, false); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.event();
        // isHidden reads the widget's own flag, whereas isVisible would also be false whenever a
        // parent is not shown.
        EXPECT_EQ(!form->OperatorButtons.Controls[0]->isHidden(), step.offered);
        EXPECT_EQ(!SubjectBar().Controls[0]->isHidden(), step.offered);
    }
}

TEST_F(MainWindowButtonsTest, CameraPanelButtons)
{
    auto* engine = dynamic_cast<orvanta::capture::FakeCaptureEngine*>(form->VideoGrabber);
    ASSERT_NE(engine, nullptr);
    QStringList captions;
    for (QPushButton* b : form->PanelCameraControls->findChildren<QPushButton*>())
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{"Camera Control", "Pan Left", "Pan Right", "Tilt Up", "Tilt Down",
                                     "Origin", "Zoom In", "Zoom Out", "Zoom 100%"}));
    // Found by object name and not by caption, so a renamed object breaks this lookup even when
    // the label stays.
    form->PanelCameraControls->findChild<QPushButton*>(QStringLiteral("ButtonCamControl_PanLeft"))->click();
    // V4L2's pan turns left below zero.
    EXPECT_TRUE(engine->calls().contains(QStringLiteral("cameraPanTilt -1 0 1")));
    // The engine had no camera control at this first click, hence one beep, and the move was sent
    // all the same. The count must stay at 1 once control is switched on.
    EXPECT_EQ(fakes.beeper->reasons.size(), 1);
    engine->setCameraControl(true);
    form->PanelCameraControls->findChild<QPushButton*>(QStringLiteral("ButtonCamControl_TiltDown"))->click();
    // Tilt Down arrives as -1 because the device counts tilt upwards.
    EXPECT_TRUE(engine->calls().contains(QStringLiteral("cameraPanTilt 0 -1 1")));
    EXPECT_EQ(fakes.beeper->reasons.size(), 1);
}

} // namespace
