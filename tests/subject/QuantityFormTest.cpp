/*
 * Drives the real dialog with synthetic clicks and keys, then checks its answer, result code,
 * click callback and position. The fixture gives every test its own picker, counts callback runs
 * in clicks and hides the dialog afterwards. Opening resets the answer to -1, a quantity button
 * sets it to 1 to 5, and Cancel, Escape or closing leaves -1.
 */
#include "forms/TOverlayForm.h"
#include "forms/TQuantityForm.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class QuantityFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picker.PlayClickSound = [this] { ++clicks; };
    }
    void TearDown() override { picker.hide(); }
    TQuantityForm picker;
    int clicks = 0;
};

} // namespace

TEST_F(QuantityFormTest, ButtonsAnswerAndClose)
{
    EXPECT_EQ(picker.ChosenQuantity(), 0);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("How Many?"));
    EXPECT_EQ(picker.size(), QSize(495, 267));
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        picker.open();
        // The button array counts from zero, so answer 5 comes from ButtonQuantity[4].
        QTest::mouseClick(picker.ButtonQuantity[n - 1], Qt::LeftButton);
        EXPECT_FALSE(picker.isVisible());
        EXPECT_EQ(picker.ChosenQuantity(), n);
        EXPECT_EQ(picker.result(), QDialog::Accepted);
    }
    EXPECT_EQ(clicks, 5);

    picker.open();
    QTest::mouseClick(picker.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(picker.ChosenQuantity(), -1);
    // Cancel sounds like the other buttons: five answers plus one cancel make 6.
    EXPECT_EQ(clicks, 6);
}

TEST_F(QuantityFormTest, EscapeAndCloseCountAsCancel)
{
    picker.open();
    QTest::mouseClick(picker.ButtonQuantity[2], Qt::LeftButton);
    ASSERT_EQ(picker.ChosenQuantity(), 3);

    picker.open();
    // Each question starts unanswered.
    EXPECT_EQ(picker.ChosenQuantity(), -1);
    QTest::keyClick(&picker, Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.ChosenQuantity(), -1);

    picker.open();
    QTest::mouseClick(picker.ButtonQuantity[1], Qt::LeftButton);
    picker.open();
    picker.close();
    EXPECT_EQ(picker.ChosenQuantity(), -1);
}

TEST_F(QuantityFormTest, CentredOnItsPopupParentOrTheFallback)
{
    TOverlayForm overlay;
    overlay.setGeometry(200, 100, 1000, 800);
    overlay.show();
    QWidget main;
    main.setGeometry(50, 60, 300, 200);
    picker.FallbackParent = &main;

    EXPECT_EQ(ShowFormWithPopupParent(&overlay, &picker, false), 0);
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.parentWidget(), &overlay);
    // With whole-number halves this is 200 + 252 and 100 + 266, so (452, 366).
    EXPECT_EQ(picker.pos(), QPoint(200 + (1000 - 495) / 2, 100 + (800 - 267) / 2));
    picker.hide();

    // The subject window is hidden: the picker opens over the main window,
    // reaching beyond it on both sides.
    overlay.hide();
    ShowFormWithPopupParent(&overlay, &picker, false);
    // Halves truncate toward zero: -195 / 2 is -97 and -67 / 2 is -33, which gives (-47, 27).
    EXPECT_EQ(picker.pos(), QPoint(50 + (300 - 495) / 2, 60 + (200 - 267) / 2));
    picker.hide();
    // The picker outlives the local parents, and a Qt parent deletes its children, so it must be
    // detached before they go. Passing the flags keeps it a window of the same kind.
    picker.setParent(nullptr, picker.windowFlags());
}
