/*
 * Runs TZqButtonVector on real Qt widgets, with a fake in place of the system-wide hot keys. Build
 * turns a definition text into controls and registers their keys; UpdateButtonStates then decides
 * what is shown and enabled, and ResizeContainer sizes the row from that result. Clicks and key
 * presses both end in OnTriggerAction, which the fixture records in fired. Tests address controls
 * by their index in bar.Controls.
 */
#include "app/buttons/TZqBarButton.h"
#include "app/buttons/TZqBarPanel.h"
#include "app/buttons/TZqButtonVector.h"
#include "forms/options/OptionControlTable.h"
#include "foundation/TFieldFile.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QLayout>

#include <gtest/gtest.h>

using orvanta::test::TempDir;

namespace {

// The pictures differ in size only, so a test can tell by width which file was loaded. ASSERT_TRUE
// needs a void function and leaves just this helper, so the calling test runs on after a failed
// save.
void Picture(const std::string& path, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// Members are destroyed in reverse order: bar goes before owner, the window its buttons may sit
// on, and the picture folder goes last.
class ButtonVectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(800, 600);
        outer = new QWidget(&owner);
        outer->resize(700, 100);
        row = new QWidget(outer);
        bar.RowPanel = row;
        bar.SetImageFolders(pictures.str(), pictures.str());
        auto fake = std::make_unique<ZqFakeGlobalHotkeys>();
        // The raw pointer is taken before the move hands the fake to bar; from then on bar decides
        // how long it lives.
        hotkeys = fake.get();
        bar.CreateHotKeyManager(std::move(fake));
        // A nonzero key code is appended to the line, so a press of F2 (0x71) ends in " @113"
        // while a mouse click records the bare line.
        bar.OnTriggerAction = [this](const std::string& line, unsigned code, bool) {
            fired.push_back(line + (code ? " @" + std::to_string(code) : ""));
            // Runs after the line is recorded and still inside the click, which lets a test
            // rebuild the bar from there.
            if (onTrigger)
                onTrigger();
            return 1;
        };
    }
    // May be called again on the same bar; the new controls then replace the old ones.
    void Build(const std::string& text, int w = 125, int h = 22, int margin = 4)
    {
        bar.DefaultWidth = w;
        bar.DefaultHeight = h;
        bar.Margin = margin;
        bar.SetDefinitionText(text);
        bar.BuildButtons();
    }
    // Gives null for a panel, so panels are reached through bar.Controls instead.
    TZqBarButton* Button(int i) { return qobject_cast<TZqBarButton*>(bar.Controls[size_t(i)].data()); }
    // isHidden looks at the control's own state. isVisible would be false for all of them as long
    // as the owner window is not shown.
    bool Shown(int i) { return !bar.Controls[size_t(i)]->isHidden(); }

    TempDir pictures;
    QWidget owner;
    QWidget* outer = nullptr;
    QWidget* row = nullptr;
    TZqButtonVector bar;
    ZqFakeGlobalHotkeys* hotkeys = nullptr;
    std::vector<std::string> fired;
    std::function<void()> onTrigger;
};

TEST_F(ButtonVectorTest, DefaultSubjectLinesBuildTheirButtons)
{
    for (const char* name : {"record.bmp", "play.bmp", "exit16.bmp", "print.bmp", "arrow_up.png"})
        Picture(pictures.file(name), 48, 48);
    // Set before the build, because lines with both x and y are placed on this window; without it
    // they land in the row.
    bar.OwnerForm = &owner;
    Build(DefaultSubjectButtonLines().join('\n').toStdString(), 170, 90, 12);

    ASSERT_EQ(bar.Controls.size(), 9u);
    EXPECT_EQ(bar.ClassNames[0], "TAdvGlowButton");
    EXPECT_EQ(bar.ClassNames[5], "TAdvShapeButton");
    EXPECT_EQ(Button(0)->text(), "F2: Start New Recording");
    EXPECT_FALSE(Button(0)->GetPicture().isNull());
    EXPECT_TRUE(bar.IsInRow(Button(0)));
    // The arrows sit where their lines say, on the owner window.
    EXPECT_EQ(Button(5)->parentWidget(), &owner);
    EXPECT_EQ(Button(5)->geometry(), QRect(51, 1, 100, 100));
    // A key shared by two lines is registered twice, hence 0x71 appears two times.
    EXPECT_EQ(hotkeys->registered, (std::vector<int>{0x71, 0x71, 0x72, 0x73, 0x75}));
    for (size_t i = 0; i < bar.Controls.size(); ++i)
        EXPECT_EQ(bar.Controls[i]->property("Tag").toInt(), int(i));
}

TEST_F(ButtonVectorTest, UnknownKindsAndCommentsBuildNothing)
{
    // An unknown buttontype drops the whole line, its hot key included. Tags count built controls,
    // not text lines: C stands third in the text but gets tag 0.
    Build("label=A | buttontype=round | hotkey=F7\n//label=B | hotkey=F8\nlabel=C | buttontype=glass");
    ASSERT_EQ(bar.Controls.size(), 1u);
    EXPECT_EQ(bar.ClassNames[0], "TAdvGlassButton");
    EXPECT_EQ(bar.Controls[0]->property("Tag").toInt(), 0);
    EXPECT_TRUE(hotkeys->registered.empty());
    // Lookup answers -1 for a key that no control holds; 0x76 is F7.
    EXPECT_EQ(bar.HotkeyMapper.Lookup(0x76), -1);
}

TEST_F(ButtonVectorTest, PicturePlacesAndShapeVariants)
{
    // Widths 30, 32 and 34 mark the plain, "_up" and "_hot" files in the checks below.
    Picture(pictures.file("a.png"), 30, 30);
    Picture(pictures.file("a_up.png"), 32, 32);
    Picture(pictures.file("a_hot.png"), 34, 34);
    Build("label=1 | image=a.png | buttontype=glass\n"
          "label=2 | image=a.png | glyphpos=middle\n"
          "label=3 | image=a.png | glyphpos=left\n"
          "label=4 | image=a.png | buttontype=shape | glyphpos=left\n"
          "label=5 | image=%CURDIR%/a.png | buttontype=shape | width=20\n"
          "label=6 | image=missing.png");
    using P = TZqBarButton::PicturePlace;
    EXPECT_EQ(Button(0)->GetPicturePlace(), P::Top);
    EXPECT_EQ(Button(1)->GetPicturePlace(), P::Top);
    EXPECT_EQ(Button(2)->GetPicturePlace(), P::Left);
    // On a shape button glyphpos=left gives Center, unlike the plain button before it.
    EXPECT_EQ(Button(3)->GetPicturePlace(), P::Center);
    EXPECT_EQ(Button(4)->GetPicturePlace(), P::Top);
    // Shape buttons: the "_up" file when it exists, else the picture itself.
    EXPECT_EQ(Button(4)->GetPicture().width(), 32);
    // The 32 pixel picture sets the width here, not the width=20 of the line.
    EXPECT_EQ(Button(4)->width(), 32);
    // Pressed, and likewise disabled, the button falls back to the 30 pixel a.png, as no separate
    // file exists for those states.
    Button(4)->setDown(true);
    EXPECT_EQ(Button(4)->CurrentPicture().width(), 30);
    Button(4)->setDown(false);
    Button(4)->setEnabled(false);
    EXPECT_EQ(Button(4)->CurrentPicture().width(), 30);
    // A missing picture file still leaves a usable control, just without a picture.
    EXPECT_TRUE(Button(5)->GetPicture().isNull());
}

TEST_F(ButtonVectorTest, RowAndContainerFigures)
{
    Build("");
    EXPECT_TRUE(bar.Controls.empty());
    // Building an empty text does not hide the row; the state update does, once it counts no
    // usable button.
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(bar.UpdateButtonStates(), 0);
    EXPECT_TRUE(row->isHidden());
    // With no container to fit, the row still gets its width: no buttons, so one margin of 4.
    bar.ResizeContainer(nullptr);
    EXPECT_EQ(row->width(), 4);

    Picture(pictures.file("tall.png"), 20, 40);
    Build(
        "label=A\nlabel=B | image=tall.png\nlabel=C | x=5\nlabel=D | option.hide\nlabel=E | option.disabled");
    // Counts buttons both shown and enabled: A, B and C. D is hidden and E disabled.
    EXPECT_EQ(bar.UpdateButtonStates(), 3);
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(Button(1)->height(), 40);
    EXPECT_TRUE(bar.IsInRow(Button(2))); // "x" without "y"
    bar.ResizeContainer(outer);
    // Four shown row buttons (the disabled one counts for the width).
    EXPECT_EQ(row->width(), 4 * (125 + 8) + 4);
    // The height comes from the default 22, not from B, which its picture stretched to 40: 8 + 22
    // + 4 = 34.
    EXPECT_EQ(row->height(), 2 * 4 + 22 + 4);
    EXPECT_EQ(outer->height(), row->height() + 6);
    // The row is centred: 4 * 133 + 4 = 536 wide, so it starts at (700 - 536) / 2 = 82.
    EXPECT_EQ(row->x(), (700 - row->width()) / 2);
}

TEST_F(ButtonVectorTest, OperatorBarIgnoresPositions)
{
    // OwnerForm is unset here, so both the coordinates and the parent panel are passed over.
    Build("label=A | x=10 | y=10 | id=p | buttontype=panel\nlabel=B | x=1 | y=1 | parent=p");
    EXPECT_TRUE(bar.IsInRow(bar.Controls[0]));
    EXPECT_TRUE(bar.IsInRow(bar.Controls[1]));
}

TEST_F(ButtonVectorTest, AButtonShownAgainReturnsToItsPlace)
{
    bool hideMiddle = false;
    bar.OnCheckVisibility = [&](const TFieldFile& line, bool& visible, bool&) {
        if (hideMiddle && line.GetValue("label") == "B")
            visible = false;
    };
    Build("label=A\nlabel=B\nlabel=C");
    owner.show();
    hideMiddle = true;
    EXPECT_EQ(bar.UpdateButtonStates(), 2);
    hideMiddle = false;
    EXPECT_EQ(bar.UpdateButtonStates(), 3);
    bar.ResizeContainer(outer);
    // Forces the layout to place the buttons now; otherwise the x values could be stale until the
    // event loop runs.
    row->layout()->activate();
    // B has to come back between A and C, not at the end of the row.
    EXPECT_LT(Button(0)->x(), Button(1)->x());
    EXPECT_LT(Button(1)->x(), Button(2)->x());
}

TEST_F(ButtonVectorTest, SharedHotKeyGoesToTheFirstUsableLine)
{
    int state = 0; // 0: first usable, 1: second usable, 2: neither
    // The state update asks this for both lines, so changing state takes effect only after the
    // next UpdateButtonStates.
    bar.OnCheckVisibility = [&](const TFieldFile& line, bool& visible, bool& enabled) {
        const bool first = line.GetValue("label") == "First";
        if ((state == 0 && !first) || (state == 1 && first) || state == 2)
            enabled = false;
        if (!enabled && line.HasField("option.hidedisabled"))
            visible = false;
    };
    Build("label=First | hotkey=F2 | option.hidedisabled\nlabel=Second | hotkey=F2");
    const std::string second = "label=Second | hotkey=F2";
    for (int s : {0, 1, 2}) {
        SCOPED_TRACE(s);
        state = s;
        bar.UpdateButtonStates();
        fired.clear();
        // The press counts as handled even in state 2, where neither line may run: the key stays
        // registered but nothing fires.
        EXPECT_TRUE(hotkeys->press(0x71));
        if (s == 2) {
            EXPECT_TRUE(fired.empty());
        } else {
            ASSERT_EQ(fired.size(), 1u);
            EXPECT_EQ(fired[0],
                      (s == 0 ? "label=First | hotkey=F2 | option.hidedisabled" : second) + " @113");
        }
    }
    fired.clear();
    // The loop ended in state 2, so this button is disabled and Qt ignores the click.
    Button(1)->click();
    EXPECT_EQ(fired, std::vector<std::string>{});
    state = 1;
    bar.UpdateButtonStates();
    Button(1)->click();
    EXPECT_EQ(fired, std::vector<std::string>{second});
}

TEST_F(ButtonVectorTest, NoClickStaysVisibleWhereDisabledIsHidden)
{
    // For option.noclick this still receives enabled as true, so the tile stays visible although
    // its widget ends up disabled. With option.disabled it receives false and hides the button.
    bar.OnCheckVisibility = [](const TFieldFile& line, bool& visible, bool& enabled) {
        if (!enabled && line.HasField("option.hidedisabled"))
            visible = false;
    };
    Build("label=Tile | option.noclick | option.hidedisabled\nlabel=Off | option.disabled | "
          "option.hidedisabled");
    bar.UpdateButtonStates();
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(bar.Controls[0]->isEnabled());
    EXPECT_FALSE(Shown(1));
}

TEST_F(ButtonVectorTest, SuspendAndResumeHotKeys)
{
    Build("label=A | hotkey=F4\nlabel=B | hotkey=F2\nlabel=C | hotkey=F2");
    EXPECT_EQ(hotkeys->registered, (std::vector<int>{0x73, 0x71, 0x71}));
    bar.SuspendHotKeys();
    EXPECT_TRUE(hotkeys->registered.empty());
    EXPECT_TRUE(bar.HotKeysSuspended);
    bar.ResumeHotKeys();
    // Building registers in line order with repeats; resuming registers a shared key once, here in
    // ascending order.
    EXPECT_EQ(hotkeys->registered, (std::vector<int>{0x71, 0x73}));
    EXPECT_FALSE(bar.HotKeysSuspended);
    // Destroying the buttons clears the key mapping as well as the registrations.
    bar.DestroyButtons();
    EXPECT_TRUE(hotkeys->registered.empty());
    EXPECT_EQ(bar.HotkeyMapper.Lookup(0x71), -1);
}

TEST_F(ButtonVectorTest, NestedPanelsAndRebuildFromOwnClick)
{
    bar.OwnerForm = &owner;
    Build("label=Box | id=box | buttontype=panel | x=10 | y=10 | width=300 | height=200\n"
          "label=In | parent=box | x=5 | y=5 | buttontype=smooth\n"
          "label=Also | parent=nobox | x=5 | y=5\n"
          "label=Rebuild");
    ASSERT_EQ(bar.Controls.size(), 4u);
    EXPECT_EQ(bar.Controls[1]->parentWidget(), bar.Controls[0].data());
    // A parent id that matches no panel falls back to the owner window.
    EXPECT_EQ(bar.Controls[2]->parentWidget(), &owner);
    EXPECT_EQ(qobject_cast<TZqBarPanel*>(bar.Controls[0].data())->Caption(), "Box");
    // A QPointer turns null when its widget is deleted, which is how the deletions below are seen.
    QPointer<QWidget> inner = bar.Controls[1];
    QPointer<QWidget> panel = bar.Controls[0];
    QPointer<QWidget> clicked = bar.Controls[3];

    // The line of the clicked button rebuilds the bar: the button outlives its click.
    onTrigger = [this] { Build("label=New"); };
    Button(3)->click();
    EXPECT_EQ(fired, std::vector<std::string>{"label=Rebuild"});
    ASSERT_EQ(bar.Controls.size(), 1u);
    // deleteLater only posts an event and no event loop runs here, so the pending deletions are
    // delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(inner.isNull());
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(clicked.isNull());

    // Outside a click, children go before their panel, at once.
    onTrigger = nullptr;
    Build("label=Box | id=box | buttontype=panel | x=10 | y=10\nlabel=In | parent=box | x=5 | y=5");
    inner = bar.Controls[1];
    bar.DestroyButtons();
    // No events are delivered this time, so the pointer is null only if the child was deleted
    // directly.
    EXPECT_TRUE(inner.isNull());
    EXPECT_TRUE(bar.Controls.empty());
}

} // namespace
