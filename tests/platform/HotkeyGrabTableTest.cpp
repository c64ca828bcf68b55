#include "platform/ZqHotkeyGrabTable.h"

#include <gtest/gtest.h>

namespace {

TEST(HotkeyGrabTable, AKeyStaysGrabbedWhileAnyHolderKeepsIt)
{
    ZqHotkeyGrabTable table;
    const ZqHotkeyGrabTable::Key f2{68, 0}, ctrlF2{68, 4};
    int operatorBar = 0, subjectBar = 0;

    EXPECT_TRUE(table.acquire(f2, &operatorBar));    // grabbed
    EXPECT_FALSE(table.acquire(f2, &subjectBar));    // shared, no second grab
    EXPECT_TRUE(table.acquire(ctrlF2, &subjectBar)); // other modifiers, own grab
    EXPECT_EQ(table.holders(f2), 2);
    EXPECT_EQ(table.receiver(f2), &operatorBar);

    EXPECT_FALSE(table.release(f2, &operatorBar)); // the subject bar still holds it
    EXPECT_EQ(table.receiver(f2), &subjectBar);
    EXPECT_FALSE(table.release(f2, &operatorBar)); // not a holder any more
    EXPECT_TRUE(table.release(f2, &subjectBar));   // last one: ungrab
    EXPECT_EQ(table.receiver(f2), nullptr);
    EXPECT_EQ(table.holders(ctrlF2), 1);
}

} // namespace
