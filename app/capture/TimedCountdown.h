#pragma once

#include <cstdint>
#include <string>

// The arithmetic of a timed recording: the preparation countdown ("Starting
// in" n) that runs while the file is already written, the real phase with its
// end countdown, and the extra buffer after it. The state lives in the main
// window; this class works on it by reference so that the form and the tests
// see the same values. Clock values are 64-bit milliseconds of one steady
// clock; sample times are the engine's 100 ns units.
class TimedCountdown {
public:
    struct State {
        int& CountdownTicks;
        int& NiceCountdownStart;
        double& CountdownRatio;
        bool& TimedRealPhase;
        bool& PostBufferPhase;
        std::int64_t& TimedStartClock;
        std::int64_t& TimedEndClock;
        std::int64_t& TimedStopClock;
        std::int64_t& MarkStartTime;
        std::int64_t& MarkEndTime;
        std::string& CountdownText;
        int& LastShownWholeSeconds;
    };

    struct Settings {
        int preWarningSeconds = 0;
        int niceCountdown = 10;
        int preRollIntervalMs = 250;
        unsigned durationSeconds = 7;
        int postBufferMs = 1000;
        // 0 frames, 1 seconds, 2 seconds*10, 3 seconds with one decimal
        int displayMode = 1;
        int showTimerWhenRemaining = 3;
        double frameRate = 29.97;
    };

    // What the form does after a tick, in this order.
    struct Tick {
        // The last preparation tick: the real clip begins now.
        bool realStart = false;
        // The timed length is over ("Recording ended."): beep and sound.
        bool lengthEnded = false;
        bool showAlert = false;
        std::string alertText;
        std::string alertSecond;
        bool stopTimer = false;
        // The extra buffer is over: "Stopping timed recording." and stop.
        bool stopRecording = false;
    };

    explicit TimedCountdown(State state) : s(state) {}

    // Readies the preparation countdown; the timer starts when the engine
    // reports the recording started.
    void PreparePreRoll(const Settings& settings);
    // Clears the per-recording values at every start of a recording.
    void ClearForNewRecording();
    // One tick of the countdown timer. currentAlert is the alert line's text.
    Tick OnTick(const Settings& settings, std::int64_t nowMs, std::int64_t lastSampleTime,
                const std::string& currentAlert);

    // The end countdown text for the remaining seconds; false when the tick
    // must leave the alert untouched (same whole second in mode 1).
    bool EndingText(const Settings& settings, double remaining, std::string& text);

private:
    State s;
};
