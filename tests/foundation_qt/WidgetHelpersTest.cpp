/*
 * Checks the combo box, window placement, font and width helpers on real widgets. Each test builds
 * its own widgets, calls the helpers in sequence and reads the resulting state back, so later
 * checks within a test often start from what earlier ones left. The placement test takes its
 * numbers from the primary screen, so it holds for any screen size.
 */
#include "foundation/qt/ZqWidgetHelpers.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(WidgetHelpers, ComboSelectOrder)
{
    QComboBox combo;
    combo.addItems({"Alpha", "Beta", "Gamma"});
    // Row by row: "gamma" finds Gamma despite its case and beats default 0; "BETA" beats default 0
    // once "missing" is not found; "none" matches nothing, so default 2 decides; defaults -1 and 3
    // lie outside the three items and select nothing.
    const struct {
        const char* current;
        int def;
        const char* preferred;
        int expected;
    } cases[] = {
        {"", 0, "gamma", 2}, {"BETA", 0, "missing", 1}, {"none", 2, "", 2}, {"", -1, "", -1}, {"", 3, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred);
        // Without this reset, a row that selects nothing would show the previous row's choice.
        combo.setCurrentIndex(-1);
        ZQ_ComboSelect(&combo, c.current, c.def, c.preferred);
        EXPECT_EQ(combo.currentIndex(), c.expected);
    }
    // When nothing can be selected, the present selection stays instead of being cleared.
    combo.setCurrentIndex(1);
    ZQ_ComboSelect(&combo, "", 3, "");
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST(WidgetHelpers, FillComboCleansKeepsSelectionAndHandlesEmptyLists)
{
    QComboBox combo;
    ZQ_ComboSetEditable(&combo);
    combo.setEditText("\"USB Camera\".");
    // The blank line is dropped, and quotes, spaces and the final dot are stripped, leaving two
    // items. The edit text, cleaned the same way, matches item 1 and beats default 0.
    ZQ_FillComboFromLines(&combo, "Built-in\n\n \"USB Camera\". \n", 0, true, "(none)", true, "");
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "USB Camera");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(combo.isEnabled());

    // An empty list shows the placeholder as its one item and disables the box.
    ZQ_FillCombo(&combo, {}, 0, false, "(none)", true, "");
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentText(), "(none)");
    EXPECT_FALSE(combo.isEnabled());

    ZQ_FillCombo(&combo, {"a", "b"}, 1, false, "", true, "");
    ZQ_ComboSetListStyle(&combo, 0);
    EXPECT_FALSE(combo.isEditable());
    EXPECT_EQ(combo.currentText(), "b");
}

TEST(WidgetHelpers, KeepFormOnMonitor)
{
    // The form starts 40 pixels left of the screen and is 100 too wide, so its width is cut and
    // its left edge moved, while the top stays.
    const QRect m = QGuiApplication::primaryScreen()->geometry();
    QWidget form;
    form.resize(m.width() + 100, 100);
    form.move(m.left() - 40, m.top() + 10);
    ZQ_KeepFormOnMonitor(&form);
    EXPECT_EQ(form.width(), m.width());
    EXPECT_EQ(form.pos(), QPoint(m.left(), m.top() + 10));

    // Overlapping the right edge but starting inside: left alone.
    form.resize(200, 100);
    form.move(m.right() - 50, m.top() + 20);
    ZQ_KeepFormOnMonitor(&form);
    EXPECT_EQ(form.pos(), QPoint(m.right() - 50, m.top() + 20));
}

TEST(WidgetHelpers, FontsAndWidths)
{
    QLabel source, target;
    QFont f("DejaVu Sans", 31);
    f.setBold(true);
    source.setFont(f);
    QPalette p = source.palette();
    p.setColor(source.foregroundRole(), Qt::red);
    source.setPalette(p);
    EXPECT_TRUE(ZQ_AssignFontIfDifferent(&target, &source));
    EXPECT_EQ(target.font().pointSize(), 31);
    EXPECT_TRUE(target.font().bold());
    EXPECT_EQ(target.palette().color(target.foregroundRole()), QColor(Qt::red));
    // The second call returns false because the target already matches.
    EXPECT_FALSE(ZQ_AssignFontIfDifferent(&target, &source));

    ZQ_MakeFontAntialiased(&target);
    EXPECT_EQ(target.font().styleStrategy(), QFont::PreferAntialias);

    // A control counts while it is not hidden itself, whatever its window does.
    QWidget row;
    auto* button = new QLabel(&row);
    button->resize(120, 20);
    EXPECT_EQ(ZQ_ControlOuterWidth(button), 120);
    button->hide();
    EXPECT_EQ(ZQ_ControlOuterWidth(button), 0);
}

} // namespace
