/*
 * Tests the overlay window directly: its label layout, messages, text drawing, background
 * pictures, button bar and closing. The fixture gives each test a new form, and a fake button bar
 * stands in where the form has to react to buttons. Most checks read the form's child widgets
 * after a call. Tests that depend on real visibility, resize events or keys show the form first
 * and hide it at the end.
 */
#include "forms/TOverlayForm.h"
#include "forms/TOverlayPicture.h"
#include "tests/support/TempDir.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using orvanta::test::TempDir;

namespace {

// A bar whose buttons the test switches on and off.
class FakeBar : public TOverlayButtonBar {
public:
    bool shown = true;
    int recreated = 0;
    QSize size{300, 60};
    // The widget last passed to RecreateButtons(), not owned here. ResizeContainer() does nothing
    // until one has been passed.
    QWidget* container = nullptr;
    void SetButtonSize(int, int, int) override {}
    void SetButtonDefinitions(const QString&) override {}
    void RecreateButtons(QWidget* c) override
    {
        container = c;
        ++recreated;
    }
    void ResizeContainer() override
    {
        if (container)
            container->resize(size);
    }
    // The form hides or shows the button panel by this answer, so changing the field takes effect
    // at the next UpdateButtonBar().
    bool UpdateButtonStates() override { return shown; }
    void SuspendHotKeys() override {}
    void ResumeHotKeys() override {}
};

class OverlayFormTest : public ::testing::Test {
protected:
    TOverlayForm form;
};

} // namespace

TEST_F(OverlayFormTest, LabelsFollowTheWindowSizeOnce)
{
    // The panel keeps the size it has and is only placed by the layout, so the size is set first.
    // It is centred, (1920 - 400) / 2 = 760, with 40 pixels left below it: 980 + 60 = 1040 of
    // 1080. The bottom text ends at 760 + 200 = 960, 20 pixels above the panel, and the top text
    // takes a third of the height, 360.
    form.PanelInnerButtons->resize(400, 60);
    form.resize(1920, 1080);
    form.LayoutLabels(true);
    EXPECT_EQ(form.LabelGiantTimer->geometry(), QRect(0, 0, 1920, 674));
    EXPECT_EQ(form.LabelTextTop->geometry(), QRect(0, 0, 1920, 360));
    EXPECT_EQ(form.PanelInnerButtons->geometry(), QRect(760, 980, 400, 60));
    EXPECT_EQ(form.LabelTextBottom->geometry(), QRect(0, 760, 1920, 200));

    // The same size again is not laid out; a forced layout is.
    form.LabelTextTop->move(5, 5);
    form.LayoutLabels(false);
    EXPECT_EQ(form.LabelTextTop->pos(), QPoint(5, 5));
    form.LayoutLabels(true);
    EXPECT_EQ(form.LabelTextTop->pos(), QPoint(0, 0));

    // A resize of the shown window lays out and tells the owner.
    int resized = 0;
    form.OnResized = [&] { ++resized; };
    form.show();
    form.resize(1024, 768);
    // Showing the window can deliver a resize event of its own, so the exact count is left open.
    EXPECT_GE(resized, 1);
    EXPECT_EQ(form.LabelTextTop->height(), 256);
    form.hide();
}

TEST_F(OverlayFormTest, TemporaryMessageCoversTheBottomTextUntilItsTimer)
{
    form.SetTopMessage(QStringLiteral("SMILE!"));
    // The literal holds a backslash and an "n" as two characters, which the form turns into a real
    // line break.
    form.SetBottomMessage(QStringLiteral("Welcome\\nline two"));
    EXPECT_EQ(form.LabelTextBottom->text(), QStringLiteral("Welcome\nline two"));

    form.ShowTempMessage(QStringLiteral("Thanks!\\nBye"));
    EXPECT_TRUE(form.TimerTempMessage->isActive());
    EXPECT_EQ(form.TimerTempMessage->interval(), 4000);
    EXPECT_EQ(form.LabelTextBottom->text(), QStringLiteral("Thanks!\nBye"));

    // Set while the message is up: stored, not shown.
    form.SetBottomMessage(QStringLiteral("CHOOSE YOUR ACTION:"));
    EXPECT_EQ(form.LabelTextBottom->text(), QStringLiteral("Thanks!\nBye"));
    // This changes the shown text but not the stored top message, so "SMILE!" comes back when the
    // temporary message ends.
    form.SetTopText(QStringLiteral("Starting in"));

    // Calls the timer's handler directly instead of waiting 4000 ms. The handler stops the timer
    // itself and puts both stored messages back.
    form.TimerTempMessageTimer();
    EXPECT_FALSE(form.TimerTempMessage->isActive());
    EXPECT_EQ(form.LabelTextBottom->text(), QStringLiteral("CHOOSE YOUR ACTION:"));
    EXPECT_EQ(form.LabelTextTop->text(), QStringLiteral("SMILE!"));

    form.ClearMessages();
    EXPECT_TRUE(form.LabelTextTop->text().isEmpty());
    EXPECT_TRUE(form.LabelTextBottom->text().isEmpty());
}

TEST_F(OverlayFormTest, TextsArePlainAndTheGiantTimerHidesWhenEmpty)
{
    for (QLabel* label : {form.LabelTextTop, form.LabelTextBottom, form.LabelGiantTimer})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    form.SetBottomText(QStringLiteral("<b>clip.avi</b>"));
    EXPECT_EQ(form.LabelTextBottom->text(), QStringLiteral("<b>clip.avi</b>"));

    form.show();
    form.ShowGiantTimer(true);
    form.SetGiantTimerText(QStringLiteral("3"));
    EXPECT_TRUE(form.LabelGiantTimer->isVisible());
    form.SetGiantTimerText(QString());
    EXPECT_FALSE(form.LabelGiantTimer->isVisible());
    // An empty text switches the label off, and a later text does not switch it on again; above,
    // it was ShowGiantTimer(true) that did.
    form.SetGiantTimerText(QStringLiteral("2"));
    EXPECT_FALSE(form.LabelGiantTimer->isVisible());
    form.hide();
}

TEST_F(OverlayFormTest, TextsStayReadableOnTheirOwnColour)
{
    // White text on white, black text on black: each must leave pixels of the
    // other colour where it is drawn.
    const std::pair<QColor, QColor> cases[] = {{Qt::white, Qt::white}, {Qt::black, Qt::black}};
    form.resize(800, 600);
    form.show();
    form.LayoutLabels(true);
    for (const auto& [text, background] : cases) {
        SCOPED_TRACE(text.name().toStdString());
        form.SetBackgroundColour(background);
        form.SetTopTextColour(text);
        form.SetBottomTextColour(text);
        form.SetTopText(QStringLiteral("SMILE!"));
        form.SetBottomText(QStringLiteral("CHOOSE YOUR ACTION:"));
        const QImage shot = form.grab().toImage();
        for (QLabel* label : {form.LabelTextTop, form.LabelTextBottom}) {
            SCOPED_TRACE(label->objectName().toStdString());
            int contrasting = 0;
            // Limited to the picture, because pixel() needs coordinates inside the image.
            const QRect area = label->geometry().intersected(shot.rect());
            // Counts pixels whose grey value is more than 128 away from the background: below 127
            // on white (255), above 128 on black (0).
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    contrasting += std::abs(qGray(shot.pixel(x, y)) - qGray(background.rgb())) > 128;
            EXPECT_GT(contrasting, 50);
        }
    }
    form.hide();
}

TEST_F(OverlayFormTest, BackgroundPictures)
{
    TempDir dir;
    const std::string good = dir.file("city.png");
    QImage(40, 20, QImage::Format_RGB32).save(QString::fromStdString(good));
    const std::string other = dir.file("other.png");
    QImage(10, 10, QImage::Format_RGB32).save(QString::fromStdString(other));
    const std::string garbage = dir.write("broken.jpg", "not a picture");
    const QString missing = QString::fromStdString(dir.file("missing.jpg"));
    const std::string pipe = dir.file("pipe.jpg");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. A
    // loader that simply opened the file would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    form.resize(800, 600);
    form.ApplyBackground(1, QString::fromStdString(good));
    EXPECT_TRUE(form.HasBackgroundImage());
    // isHidden() reads the widget's own flag, which works although the form has not been shown;
    // isVisible() would be false here in any case.
    EXPECT_FALSE(form.AdvPictureOverlay->isHidden());
    EXPECT_EQ(form.AdvPictureOverlay->geometry(), form.rect());
    EXPECT_EQ(form.AdvPictureOverlay->GetPosition(), TOverlayPicture::Stretched);
    EXPECT_EQ(form.PanelInnerButtons->frameShape(), QFrame::StyledPanel);

    // Pictures that cannot be loaded leave the last good one in place.
    for (const QString& bad : {QString::fromStdString(garbage), missing, QString::fromStdString(dir.str()),
                               QString::fromStdString(pipe)}) {
        SCOPED_TRACE(bad.toStdString());
        form.SetBackgroundImage(bad);
        EXPECT_EQ(form.BackgroundImageFile(), QString::fromStdString(good));
        EXPECT_EQ(form.AdvPictureOverlay->Picture().width(), 40);
    }

    form.ApplyBackground(3, QString::fromStdString(other));
    EXPECT_EQ(form.BackgroundImageFile(), QString::fromStdString(other));
    EXPECT_EQ(form.AdvPictureOverlay->GetPosition(), TOverlayPicture::Tiled);

    // Mode 0: no picture, no bevel.
    form.ApplyBackground(0, QString::fromStdString(other));
    EXPECT_FALSE(form.HasBackgroundImage());
    EXPECT_TRUE(form.AdvPictureOverlay->isHidden());
    EXPECT_EQ(form.PanelInnerButtons->frameShape(), QFrame::NoFrame);
}

TEST_F(OverlayFormTest, ButtonBarShowsTheBottomTextUnlessNoButtonAndTheOption)
{
    auto bar = std::make_unique<FakeBar>();
    // The form takes ownership of the bar in the next line; this plain pointer stays usable
    // because the form keeps the bar.
    FakeBar* b = bar.get();
    form.SetSubjectButtons(std::move(bar));
    bool option = true;
    form.RecordingControlsOption = [&] { return option; };
    form.resize(1000, 700);
    form.show();

    form.RecreateButtons();
    EXPECT_EQ(b->container, form.PanelInnerButtons);
    EXPECT_FALSE(form.PanelInnerButtons->isHidden());
    // RecreateButtons() also sizes and places the panel: the bar makes it 300 by 60, so x is (1000
    // - 300) / 2 = 350.
    EXPECT_EQ(form.PanelInnerButtons->geometry(), QRect(350, 600, 300, 60));
    EXPECT_FALSE(form.LabelTextBottom->isHidden());

    // With no button to show, the option decides about the bottom text: on hides it, off brings it
    // back. It is read anew at each update, so changing the local variable is enough.
    b->shown = false;
    form.UpdateButtonBar();
    EXPECT_TRUE(form.PanelInnerButtons->isHidden());
    EXPECT_TRUE(form.LabelTextBottom->isHidden());
    option = false;
    form.UpdateButtonBar();
    EXPECT_FALSE(form.LabelTextBottom->isHidden());
    form.hide();
}

TEST_F(OverlayFormTest, EscapeGoesToTheOwnerAndClosingIsRefused)
{
    int escapes = 0;
    form.OnEscape = [&] { ++escapes; };
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    QTest::keyClick(&form, Qt::Key_A);
    EXPECT_EQ(escapes, 1);
    // The form refuses close() and stays visible, so hide() is the way to take it off the screen.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.hide();
}
