#pragma once

#include <string>

// What the play command does with the player before it runs it.
struct ZqPlayDecision {
    enum class Open { Nothing, Range, WholeClip };
    Open open = Open::Nothing;
    // The frames the range is opened on (Range only).
    int rangeStart = 0;
    int rangeEnd = 0;
    // The frame position set after opening (Range and WholeClip).
    int position = 0;
    bool rangeActiveAfter = false;
};

// The player's rules on markers, ranges and seeking, in player frames (from 1).
class ZqPlayerRules {
public:
    // ctrl: Ctrl is held; positionInSelection: the track bar shows its
    // selection with the position inside; cur: the present frame position;
    // start, end: the markers; rangeActive: the last open was on the range.
    static ZqPlayDecision DecidePlay(bool ctrl, bool positionInSelection, int cur, int start, int end,
                                     bool rangeActive);
    static int RewindTarget(bool hasSelection, int start, int end, int current);
    static int ForwardTarget(bool hasSelection, int start, int end, int current, int frameCount);
    // Ctrl with rewind and fast-forward: one frame, never below 0 nor past the last.
    static int StepBack(int position);
    static int StepForward(int position, int frameCount);
    // The selection is a proper part of minimum..maximum.
    static bool HasSelection(int selStart, int selEnd, int minimum, int maximum);
    static bool PositionInSelection(bool selectionShown, int selStart, int selEnd, int position);
    static int SelectedFrameCount(int start, int end);
    // The duration line: empty for a clip of at most one frame.
    static std::string DurationText(int frameCount, double fps, bool hasSelection, int selectedFrames);
};
