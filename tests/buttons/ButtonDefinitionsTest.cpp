/*
 * Checks the text layer of the button bar without building a widget. A definition text is first
 * cut into lines; a single line then goes through Parse into a TFieldFile, from which the action
 * names and the caption are read. Splitting and hot key reading take plain text instead. Where a
 * test walks a table, SCOPED_TRACE names the row that failed.
 */
#include "app/buttons/ZqButtonDefinitions.h"
#include "foundation/TFieldFile.h"

#include <gtest/gtest.h>

namespace {

TFieldFile Parse(const std::string& text)
{
    TFieldFile f;
    f.LoadFromString(text);
    return f;
}

TEST(ButtonDefinitions, LinesAreSplitOutsideQuotesTrimmedAndCommentsDropped)
{
    // Line breaks inside quotes belong to the value, so the TempMessage row yields two lines, not
    // three. A lone slash within a value is no comment mark.
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"label=A\n\n   \nlabel=B", {"label=A", "label=B"}},
        {"  label=A  \r\n\tlabel=B\r\n", {"label=A", "label=B"}},
        {"//label=Stop | hotkey=F2\nlabel=Go", {"label=Go"}},
        {"  // indented comment\nlabel=Go", {"label=Go"}},
        {"label=A / slash\nlabel=B", {"label=A / slash", "label=B"}},
        {"TempMessage=\"one\ntwo\" | label=A\nlabel=B", {"TempMessage=\"one\ntwo\" | label=A", "label=B"}},
        // An open quote keeps the rest of the text in its line.
        {"label=\"open\nlabel=B\nlabel=C", {"label=\"open\nlabel=B\nlabel=C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZQ_SplitButtonDefinitionLines(c.text), c.lines);
    }
}

TEST(ButtonDefinitions, ItemsOfALine)
{
    // A leading // drops just its own item here; the items after it still count.
    const TFieldFile line =
        Parse("label=Up | action=CameraControl.Move | //hotkey=F9 | x = 51 | y=1 | "
              "action=\"ForgetLastVideoRecording\" , Recording.Save | option.hidedisabled");
    EXPECT_EQ(line.GetValue("label"), "Up");
    EXPECT_FALSE(line.HasField("hotkey"));
    EXPECT_EQ(line.GetValueInt("x"), 51);
    // An option has no "=", so its presence alone is the setting.
    EXPECT_TRUE(line.HasField("option.hidedisabled"));
    // Names come from both action items in order, split at the comma and freed of quotes: two
    // items give three names.
    EXPECT_EQ(ZQ_ButtonActionNames(line),
              (std::vector<std::string>{"CameraControl.Move", "ForgetLastVideoRecording", "Recording.Save"}));
}

TEST(ButtonDefinitions, ActionNamesMatchWhole)
{
    // A plain substring search would fail the first and third rows, where the wanted name is a
    // prefix of a longer one. Case matters, and a label holding the name does not count.
    struct Case {
        const char* line;
        const char* name;
        bool present;
    } cases[] = {
        {"action=Recording.PreviewLastOperator", "Recording.PreviewLast", false},
        {"action=Recording.PreviewLastOperator", "Recording.PreviewLastOperator", true},
        {"action=CameraControl.MoveAbs", "CameraControl.Move", false},
        {"action=RecycleLastVideoRecording | action=Recording.Start", "Recording.Start", true},
        {"action=\"ForgetLastVideoRecording\"", "ForgetLastVideoRecording", true},
        {"action=recording.start", "Recording.Start", false},
        {"label=Recording.Start", "Recording.Start", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.name);
        EXPECT_EQ(ZQ_HasButtonAction(Parse(c.line), c.name), c.present);
    }
}

TEST(ButtonDefinitions, Captions)
{
    // With both options set, showhotkey wins over showhotkeytop. A missing or empty hotkey leaves
    // the bare label.
    struct Case {
        const char* line;
        const char* caption;
    } cases[] = {
        {"label=Go", "Go"},
        {"label=Go | hotkey=F2", "Go"},
        {"label=Go | hotkey=F2 | option.showhotkey", "F2: Go"},
        {"label=Go | hotkey=F2 | option.showhotkey | option.showhotkeytop", "F2: Go"},
        {"label=Go | hotkey=F2 | option.showhotkeytop", "F2\r\nGo"},
        {"label=Go | option.showhotkey | option.showhotkeytop", "Go"},
        {"label=Go | hotkey= | option.showhotkey", "Go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ZQ_ButtonCaption(Parse(c.line)), c.caption);
    }
}

TEST(ButtonDefinitions, HotKeyTexts)
{
    EXPECT_EQ(ZQ_TextToHotKey("F2"), 0x71);
    EXPECT_EQ(ZQ_TextToHotKey(" F12 "), 0x7B);
    // Modifiers are bits added above the Windows key code: Ctrl is 0x4000, Shift the 0x2000 left
    // in 0x6000, so Ctrl+F5 is 0x4074.
    EXPECT_EQ(ZQ_TextToHotKey("Ctrl+F5"), 0x4000 | 0x74);
    EXPECT_EQ(ZQ_TextToHotKey("Shift+Ctrl+A"), 0x6000 | 'A');
    // Zero means no hot key. A list such as "F2, F3" also gives zero rather than its first key.
    EXPECT_EQ(ZQ_TextToHotKey(""), 0);
    EXPECT_EQ(ZQ_TextToHotKey("no such key"), 0);
    EXPECT_EQ(ZQ_TextToHotKey("F2, F3"), 0);
}

} // namespace
