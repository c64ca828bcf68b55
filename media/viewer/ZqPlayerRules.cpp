/*
 * Pure decisions for the player: each function computes its answer from its arguments alone and
 * keeps no state. The caller carries out the result and passes rangeActiveAfter back as
 * rangeActive at the next play command.
 */
#include "media/viewer/ZqPlayerRules.h"

#include "foundation/ZqCommandParse.h"

#include <algorithm>

ZqPlayDecision ZqPlayerRules::DecidePlay(bool ctrl, bool positionInSelection, int cur, int start, int end,
                                         bool rangeActive)
{
    ZqPlayDecision d;
    bool inRange = positionInSelection;
    if (start <= cur && cur <= end && start < end)
        inRange = true;
    if (ctrl || inRange) {
        // Near the end of the range playing starts over from its start.
        if (ctrl || cur >= end - 2)
            cur = start;
        d.open = ZqPlayDecision::Open::Range;
        // The range is opened one frame wider on each side, with the start held at 1: markers 10
        // and 50 open 9 to 51.
        d.rangeStart = std::max(start - 1, 1);
        d.rangeEnd = end + 1;
        d.position = cur;
        d.rangeActiveAfter = true;
    } else if (rangeActive) {
        // The range was open but the position has left it, so the whole clip is opened again at
        // the same position.
        d.open = ZqPlayDecision::Open::WholeClip;
        d.position = cur;
        d.rangeActiveAfter = false;
    } else {
        d.rangeActiveAfter = rangeActive;
    }
    return d;
}

int ZqPlayerRules::RewindTarget(bool hasSelection, int start, int end, int current)
{
    // With a selection of 10 to 50, rewinding goes from 60 to 50, from 30 to 10, and from 10 to 1.
    if (hasSelection && start < current)
        return end < current ? end : start;
    return 1;
}

int ZqPlayerRules::ForwardTarget(bool hasSelection, int start, int end, int current, int frameCount)
{
    if (hasSelection) {
        // With the same selection, going forward leads from 5 to 10, from 30 to 50, and from 50 to
        // the clip's end.
        if (current < start)
            return start;
        if (current < end)
            return end;
    }
    return frameCount;
}

int ZqPlayerRules::StepBack(int position)
{
    return std::max(position - 1, 0);
}

int ZqPlayerRules::StepForward(int position, int frameCount)
{
    // Stops at frameCount - 1; a position already there or beyond is returned unchanged.
    return position < frameCount - 1 ? position + 1 : position;
}

bool ZqPlayerRules::HasSelection(int selStart, int selEnd, int minimum, int maximum)
{
    return selStart < selEnd && !(selStart == minimum && selEnd == maximum);
}

bool ZqPlayerRules::PositionInSelection(bool selectionShown, int selStart, int selEnd, int position)
{
    return selectionShown && selStart <= position && position <= selEnd;
}

int ZqPlayerRules::SelectedFrameCount(int start, int end)
{
    return end >= start ? end - start + 1 : 0;
}

std::string ZqPlayerRules::DurationText(int frameCount, double fps, bool hasSelection, int selectedFrames)
{
    if (frameCount <= 1)
        return std::string();
    std::string text = "Duration: " + ZQ_FrameCountText(frameCount, fps, true);
    if (hasSelection)
        text += " | " + ZQ_FrameCountText(selectedFrames, fps, false) + " selected";
    return text;
}
