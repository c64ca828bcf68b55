/*
 * Drives a timed recording from timer ticks: PreparePreRoll loads a tick count, OnTick counts it
 * down, fixes the end and stop clocks on the last preparation tick, and then moves through the end
 * countdown and the extra buffer to the stop. ClearForNewRecording has to run before
 * PreparePreRoll, because it zeroes the tick count and a tick that finds zero outside the real
 * phase just stops the timer.
 */
#include "app/capture/TimedCountdown.h"

#include "foundation/Zqutils_mini.h"

#include <cmath>
#include <cstdio>

void TimedCountdown::PreparePreRoll(const Settings& settings)
{
    const int pre = settings.preWarningSeconds < 1 ? 1 : settings.preWarningSeconds;
    const int interval = settings.preRollIntervalMs > 0 ? settings.preRollIntervalMs : 250;
    s.CountdownTicks = static_cast<int>(static_cast<std::int64_t>(pre) * 1000 / interval);
    // An interval longer than the warning divides to 0; one tick is still needed, as OnTick enters
    // the real phase only from a count of 1.
    if (s.CountdownTicks == 0)
        s.CountdownTicks = 1;
    s.NiceCountdownStart = settings.niceCountdown != 0 ? settings.niceCountdown : pre;
    s.CountdownRatio = static_cast<double>(s.NiceCountdownStart) / s.CountdownTicks;
    // Capped so the shown number drops by at most one per tick: 10 over 4 ticks would give 2.5, so
    // the display counts from 4 instead.
    if (s.CountdownRatio > 1.0)
        s.CountdownRatio = 1.0;
}

void TimedCountdown::ClearForNewRecording()
{
    s.TimedRealPhase = false;
    s.CountdownTicks = 0;
    // OnTick leaves this set after the buffer; kept, it would make the next take skip its end
    // countdown.
    s.PostBufferPhase = false;
}

bool TimedCountdown::EndingText(const Settings& settings, double remaining, std::string& text)
{
    const std::string prefix = "Recording ending in ";
    switch (settings.displayMode) {
    case 0:
        text = prefix + std::to_string(static_cast<std::int64_t>(std::trunc(remaining * settings.frameRate)));
        return true;
    case 1: {
        const int whole = static_cast<int>(std::trunc(remaining));
        if (whole == s.LastShownWholeSeconds)
            return false;
        s.LastShownWholeSeconds = whole;
        text = prefix + std::to_string(whole + 1);
        return true;
    }
    case 2:
        text = prefix + std::to_string(static_cast<std::int64_t>(std::trunc(remaining * 10)));
        return true;
    case 3:
        text = prefix + ZqFixedPointText(remaining, 1);
        return true;
    default:
        return true;
    }
}

TimedCountdown::Tick TimedCountdown::OnTick(const Settings& settings, std::int64_t nowMs,
                                            std::int64_t lastSampleTime, const std::string& currentAlert)
{
    Tick t;
    if (s.CountdownTicks >= 2) {
        --s.CountdownTicks;
        // With 40 ticks and ratio 0.25, the first tick gives floor(9.75) + 1 = 10 and the last
        // floor(0.25) + 1 = 1, so 0 is never shown.
        const auto n = static_cast<std::int64_t>(std::floor(s.CountdownTicks * s.CountdownRatio));
        t.showAlert = true;
        t.alertText = "Starting in";
        t.alertSecond = std::to_string(n + 1);
        return t;
    }
    if (s.CountdownTicks == 1) {
        s.CountdownTicks = 0;
        s.TimedStartClock = nowMs;
        s.TimedEndClock = nowMs + static_cast<std::int64_t>(settings.durationSeconds) * 1000;
        s.TimedStopClock = s.TimedEndClock + settings.postBufferMs;
        s.TimedRealPhase = true;
        s.MarkStartTime = s.MarkEndTime = lastSampleTime;
        // A new real phase shows its first end-countdown second again.
        s.LastShownWholeSeconds = -1;
        t.realStart = true;
    }
    // The starting tick falls through to here, so it can carry an alert too.
    if (!s.TimedRealPhase) {
        t.stopTimer = true;
        return t;
    }
    const double remaining = static_cast<double>(s.TimedEndClock - nowMs) * 0.001;
    // Tested before the remaining time, which is already used up here and would otherwise report
    // the end again and move MarkEndTime on each tick.
    if (s.PostBufferPhase) {
        if (nowMs >= s.TimedStopClock) {
            t.stopTimer = true;
            s.TimedRealPhase = false;
            t.stopRecording = true;
        }
        return t;
    }
    if (remaining <= 0) {
        t.lengthEnded = true;
        s.CountdownText = "Recording ended.";
        t.showAlert = true;
        t.alertText = s.CountdownText;
        s.PostBufferPhase = true;
        s.MarkEndTime = lastSampleTime;
        return t;
    }
    if (remaining < settings.showTimerWhenRemaining) {
        if (!EndingText(settings, remaining, s.CountdownText))
            return t;
    } else {
        s.CountdownText = "Recording now.";
    }
    if (s.CountdownText != currentAlert) {
        t.showAlert = true;
        t.alertText = s.CountdownText;
    }
    return t;
}
