// The button-definition text of the operator's and the subject's bars: the
// lines, each line's items, its caption, hot key and action names.

#include "app/buttons/ZqButtonDefinitions.h"
#include "foundation/TFieldFile.h"
#include "tests/fuzz/FuzzSupport.h"

using orvanta::fuzz::Quoted;

ORVANTA_FUZZ_TARGET(button_definitions)
{
    orvanta::fuzz::EnsureQtApplication();
    for (const std::string& text : ZQ_SplitButtonDefinitionLines(std::string(input))) {
        FUZZ_CHECK(!text.empty() && !text.starts_with("//"), "a comment or empty line kept: " + Quoted(text));
        TFieldFile line;
        line.LoadFromString(text);
        ZQ_ButtonCaption(line);
        ZQ_TextToHotKey(line.GetValue("hotkey"));
        for (const std::string& name : ZQ_ButtonActionNames(line)) {
            FUZZ_CHECK(!name.empty() && name.find_first_of(", \t\r\n\"") == std::string::npos,
                       "an action name that is not whole: " + Quoted(name));
            FUZZ_CHECK(ZQ_HasButtonAction(line, name), "an action not found again: " + Quoted(name));
        }
    }
}
